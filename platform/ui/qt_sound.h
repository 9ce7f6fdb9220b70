// The desktop's sounds on Qt: the bell, and wave files through the sound output module. The
// program's wiring installs it as the sound in force.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/sound.h"

namespace q5::ui {

class QtSound : public Sound {
 public:
  // Plays a wave file (native path bytes) on the desktop's default audio output without waiting; a
  // new sound takes the place of the one still playing. False, and nothing plays, without an
  // application, without an audio output (a headless machine), or for a path that is no readable
  // wave file; a file that holds a wave header but cannot be decoded is not heard either.
  bool PlaySoundAsync(const std::string& path) override;
  // The desktop's bell: tone and length are not the desktop's to choose. A beep asked for while
  // the one before would still sound (within its length, on the clock in force) is heard as that
  // one, and the bell is not rung again.
  void Beep(int frequencyHz, int durationMs) override;
  // Whether the desktop offers an audio output to play on (needs an application).
  static bool OutputPresent();
  // How often this object has rung the desktop's bell.
  int BellsRung() const { return bellsRung_; }

 private:
  int bellsRung_ = 0;
  // When the last bell rang (steady milliseconds) and how long it was asked to sound.
  std::int64_t bellAtMs_ = 0;
  int bellLengthMs_ = 0;
};

}  // namespace q5::ui
