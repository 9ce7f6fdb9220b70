/*
 * Holds the installed main window in a file-local pointer, null until SetMainForm.
 */
#include "program/main_form.h"

namespace q5::core {
namespace {
MainForm* gMainForm = nullptr;
}

void SetMainForm(MainForm* form) { gMainForm = form; }
MainForm* CurrentMainForm() { return gMainForm; }

}  // namespace q5::core
