// Drives modally shown forms from inside their loops: each expected show gets a list of steps, which
// run one after another as queued events while the form's modal loop runs (events a step causes are
// handled before the next step). Steps find controls by name. A form still shown when its steps have
// run out fails the test and is hidden, so the show returns; so does a modal form nobody expected,
// and an expected show that never came.
//
//   q5::test::ModalScript script;
//   script.Expect("formPPDInfoSetup").Click("chkParity").Check([](QWidget& form) { ... }).Click("cmdPPDSetupDone");
//   RunTheCommand();  // returns once Done has unloaded the form
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/modal_form.h"

namespace q5::test {

// The control of this name on the form, or null after failing the test.
template <typename T = QWidget>
T* FindControl(QWidget& form, const std::string& name) {
  T* control = form.findChild<T*>(QString::fromStdString(name));
  if (control == nullptr) {
    ADD_FAILURE() << "form " << form.objectName().toStdString() << " has no control \"" << name << "\" of that kind";
  }
  return control;
}

// A key as the user presses it on the form: the form active, the control of this name given the
// focus, and the key sent to whatever holds the focus then.
inline void PressKey(QWidget& form, const std::string& focus, int key) {
  QApplication::setActiveWindow(&form);
  QWidget* control = FindControl(form, focus);
  if (control == nullptr) return;
  control->setFocus(Qt::TabFocusReason);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : control, &press);
}

class ModalScript {
 public:
  using Step = std::function<void(ui::ModalForm& form)>;

  ModalScript() : state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    previous_ = ui::SetModalShowHook([weak](ui::ModalForm& form) {
      if (auto state = weak.lock()) Shown(state, form);
    });
  }
  ~ModalScript() {
    ui::SetModalShowHook(std::move(previous_));
    for (std::size_t i = state_->next; i < state_->scenes.size(); ++i) {
      ADD_FAILURE() << "modal form " << state_->scenes[i].form << " was never shown";
    }
    for (const Scene* scene : state_->started) {
      if (scene->done < scene->steps.size()) {
        ADD_FAILURE() << "modal form " << scene->form << ": " << scene->steps.size() - scene->done
                      << " step(s) never ran";
      }
    }
    state_->over = true;
  }
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  // The next modal show, of the form with this objectName; the steps added after it belong to it.
  ModalScript& Expect(std::string form) {
    state_->scenes.push_back(Scene{std::move(form), {}, 0, {}});
    return *this;
  }
  ModalScript& Then(Step step) {
    if (state_->scenes.empty()) Expect("");
    state_->scenes.back().steps.push_back(std::move(step));
    return *this;
  }
  // Checks on the form as it shows at this point.
  ModalScript& Check(std::function<void(QWidget& form)> check) {
    return Then([check = std::move(check)](ui::ModalForm& form) { check(form); });
  }
  // The user's click on a button, check box or option button (nothing when it is disabled).
  ModalScript& Click(std::string name) {
    return Then([name = std::move(name)](ui::ModalForm& form) {
      if (auto* button = FindControl<QAbstractButton>(form, name)) button->click();
    });
  }
  // The user's choice of a list entry.
  ModalScript& SelectRow(std::string name, int row) {
    return Then([name = std::move(name), row](ui::ModalForm& form) {
      if (auto* list = FindControl<QListWidget>(form, name)) list->setCurrentRow(row);
    });
  }
  // The window's close box.
  ModalScript& CloseBox() {
    return Then([](ui::ModalForm& form) { form.close(); });
  }
  // Lets this much real time pass, events running, before the next step.
  ModalScript& Wait(int ms) {
    if (state_->scenes.empty()) Expect("");
    state_->scenes.back().steps.push_back({});
    state_->scenes.back().waits.emplace(state_->scenes.back().steps.size() - 1, ms);
    return *this;
  }

  // Modal shows so far.
  int shows() const { return state_->shows; }

 private:
  struct Scene {
    std::string form;
    std::vector<Step> steps;
    std::size_t done = 0;
    std::map<std::size_t, int> waits;
  };
  struct State {
    std::deque<Scene> scenes;
    std::size_t next = 0;
    std::vector<const Scene*> started;
    int shows = 0;
    bool over = false;
  };

  static void Shown(const std::shared_ptr<State>& state, ui::ModalForm& form) {
    ++state->shows;
    const std::string name = form.objectName().toStdString();
    if (state->next >= state->scenes.size()) {
      ADD_FAILURE() << "modal form " << name << " was shown, but the script expects no further form";
      form.hide();
      return;
    }
    Scene& scene = state->scenes[state->next++];
    if (!scene.form.empty() && scene.form != name) {
      ADD_FAILURE() << "modal form " << name << " was shown where the script expects " << scene.form;
    }
    state->started.push_back(&scene);
    Post(state, &scene, QPointer<ui::ModalForm>(&form), 0);
  }

  static void Post(const std::shared_ptr<State>& state, Scene* scene, QPointer<ui::ModalForm> form, int delayMs) {
    std::weak_ptr<State> weak = state;
    QTimer::singleShot(delayMs, [weak, scene, form] {
      auto alive = weak.lock();
      if (!alive || alive->over) return;
      Run(alive, scene, form);
    });
  }

  static void Run(const std::shared_ptr<State>& state, Scene* scene, QPointer<ui::ModalForm> form) {
    const bool shown = form && !form->isHidden();
    if (scene->done >= scene->steps.size()) {
      if (shown) {
        ADD_FAILURE() << "modal form " << scene->form << " is still shown after its script";
        form->hide();
      }
      return;
    }
    if (!shown) {
      ADD_FAILURE() << "modal form " << scene->form << " closed before step " << scene->done + 1 << " of "
                    << scene->steps.size();
      scene->done = scene->steps.size();
      return;
    }
    const std::size_t index = scene->done++;
    int delay = 0;
    if (const auto wait = scene->waits.find(index); wait != scene->waits.end()) {
      delay = wait->second;
    } else {
      scene->steps[index](*form);
    }
    // A step that closed the form ends the show: nothing further runs for it.
    if (scene->done >= scene->steps.size() && !(form && !form->isHidden())) return;
    Post(state, scene, form, delay);
  }

  std::shared_ptr<State> state_;
  ui::ModalShowHook previous_;
};

// While it lives, a modal form nobody scripted runs its modal loop on the offscreen platform too, so
// that a test's own timers drive it (find it as the active modal widget, close it, press its keys).
class ModalLoopsRun {
 public:
  ModalLoopsRun() : previous_(ui::SetModalShowHook([](ui::ModalForm&) {})) {}
  ~ModalLoopsRun() { ui::SetModalShowHook(std::move(previous_)); }
  ModalLoopsRun(const ModalLoopsRun&) = delete;
  ModalLoopsRun& operator=(const ModalLoopsRun&) = delete;

 private:
  ui::ModalShowHook previous_;
};

}  // namespace q5::test
