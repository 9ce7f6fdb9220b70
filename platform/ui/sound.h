// Sounds the program makes: a wave file played without waiting, and the beep.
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

// The sound in force: the installed one, else the Qt one.
Sound& CurrentSound();
// Installs a sound (null: back to the Qt one) and answers the one installed before.
Sound* SetSound(Sound* sound);

}  // namespace q5::ui
