#include "platform/ui/sound.h"

#include <QApplication>

namespace q5::ui {

namespace {

Sound*& Installed() {
  static Sound* installed = nullptr;
  return installed;
}

}  // namespace

bool QtSound::PlaySoundAsync(const std::string& /*path*/) {
  // Playing a wave file needs the toolkit's multimedia module, which this build does not use, and
  // starting an outside player is not the program's business. The caller ignores the answer, so
  // the sound is simply not heard; false tells the truth about it.
  return false;
}

void QtSound::Beep(int /*frequencyHz*/, int /*durationMs*/) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

Sound& CurrentSound() {
  if (Sound* installed = Installed()) return *installed;
  static QtSound qt;
  return qt;
}

Sound* SetSound(Sound* sound) {
  Sound* before = Installed();
  Installed() = sound;
  return before;
}

}  // namespace q5::ui
