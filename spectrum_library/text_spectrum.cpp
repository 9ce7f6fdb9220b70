#include "spectrum_library/text_spectrum.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/files.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/number_text.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

// The CSV text is built in a string that grows with it, so no label and no channel count can run
// past a fixed buffer.
class CsvText {
 public:
  // Number texts are plain ASCII; every character widens as it is.
  CsvText& Ascii(std::string_view text) {
    text_.append(text.begin(), text.end());
    return *this;
  }
  CsvText& Wide(std::u16string_view text) {
    text_.append(text);
    return *this;
  }
  CsvText& Quoted(std::string_view text) { return Ascii("\"").Ascii(text).Ascii("\""); }
  CsvText& EndLine() { return Ascii("\r"); }

  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

// The label as a "%s" of its BSTR would read it: up to the first zero character.
std::u16string_view LabelText(const VARIANT* label) {
  if (label == nullptr || label->vt != VT_BSTR) return {};
  const std::u16string_view text = q5::oleaut::View(label->bstrVal);
  return text.substr(0, text.find(u'\0'));
}

// One header line: the name (with its comma) and A's value, then B's value after a comma while the
// dual flag is set. `value` gives the text of a slot's value, `quoted` encloses it in double quotes.
template <typename ValueOf>
void HeaderLine(CsvText& out, std::string_view name, bool dual, bool quoted, ValueOf value) {
  const Slot& a = Workspace().slots[0];
  const Slot& b = Workspace().slots[1];
  const auto field = [&](const Slot& slot) { return quoted ? "\"" + value(slot) + "\"" : value(slot); };
  out.Ascii(name).Ascii(field(a));
  if (dual) out.Ascii(",").Ascii(field(b));
  out.EndLine();
}

void AppendHeader(CsvText& out, std::u16string_view label, bool dual) {
  const Slot& a = Workspace().slots[0];
  constexpr bool kQuoted = true;
  constexpr bool kPlain = false;

  out.Ascii("Label,\"").Wide(label).Ascii("\"");
  if (dual) out.Ascii(",\"Dual\"");
  out.EndLine();
  HeaderLine(out, "Duration Time,", dual, kPlain,
             [](const Slot& s) { return FormatG(s.extended.DurationTime); });

  if (a.header.AdvancedHeaderBytes != 0) {
    HeaderLine(out, "Ambient Temperature,", dual, kQuoted,
               [](const Slot& s) { return FormatFixed(s.extended.AmbientTemp * 0.1, 1); });
    HeaderLine(out, "Detector Temperature,", dual, kQuoted,
               [](const Slot& s) { return FormatFixed(s.extended.DetectorTemp * 0.5, 1); });
    if (a.extended.DurationTime > 0.0f) {
      if (a.header.FormatVersion == 17) {
        // A version-17 spectrum carries its calibration where the others carry their counts; it is
        // shown for A alone.
        out.Ascii("eVPerChan,").Quoted(FormatFixed(a.header.eVCh)).EndLine();
        out.Ascii("Start Channel,").Quoted(FormatFixed(a.header.ChannelStart)).EndLine();
        out.Ascii("Start eV,").Quoted(FormatFixed(a.header.StarteV)).EndLine();
      } else {
        HeaderLine(out, "Valid Accumulated Counts,", dual, kQuoted,
                   [](const Slot& s) { return FormatUnsigned(s.extended.ValidCounts_Accum); });
        HeaderLine(out, "Raw Accumulated Counts,", dual, kQuoted,
                   [](const Slot& s) { return FormatUnsigned(s.extended.RawCounts_Accum); });
        HeaderLine(out, "Valid Count Last Packet,", dual, kQuoted,
                   [](const Slot& s) { return FormatUnsigned(s.extended.ValidCounts); });
        HeaderLine(out, "Raw Count Last Packet,", dual, kQuoted,
                   [](const Slot& s) { return FormatUnsigned(s.extended.RawCounts); });
      }
    }
  }

  HeaderLine(out, "Live Time,", dual, kPlain,
             [](const Slot& s) { return FormatFixed(s.extended.AccumLiveTime); });
  HeaderLine(out, "HV DAC,", dual, kPlain, [](const Slot& s) { return FormatUnsigned(s.header.Tube.HV); });
  HeaderLine(out, "HV ADC,", dual, kPlain, [](const Slot& s) { return FormatFixed(s.header.Tube.HVADC); });
  HeaderLine(out, "Filament DAC,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.Current); });
  HeaderLine(out, "Filament ADC,", dual, kPlain,
             [](const Slot& s) { return FormatFixed(s.header.Tube.CurADC); });
  HeaderLine(out, "Pulse Length,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.PulseLength); });
  HeaderLine(out, "Pulse Period,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.PulsePeriod); });
  HeaderLine(out, "Filter,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.Filter); });
  HeaderLine(out, "eV per channel,", dual, kPlain, [](const Slot& s) { return FormatG(s.header.eVCh); });
  HeaderLine(out, "Number of Channels,", dual, kPlain,
             [](const Slot& s) { return FormatInt(s.header.NumChannels); });
  HeaderLine(out, "Vacuum,", dual, kPlain, [](const Slot& s) { return FormatInt(s.header.Vacuum); });
}

std::u16string BuildCsvText(bool header, std::u16string_view label) {
  const SpectrumWorkspace& ws = Workspace();
  const Slot& a = ws.slots[0];
  const Slot& b = ws.slots[1];
  const bool dual = ws.dualPDZ != 0;

  CsvText out;
  if (header) AppendHeader(out, label, dual);

  out.Ascii("Channel#,Intensity");
  if (dual) out.Ascii(",Intensity");
  // The gain-shift heading has never had a column of values under it.
  if (a.header.GainMode == 1) out.Ascii(",GainShift");
  out.EndLine();

  const int channels = EffectiveChannels(a.header);
  for (int i = 0; i < channels; ++i) {
    out.Ascii(FormatInt(i)).Ascii(",").Quoted(FormatUnsigned(a.counts[static_cast<std::size_t>(i)]));
    if (dual) out.Ascii(",").Quoted(FormatUnsigned(b.counts[static_cast<std::size_t>(i)]));
    out.EndLine();
  }
  return out.Text();
}

std::string BuildOrvixText(std::int32_t fwhm, double energyStepKeV) {
  const Slot& a = Workspace().slots[0];
  const double step = energyStepKeV == 0.0 ? a.header.eVCh * 0.001 : energyStepKeV;

  std::string text = "BeginHeader\r\nElin=";
  text += FormatG(step);
  text += " Eabs=0\r\nFano=0.11 FWHM=";
  text += FormatInt(fwhm);
  text += "\r\nEndHeader\r\n";
  const int channels = EffectiveChannels(a.header);
  for (int i = 0; i < channels; ++i) {
    text += FormatUnsigned(a.counts[static_cast<std::size_t>(i)]);
    text += "\r\n";
  }
  return text;
}

}  // namespace

}  // namespace quarnex

BSTR PDZ2CSV(std::int16_t header, VARIANT* label, VARIANT* out) {
  if (out == nullptr) return nullptr;
  return quarnex::SetText(out, quarnex::BuildCsvText(header != 0, quarnex::LabelText(label)));
}

void ORVIX_TXT_Save(std::int32_t fwhm, double energyStepKeV, const char* path) {
  if (path == nullptr) return;
  const std::string text = quarnex::BuildOrvixText(fwhm, energyStepKeV);
  std::uint32_t err = 0;
  q5::win32::ReplacingFile file = q5::win32::ReplacingFile::Create(path, err);
  if (!file.IsOpen()) return;
  // Leaving without Commit removes the temporary file; the file at `path` stays as it was.
  if (file.Output().Write(text.data(), text.size()) != 0) return;
  file.Commit();
}
