// Sounds the program makes: a wave file played without waiting, and the beep. Free of Qt: the
// desktop's sound is the Qt tier's (qt_sound.h), installed by the program's wiring.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q5::ui {

class Sound {
 public:
  virtual ~Sound() = default;
  // Starts playing the wave file at path and returns at once: true when it plays. Callers go on
  // either way.
  virtual bool PlaySoundAsync(const std::string& path) = 0;
  // A tone of frequencyHz for durationMs, where the desktop can; else its bell.
  virtual void Beep(int frequencyHz, int durationMs) = 0;
};

// For tests: records the files played and the beeps; answers played.
class RecordingSound : public Sound {
 public:
  struct BeepCall {
    int frequencyHz;
    int durationMs;
    bool operator==(const BeepCall&) const = default;
  };

  bool PlaySoundAsync(const std::string& path) override {
    played_.push_back(path);
    return answer_;
  }
  void Beep(int frequencyHz, int durationMs) override { beeps_.push_back({frequencyHz, durationMs}); }

  void set_answer(bool answer) { answer_ = answer; }
  const std::vector<std::string>& played() const { return played_; }
  const std::vector<BeepCall>& beeps() const { return beeps_; }

 private:
  bool answer_ = true;
  std::vector<std::string> played_;
  std::vector<BeepCall> beeps_;
};

// The sound in force: the installed one, else silence (nothing plays, and the play says so).
Sound& CurrentSound();
// Installs a sound (null: back to silence) and answers the one installed before.
Sound* SetSound(Sound* sound);

}  // namespace q5::ui
