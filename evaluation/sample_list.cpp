/*
 * Both menu commands flip the visibility of a named list box on the current main form, and do
 * nothing when there is no main form.
 */
#include "evaluation/sample_list.h"

#include "program/main_form.h"

namespace q5::eval {

namespace {

void ListBox_Toggle(const char* box) {
  core::MainForm* form = core::CurrentMainForm();
  if (form == nullptr) return;
  form->SetListBoxVisible(box, !form->ListBoxVisible(box));
}

}  // namespace

void SampleList_Show() { ListBox_Toggle("SampleList"); }

void IntList_Show() { ListBox_Toggle("IntList"); }

}  // namespace q5::eval
