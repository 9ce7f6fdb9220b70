// Windows that exist once. A form is made the first time it is used, hidden, and its load action
// runs then; until it is unloaded every use reaches the same window. The registry remembers the
// loaded forms in load order, so that shut-down can unload them the most recently loaded first.
#pragma once

#include <QPointer>
#include <QWidget>

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace q5::ui {

// One place a form can be loaded in. The registry knows these, not the forms' types.
class FormSlotBase {
 public:
  explicit FormSlotBase(std::string name) : name_(std::move(name)) {}
  FormSlotBase(const FormSlotBase&) = delete;
  FormSlotBase& operator=(const FormSlotBase&) = delete;
  virtual ~FormSlotBase() = default;

  const std::string& Name() const { return name_; }
  virtual bool IsLoaded() const = 0;
  // The loaded window, or null.
  virtual QWidget* Widget() const = 0;
  // Runs the unload action and destroys the window; nothing happens when it is not loaded.
  virtual void Unload() = 0;

 private:
  std::string name_;
};

class FormRegistry {
 public:
  static FormRegistry& Instance();

  // Loaded forms, the first loaded first.
  std::vector<FormSlotBase*> Loaded() const;
  bool IsLoaded(const FormSlotBase* slot) const;

  // Unloads every loaded form except the one whose window is `keep` (may be null), the most
  // recently loaded first. A form that loads another while unloading is unloaded as well.
  void UnloadAllExcept(const QWidget* keep);

  // Kept by the slots themselves.
  void NoteLoaded(FormSlotBase* slot);
  void NoteUnloaded(FormSlotBase* slot);

 private:
  std::vector<FormSlotBase*> loaded_;
};

// Destroys a form's window: at once when no event loop runs (nothing of the window is on the stack),
// later when one does, so that a window may unload itself from its own button's click.
void DestroyFormWidget(QWidget* widget);

// The one instance of form T. The factory makes the window (default: T's default constructor), the
// load action runs once right after (default: T's Form_Load() when it has one), the unload action
// right before the window is destroyed.
template <std::derived_from<QWidget> T>
class FormSlot final : public FormSlotBase {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;
  using Action = std::function<void(T&)>;

  explicit FormSlot(std::string name, Action load = {}, Action unload = {}, Factory factory = {})
      : FormSlotBase(std::move(name)),
        load_(std::move(load)),
        unload_(std::move(unload)),
        factory_(std::move(factory)) {}

  ~FormSlot() override {
    // Also when its window went with a Qt parent: the registry must not keep this slot.
    FormRegistry::Instance().NoteUnloaded(this);
    if (form_ != nullptr) DestroyFormWidget(form_.data());
  }

  // The form, loaded hidden first when it is not loaded. When the load action throws, the form is
  // not loaded and the exception goes on to the caller.
  T& Get() {
    if (form_ != nullptr) return *form_;
    std::unique_ptr<T> made = factory_ ? factory_() : MakeDefault();
    if (made == nullptr) throw std::runtime_error("Form " + Name() + " could not be created");
    made->hide();
    form_ = made.release();
    // Registered before the load action, which may refer to the form itself.
    FormRegistry::Instance().NoteLoaded(this);
    try {
      if (load_) {
        load_(*form_);
      } else if constexpr (requires(T & f) { f.Form_Load(); }) {
        form_->Form_Load();
      }
    } catch (...) {
      Drop();
      throw;
    }
    return *form_;
  }

  bool IsLoaded() const override { return form_ != nullptr; }
  QWidget* Widget() const override { return form_.data(); }
  // The loaded form or null, without loading it.
  T* Peek() const { return form_.data(); }

  void Unload() override {
    if (form_ == nullptr) return;
    if (unload_) unload_(*form_);
    Drop();
  }

 private:
  static std::unique_ptr<T> MakeDefault() {
    if constexpr (std::default_initializable<T>) {
      return std::make_unique<T>();
    } else {
      return nullptr;
    }
  }

  void Drop() {
    if (form_ == nullptr) return;
    QWidget* widget = form_.data();
    form_ = nullptr;
    FormRegistry::Instance().NoteUnloaded(this);
    DestroyFormWidget(widget);
  }

  Action load_;
  Action unload_;
  Factory factory_;
  // Guarded: a window destroyed by its Qt parent leaves the slot unloaded rather than dangling.
  QPointer<T> form_;
};

// The one slot of form T in the process, made at the first call with these arguments (the ones of
// later calls are not used). The registry is made before it, so that it outlives the slot.
template <std::derived_from<QWidget> T>
FormSlot<T>& SingleFormSlot(std::string name, typename FormSlot<T>::Action load = {},
                            typename FormSlot<T>::Action unload = {}, typename FormSlot<T>::Factory factory = {}) {
  FormRegistry::Instance();
  static FormSlot<T> slot(std::move(name), std::move(load), std::move(unload), std::move(factory));
  return slot;
}

}  // namespace q5::ui
