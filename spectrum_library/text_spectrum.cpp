#include "spectrum_library/text_spectrum.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32/files.h"
#include "spectrum_library/internal/conventions.h"
#include "spectrum_library/internal/number_text.h"
#include "spectrum_library/internal/workspace.h"

namespace quarnex {

namespace {

// The texts of a spectrum are built in buffers kept from one spectrum to the next: a group
// conversion writes them file after file, and buffers of this size given back and taken again each
// time cost more than the text itself.
struct TextBuffers {
  std::u16string csv;
  std::unique_ptr<char[]> rows;
  std::size_t rowsCapacity = 0;
  std::string orvix;
};
TextBuffers& Buffers() {
  thread_local TextBuffers buffers;
  return buffers;
}

// The CSV text is built in a string that grows with it, so no label and no channel count can run
// past a fixed buffer.
class CsvText {
 public:
  CsvText(std::u16string& text, std::size_t expected) : text_(text) {
    text_.clear();
    text_.reserve(expected);
  }

  // Number texts are plain ASCII; every character widens as it is.
  CsvText& Ascii(std::string_view text) {
    const std::size_t at = text_.size();
    text_.resize(at + text.size());
    char16_t* to = text_.data() + at;
    for (const char c : text) *to++ = static_cast<unsigned char>(c);
    return *this;
  }
  CsvText& Wide(std::u16string_view text) {
    text_.append(text);
    return *this;
  }
  CsvText& Quoted(std::string_view text) { return Ascii("\"").Ascii(text).Ascii("\""); }
  CsvText& EndLine() { return Ascii("\r"); }

  // The channel table: per channel the position, then each count quoted. The rows are written as
  // bytes into one buffer and widened together, without a string per number: this is the text of
  // every channel.
  CsvText& ChannelRows(const std::uint32_t* counts, const std::uint32_t* countsB, int channels) {
    if (channels <= 0) return *this;
    // "8191" and two quoted 32-bit counts with their commas and the line end.
    constexpr std::size_t kRowChars = 4 + 2 * (2 + 2 + 10) + 1;
    TextBuffers& buffers = Buffers();
    const std::size_t needed = static_cast<std::size_t>(channels) * kRowChars;
    if (buffers.rowsCapacity < needed) {
      buffers.rows = std::make_unique_for_overwrite<char[]>(needed);
      buffers.rowsCapacity = needed;
    }
    char* const rows = buffers.rows.get();
    char* end = rows;
    for (int i = 0; i < channels; ++i) {
      const auto at = static_cast<std::size_t>(i);
      end = IntChars(end, i);
      *end++ = ',';
      end = QuotedChars(end, counts[at]);
      if (countsB != nullptr) {
        *end++ = ',';
        end = QuotedChars(end, countsB[at]);
      }
      *end++ = '\r';
    }
    return Ascii(std::string_view(rows, static_cast<std::size_t>(end - rows)));
  }

  std::u16string_view Text() const { return text_; }

 private:
  static char* QuotedChars(char* to, std::uint32_t count) {
    *to++ = '"';
    to = IntChars(to, count);
    *to++ = '"';
    return to;
  }

  std::u16string& text_;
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
  HeaderLine(out, "Duration Time,", dual, kPlain, [](const Slot& s) { return FormatG(s.extended.DurationTime); });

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

  HeaderLine(out, "Live Time,", dual, kPlain, [](const Slot& s) { return FormatFixed(s.extended.AccumLiveTime); });
  HeaderLine(out, "HV DAC,", dual, kPlain, [](const Slot& s) { return FormatUnsigned(s.header.Tube.HV); });
  HeaderLine(out, "HV ADC,", dual, kPlain, [](const Slot& s) { return FormatFixed(s.header.Tube.HVADC); });
  HeaderLine(out, "Filament DAC,", dual, kPlain, [](const Slot& s) { return FormatUnsigned(s.header.Tube.Current); });
  HeaderLine(out, "Filament ADC,", dual, kPlain, [](const Slot& s) { return FormatFixed(s.header.Tube.CurADC); });
  HeaderLine(out, "Pulse Length,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.PulseLength); });
  HeaderLine(out, "Pulse Period,", dual, kPlain,
             [](const Slot& s) { return FormatUnsigned(s.header.Tube.PulsePeriod); });
  HeaderLine(out, "Filter,", dual, kPlain, [](const Slot& s) { return FormatUnsigned(s.header.Tube.Filter); });
  HeaderLine(out, "eV per channel,", dual, kPlain, [](const Slot& s) { return FormatG(s.header.eVCh); });
  HeaderLine(out, "Number of Channels,", dual, kPlain, [](const Slot& s) { return FormatInt(s.header.NumChannels); });
  HeaderLine(out, "Vacuum,", dual, kPlain, [](const Slot& s) { return FormatInt(s.header.Vacuum); });
}

// The text lives in the thread's buffer until the next one is built.
std::u16string_view BuildCsvText(bool header, std::u16string_view label) {
  const SpectrumWorkspace& ws = Workspace();
  const Slot& a = ws.slots[0];
  const Slot& b = ws.slots[1];
  const bool dual = ws.dualPDZ != 0;

  const int channels = EffectiveChannels(a.header);
  // A header block of some 30 lines, then rows of up to 4 + 2 x 12 characters.
  constexpr std::size_t kHeaderChars = 1024;
  constexpr std::size_t kRowChars = 20;
  CsvText out(Buffers().csv,
              kHeaderChars + label.size() + static_cast<std::size_t>(channels) * (dual ? 2 : 1) * kRowChars);
  if (header) AppendHeader(out, label, dual);

  out.Ascii("Channel#,Intensity");
  if (dual) out.Ascii(",Intensity");
  // The gain-shift heading has never had a column of values under it.
  if (a.header.GainMode == 1) out.Ascii(",GainShift");
  out.EndLine();

  out.ChannelRows(a.counts.data(), dual ? b.counts.data() : nullptr, channels);
  return out.Text();
}

// The text lives in the thread's buffer until the next one is built.
std::string_view BuildOrvixText(std::int32_t fwhm, double energyStepKeV) {
  const Slot& a = Workspace().slots[0];
  const double step = energyStepKeV == 0.0 ? a.header.eVCh * 0.001 : energyStepKeV;

  std::string& text = Buffers().orvix;
  text = "BeginHeader\r\nElin=";
  text += FormatG(step);
  text += " Eabs=0\r\nFano=0.11 FWHM=";
  text += FormatInt(fwhm);
  text += "\r\nEndHeader\r\n";
  const int channels = EffectiveChannels(a.header);
  for (int i = 0; i < channels; ++i) {
    char number[kIntChars];
    text.append(number, IntChars(number, a.counts[static_cast<std::size_t>(i)]));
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
  const std::string_view text = quarnex::BuildOrvixText(fwhm, energyStepKeV);
  std::uint32_t err = 0;
  q5::win32::ReplacingFile file = q5::win32::ReplacingFile::Create(path, err);
  if (!file.IsOpen()) return;
  // Leaving without Commit removes the temporary file; the file at `path` stays as it was.
  if (file.Output().Write(text.data(), text.size()) != 0) return;
  file.Commit();
}
