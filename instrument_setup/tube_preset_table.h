// The tube dialog's seven presets, kept apart from its widgets: the connect code loads them while the
// dialog is hidden, the dialog shows them and uploads a chosen one as the controller's seventh slot.
// Index 0 to 6 is the index of the dialog's option button; slot 6 is the one an upload overwrites.
//
// The tables change only when the controller answered every read of a load, so they always hold
// what the controller held at that moment, or they are marked as not known (nothing read yet, erased
// at unload, or a read-back after a failed upload that failed too).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace q5::instr {

inline constexpr int kTubePresets = 7;
inline constexpr int kUploadSlot = 6;

// What an upload needs of the dialog's actual-value poll: its timer switch and whether a poll
// exchange is under way. Without a dialog the poll counts as off and idle.
class PollGate {
 public:
  virtual ~PollGate() = default;
  virtual bool PollTimerEnabled() const = 0;
  virtual void SetPollTimerEnabled(bool enabled) = 0;
  virtual bool PollBusy() const = 0;
};

class TubePresetTable {
 public:
  // The preset's table values; 0 for an index outside 0 to 6.
  std::uint8_t XRayHV(int iIndex) const;
  std::uint8_t XRayCurrent(int iIndex) const;
  std::uint8_t XRayPulseLen(int iIndex) const;
  std::uint8_t XRayFilter(int iIndex) const;
  float XRayHVADC(int iIndex) const;
  float XRayCurADC(int iIndex) const;
  // 1 when the preset's current calibration counts in hundredths, else 0.
  std::uint8_t XRayToggle(int iIndex) const;

  // The tables hold what the controller holds (False before the first load, after Erase and after a
  // failed read-back).
  bool Known() const { return known_; }
  // The pulse lengths and filters show: from firmware 7 on they are part of a preset.
  bool FilterColumnsShown() const { return filterColumns_; }
  // A preset can be chosen only when its four tube values are non-zero.
  bool PresetSelectable(int iIndex) const;

  // Reads the controller's EPROM block and its tables (high-voltage and current settings and
  // calibrations, from firmware 7 pulse lengths and filters). Only when every read was answered are
  // the tables replaced, the pulse length and period of gXRayTube taken from the controller, the
  // main window's "Extended Actuals" mark set (firmware 7 on) or cleared, and True answered; else
  // nothing changes.
  bool XRayTube_ReadAndLoad();
  // gXRayTube := preset gXRaySettingIndex, with the Times2 and Extended Actuals switches; sets the
  // main window's "Times 2" mark and gXRayADCValid. An index outside 0 to 6 or unknown presets leave
  // gXRayTube as it is and clear gXRayADCValid.
  void UpdateActive();
  // The first preset among 0 to 5 equal to gXRayTube (floats compared exactly), else 6.
  std::int32_t FindXRaySetting() const;
  // Writes gXRayTube into slot 6, uploads the tables and makes slot 6 active, with the poll stopped
  // meanwhile. True when every frame was acknowledged; False when one was not (the upload stops
  // there) or when the poll stayed busy and nothing was sent.
  bool ChangeTubeSettings();

  // All tables zero and the presets not known.
  void Erase();
  void MarkUnknown();

  // Runs after every change of the tables or of their known state (the dialog shows them).
  void SetChangedHook(std::function<void()> hook) { changed_ = std::move(hook); }
  // The dialog installs its poll (null: none).
  void SetPollGate(PollGate* gate) { gate_ = gate; }

 private:
  struct Tables {
    std::array<std::uint8_t, kTubePresets> hv{};
    std::array<std::uint8_t, kTubePresets> current{};
    std::array<float, kTubePresets> hvAdc{};
    std::array<float, kTubePresets> curAdc{};
    std::array<std::uint8_t, kTubePresets> toggle{};
    std::array<std::uint8_t, kTubePresets> pulseLength{};
    std::array<std::uint8_t, kTubePresets> filter{};
  };

  void notify() const;
  // Steps 3 to 6 of an upload: the frames, stopping at the first that is not acknowledged.
  bool upload();

  Tables tables_;
  bool known_ = false;
  std::uint8_t major_ = 0;
  bool filterColumns_ = true;
  std::function<void()> changed_;
  PollGate* gate_ = nullptr;
};

// The presets of the program's one tube dialog.
TubePresetTable& XRayPresets();

}  // namespace q5::instr
