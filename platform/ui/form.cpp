#include "platform/ui/form.h"

#include <QThread>

#include <algorithm>

namespace q5::ui {

FormRegistry& FormRegistry::Instance() {
  static FormRegistry registry;
  return registry;
}

std::vector<FormSlotBase*> FormRegistry::Loaded() const {
  // A window its Qt parent destroyed has left its slot unloaded without telling us.
  std::vector<FormSlotBase*> loaded;
  for (FormSlotBase* slot : loaded_) {
    if (slot->IsLoaded()) loaded.push_back(slot);
  }
  return loaded;
}

bool FormRegistry::IsLoaded(const FormSlotBase* slot) const {
  return std::find(loaded_.begin(), loaded_.end(), slot) != loaded_.end() && slot->IsLoaded();
}

void FormRegistry::NoteLoaded(FormSlotBase* slot) {
  NoteUnloaded(slot);
  loaded_.push_back(slot);
}

void FormRegistry::NoteUnloaded(FormSlotBase* slot) { std::erase(loaded_, slot); }

void FormRegistry::UnloadAllExcept(const QWidget* keep) {
  // One form at a time from the end: an unload action may unload or load others meanwhile.
  for (;;) {
    FormSlotBase* next = nullptr;
    for (FormSlotBase* slot : Loaded()) {
      if (keep == nullptr || slot->Widget() != keep) next = slot;
    }
    if (next == nullptr) return;
    next->Unload();
    // A slot whose unload left it loaded would come round again for ever.
    if (next->IsLoaded()) NoteUnloaded(next);
  }
}

void DestroyFormWidget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  if (QThread::currentThread()->loopLevel() > 0) {
    widget->deleteLater();
  } else {
    delete widget;
  }
}

}  // namespace q5::ui
