#include "platform/ui/sound.h"

#include "platform/ui/seam_slot.h"

namespace q5::ui {

namespace {

// Without a sound installed nothing plays: the caller learns so, as on a machine without audio.
class Silence final : public Sound {
 public:
  bool PlaySoundAsync(const std::string& /*path*/) override { return false; }
  void Beep(int /*frequencyHz*/, int /*durationMs*/) override {}
};

SeamSlot<Sound>& Slot() {
  static Silence silence;
  static SeamSlot<Sound> slot(silence);
  return slot;
}

}  // namespace

Sound& CurrentSound() { return Slot().Current(); }

Sound* SetSound(Sound* sound) { return Slot().Install(sound); }

}  // namespace q5::ui
