/*
 * Holds the one pointer to the installed ViewControls and answers every lookup through it. Each
 * accessor returns null until something is installed, and installing null uninstalls.
 */
#include "spectrum_view/forms/view_controls.h"

namespace q5::viewforms {

namespace {
const ViewControls* gInstalled = nullptr;
}  // namespace

void SetViewControls(const ViewControls* controls) { gInstalled = controls; }
const ViewControls* CurrentViewControls() { return gInstalled; }

QWidget* ViewOwner() { return gInstalled != nullptr ? gInstalled->mainWindow : nullptr; }

QWidget* ViewDockParent() { return gInstalled != nullptr ? gInstalled->client : nullptr; }
ui::PictureBox* CurrentPicSpec() { return gInstalled != nullptr ? gInstalled->PicSpec : nullptr; }

}  // namespace q5::viewforms
