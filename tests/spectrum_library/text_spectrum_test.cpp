// The text forms of spectrum A: the exact CSV text (header lines and their conditions, the dual
// columns, the channel lines) and the exact bytes of the ORVIX file, and that a failed ORVIX write
// leaves the file that was there before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/oleaut/oleaut.h"
#include "platform/win32/errors.h"
#include "spectrum_library/counts.h"
#include "spectrum_library/header_records.h"
#include "spectrum_library/internal/number_text.h"
#include "spectrum_library/library_info.h"
#include "spectrum_library/pdz_file.h"
#include "spectrum_library/text_spectrum.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using q5::test::TempDir;

// A VARIANT that frees what it holds at the end of the test.
struct Variant {
  // Zero-initialised and then passed to VariantInit, so the destructor's VariantClear sees a valid
  // VARIANT, also after a test sets vt and a value by hand.
  VARIANT v{};
  Variant() { VariantInit(&v); }
  explicit Variant(std::u16string_view text) : Variant() { q5::oleaut::AssignText(&v, text); }
  ~Variant() { VariantClear(&v); }
};

// PDZ2CSV stores its text in out and answers the same BSTR; the text is copied before Variant's
// destructor clears it.
std::u16string Csv(std::int16_t header, VARIANT* label) {
  Variant out;
  const BSTR result = PDZ2CSV(header, label, &out.v);
  EXPECT_EQ(out.v.vt, VT_BSTR);
  EXPECT_EQ(result, out.v.bstrVal);
  return std::u16string(q5::oleaut::View(out.v.bstrVal));
}

std::u16string Csv(std::int16_t header, std::u16string_view label) {
  Variant l(label);
  return Csv(header, &l.v);
}

// A header as the acquisition leaves it: version 23 with the advanced header bytes, 20 eV per
// channel and a tube record.
PDZ_Header Header(std::int16_t version, std::int16_t channels) {
  PDZ_Header h{};
  h.FormatVersion = version;
  h.NumChannels = channels;
  // A nonzero count of advanced header bytes is what lets the temperature lines appear; the cases
  // without advanced bytes in TemperatureCountAndCalibrationLinesFollowSpectrumA get no lines
  // between duration and live time.
  h.AdvancedHeaderBytes = 4;
  h.eVCh = 20.0;
  h.Vacuum = -3;
  h.Tube.HVADC = 40.0f;
  h.Tube.CurADC = 12.5f;
  h.Tube.HV = 40;
  h.Tube.Current = 25;
  h.Tube.PulseLength = 6;
  h.Tube.PulsePeriod = 9;
  h.Tube.Filter = 3;
  return h;
}

// Temperatures are printed scaled: AmbientTemp 251 reads 25.1 (tenths) and DetectorTemp -70 reads
// -35.0 (halves); RawCounts_Accum lies beyond the int32 range so its line shows it is printed
// unsigned.
PDZ_ExtendedHeader Extended() {
  PDZ_ExtendedHeader e{};
  e.DurationTime = 30.5f;
  e.AmbientTemp = 251;
  e.DetectorTemp = -70;
  e.ValidCounts_Accum = 45000;
  e.RawCounts_Accum = 3000000000u;
  e.ValidCounts = 900;
  e.RawCounts = 1000;
  e.AccumLiveTime = 27.25f;
  return e;
}

void Load(std::uint32_t slot, const PDZ_Header& header, const PDZ_ExtendedHeader& extended,
          const std::vector<std::uint32_t>& counts) {
  PDZ_Header_Update(slot, &header);
  PDZ_ExtendedHeader_Update(slot, &extended);
  for (std::size_t c = 0; c < counts.size(); ++c) PDZSpec_Set(slot, static_cast<std::uint32_t>(c + 1), counts[c]);
}

// Reads a two-spectrum file into slot A, which sets the dual flag; the slots are loaded afterwards.
void SetDualFlag(const TempDir& dir) {
  namespace pdz = q5::test::pdz;
  // The file holds two 2-channel spectra; only reading it matters here, since the tests load both
  // slots afterwards.
  q5::test::ByteBuilder file = pdz::InstrumentFile(pdz::Header(23, 2), pdz::Extended(1), pdz::Counts(2, 1), 2);
  pdz::AppendDualBlock(file, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), pdz::Counts(2, 5));
  file.writeTo(dir.file("dual.pdz"));
  // Success answers 0, and reading the second block is what raises the dual flag.
  ASSERT_EQ(ReadPDZFile(0, dir.file("dual.pdz").c_str()), 0u);
  ASSERT_EQ(IsDualPDZ(), 1);
}

// Reads in binary so the CRLF line ends are compared as written.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lists what is left in the folder, to show that a save leaves no extra file beside its target.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// ---- CSV spectrum text ---------------------------------------------------------------------------

TEST(CsvText, HeaderCountsAndChannelsOfOneSpectrum) {
  PDZ_Header a = Header(23, 3);
  // GainMode 1 adds a GainShift heading column with no values in the channel lines; GainMode 2
  // below leaves it out.
  a.GainMode = 1;
  // Channel 4 holds the upper copy's first value, which is no channel line.
  Load(0, a, Extended(), {5, 4294967295u, 0, 77});

  // Duration Time and eV per channel are printed in %g form, Live Time and the ADC values with six
  // decimals; counts, temperatures and the label are quoted.
  EXPECT_EQ(Csv(1, u"Run 7"),
            u"Label,\"Run 7\"\r"
            u"Duration Time,30.5\r"
            u"Ambient Temperature,\"25.1\"\r"
            u"Detector Temperature,\"-35.0\"\r"
            u"Valid Accumulated Counts,\"45000\"\r"
            u"Raw Accumulated Counts,\"3000000000\"\r"
            u"Valid Count Last Packet,\"900\"\r"
            u"Raw Count Last Packet,\"1000\"\r"
            u"Live Time,27.250000\r"
            u"HV DAC,40\r"
            u"HV ADC,40.000000\r"
            u"Filament DAC,25\r"
            u"Filament ADC,12.500000\r"
            u"Pulse Length,6\r"
            u"Pulse Period,9\r"
            u"Filter,3\r"
            u"eV per channel,20\r"
            u"Number of Channels,3\r"
            u"Vacuum,-3\r"
            u"Channel#,Intensity,GainShift\r"
            u"0,\"5\"\r"
            u"1,\"4294967295\"\r"
            u"2,\"0\"\r");

  // Without the header the text is the heading and the channel lines alone.
  a.GainMode = 2;
  // Header 0 ignores the label and prints only the heading and channel lines.
  PDZ_Header_Update(0, &a);
  EXPECT_EQ(Csv(0, u"ignored"),
            u"Channel#,Intensity\r"
            u"0,\"5\"\r"
            u"1,\"4294967295\"\r"
            u"2,\"0\"\r");
}

// What stands between "Duration Time" and "Live Time" depends on spectrum A's state alone.
TEST(CsvText, TemperatureCountAndCalibrationLinesFollowSpectrumA) {
  const std::u16string temperatures = u"Ambient Temperature,\"25.1\"\rDetector Temperature,\"-35.0\"\r";
  const std::u16string counts =
      u"Valid Accumulated Counts,\"45000\"\rRaw Accumulated Counts,\"3000000000\"\r"
      u"Valid Count Last Packet,\"900\"\rRaw Count Last Packet,\"1000\"\r";
  // Printed with six decimals from the eVCh, ChannelStart and StarteV set in each case below.
  const std::u16string calibration = u"eVPerChan,\"19.500000\"\rStart Channel,\"-2.250000\"\rStart eV,\"0.125000\"\r";
  // Version 23 with advanced bytes and a positive duration adds the count lines, version 17 with
  // advanced bytes adds the calibration lines instead, no advanced bytes drops everything in
  // between, and a zero, negative or NaN duration keeps only the temperatures.
  const struct {
    const char* what;
    std::int16_t version;
    std::uint8_t advancedHeaderBytes;
    float duration;
    std::u16string middle;
  } cases[] = {
      {"version 23 with advanced bytes", 23, 4, 30.5f, temperatures + counts},
      {"version 17 with advanced bytes", 17, 4, 30.5f, temperatures + calibration},
      {"version 17 without advanced bytes", 17, 0, 30.5f, u""},
      {"version 19 without advanced bytes", 19, 0, 30.5f, u""},
      {"no duration yet", 23, 4, 0.0f, temperatures},
      {"negative duration", 19, 4, -1.0f, temperatures},
      {"NaN duration", 23, 4, std::numeric_limits<float>::quiet_NaN(), temperatures},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PDZ_Header a = Header(c.version, 1);
    a.AdvancedHeaderBytes = c.advancedHeaderBytes;
    a.eVCh = 19.5;
    a.ChannelStart = -2.25;
    a.StarteV = 0.125;
    PDZ_ExtendedHeader e = Extended();
    e.DurationTime = c.duration;
    // A live time of 1.0 prints as 1.000000 in each expected text.
    e.AccumLiveTime = 1.0f;
    Load(0, a, e, {7});

    // The expected duration text follows %g: 30.5 stays 30.5, 0 reads 0, -1 reads -1 and NaN reads
    // nan.
    const std::u16string duration = std::isnan(c.duration) ? u"nan"
                                    : c.duration == 30.5f  ? u"30.5"
                                    : c.duration == 0.0f   ? u"0"
                                                           : u"-1";
    EXPECT_EQ(Csv(1, u"S"), u"Label,\"S\"\rDuration Time," + duration + u"\r" + c.middle +
                                u"Live Time,1.000000\rHV DAC,40\rHV ADC,40.000000\rFilament DAC,25\r"
                                u"Filament ADC,12.500000\rPulse Length,6\rPulse Period,9\rFilter,3\r"
                                u"eV per channel,19.5\rNumber of Channels,1\rVacuum,-3\r"
                                u"Channel#,Intensity\r0,\"7\"\r");
  }
}

TEST(CsvText, DualSpectrumAddsTheValuesOfB) {
  TempDir dir;
  SetDualFlag(dir);
  // The flag is raised first; only then are A loaded into slot 0 and B into slot 1, replacing what
  // the dual file left there.
  PDZ_Header a = Header(23, 2);
  a.Vacuum = 12;
  PDZ_ExtendedHeader ea = Extended();
  ea.RawCounts_Accum = 50000;
  // B's own channel count and advanced header bytes decide nothing.
  PDZ_Header b{};
  b.FormatVersion = 17;
  b.NumChannels = 3;
  b.eVCh = 19.95;
  b.Vacuum = -1;
  b.Tube.HVADC = 15.0f;
  b.Tube.CurADC = 0.5f;
  b.Tube.HV = 15;
  b.Tube.Current = 1;
  b.Tube.Filter = 8;
  PDZ_ExtendedHeader eb{};
  // 1.5e6 takes %g's exponent form, 1.5e+06.
  eb.DurationTime = 1.5e6f;
  eb.DetectorTemp = 81;
  eb.ValidCounts_Accum = 1;
  eb.RawCounts_Accum = 2;
  eb.ValidCounts = 3;
  eb.RawCounts = 4294967295u;
  // B holds three channels but the CSV prints two lines, following A's channel count.
  Load(0, a, ea, {10, 11});
  Load(1, b, eb, {20, 21, 22});

  // Each line gets B's value as a further column; B's unset fields print as 0, such as its live
  // time, pulse length and pulse period, and its detector temperature 81 reads 40.5.
  EXPECT_EQ(Csv(1, u"Twin"),
            u"Label,\"Twin\",\"Dual\"\r"
            u"Duration Time,30.5,1.5e+06\r"
            u"Ambient Temperature,\"25.1\",\"0.0\"\r"
            u"Detector Temperature,\"-35.0\",\"40.5\"\r"
            u"Valid Accumulated Counts,\"45000\",\"1\"\r"
            u"Raw Accumulated Counts,\"50000\",\"2\"\r"
            u"Valid Count Last Packet,\"900\",\"3\"\r"
            u"Raw Count Last Packet,\"1000\",\"4294967295\"\r"
            u"Live Time,27.250000,0.000000\r"
            u"HV DAC,40,15\r"
            u"HV ADC,40.000000,15.000000\r"
            u"Filament DAC,25,1\r"
            u"Filament ADC,12.500000,0.500000\r"
            u"Pulse Length,6,0\r"
            u"Pulse Period,9,0\r"
            u"Filter,3,8\r"
            u"eV per channel,20,19.95\r"
            u"Number of Channels,2,3\r"
            u"Vacuum,12,-1\r"
            u"Channel#,Intensity,Intensity\r"
            u"0,\"10\",\"20\"\r"
            u"1,\"11\",\"21\"\r");

  // A version-17 spectrum A shows its calibration for A alone; the gain-shift heading comes last.
  a.FormatVersion = 17;
  // GainMode 1 on A puts GainShift after both Intensity headings.
  a.GainMode = 1;
  a.ChannelStart = 3.0;
  a.StarteV = -10.0;
  PDZ_Header_Update(0, &a);
  const std::u16string text = Csv(1, u"Twin");
  // The calibration lines sit between the temperatures and Live Time and carry A's value alone,
  // with no second column.
  EXPECT_NE(text.find(u"Detector Temperature,\"-35.0\",\"40.5\"\r"
                      u"eVPerChan,\"20.000000\"\r"
                      u"Start Channel,\"3.000000\"\r"
                      u"Start eV,\"-10.000000\"\r"
                      u"Live Time,27.250000,0.000000\r"),
            std::u16string::npos)
      << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u"Channel#,Intensity,Intensity,GainShift\r0,\"10\",\"20\"\r1,\"11\",\"21\"\r"),
            std::u16string::npos);

  // With header 0 only the heading and the dual channel lines remain.
  EXPECT_EQ(Csv(0, u"Twin"), u"Channel#,Intensity,Intensity,GainShift\r0,\"10\",\"20\"\r1,\"11\",\"21\"\r");

  // Once the flag is cleared, B is left out again.
  ClearDualPDZFlag();
  // Once the flag is cleared B's column leaves the heading and the lines, while the GainShift
  // heading from A's GainMode stays.
  EXPECT_EQ(Csv(0, u""), u"Channel#,Intensity,GainShift\r0,\"10\"\r1,\"11\"\r");
}

TEST(CsvText, LabelTakesTheTextOfItsVariantUpToAZero) {
  Load(0, Header(23, 0), PDZ_ExtendedHeader{}, {});
  // Takes the text up to and including the first carriage return, which is the label line.
  const auto firstLine = [](const std::u16string& text) { return text.substr(0, text.find(u'\r') + 1); };

  // Non-ASCII letters and inner quotes are written as they stand, without doubling the quotes.
  EXPECT_EQ(firstLine(Csv(1, u"Probe \u00C4 \"x\"")), u"Label,\"Probe \u00C4 \"x\"\"\r");
  // The label ends at the embedded zero, so cd is dropped.
  EXPECT_EQ(firstLine(Csv(1, std::u16string_view(u"ab\0cd", 5))), u"Label,\"ab\"\r");
  // A null VARIANT, a number and a null BSTR all give an empty quoted label.
  EXPECT_EQ(firstLine(Csv(1, static_cast<VARIANT*>(nullptr))), u"Label,\"\"\r");
  Variant number;
  number.v.vt = VT_R8;
  number.v.dblVal = 5.0;
  EXPECT_EQ(firstLine(Csv(1, &number.v)), u"Label,\"\"\r");
  Variant nullText;
  nullText.v.vt = VT_BSTR;
  nullText.v.bstrVal = nullptr;
  EXPECT_EQ(firstLine(Csv(1, &nullText.v)), u"Label,\"\"\r");

  // A label beyond the size of the old 1 MB work buffer is kept whole.
  const std::u16string huge(700000, u'L');
  // 700000 UTF-16 characters; with zero channels the text ends with the heading line, 19
  // characters with its carriage return.
  const std::u16string text = Csv(1, huge);
  EXPECT_EQ(firstLine(text), u"Label,\"" + huge + u"\"\r");
  EXPECT_EQ(text.substr(text.size() - 19), u"Channel#,Intensity\r");
}

TEST(CsvText, OutVariantIsReplacedAndANullOneIsRefused) {
  Load(0, Header(23, 1), PDZ_ExtendedHeader{}, {9});
  Variant label(u"x");
  Variant out(u"old text");
  // out already holds a BSTR; after the call it holds the new text, and the answer is that same
  // BSTR.
  const BSTR result = PDZ2CSV(0, &label.v, &out.v);
  EXPECT_EQ(result, out.v.bstrVal);
  EXPECT_EQ(q5::oleaut::View(out.v.bstrVal), u"Channel#,Intensity\r0,\"9\"\r");
  // A null out VARIANT is refused with a null answer.
  EXPECT_EQ(PDZ2CSV(1, &label.v, nullptr), nullptr);
}

// A header channel count outside 0 to 8192 lists at most the 8192 channels of the spectrum.
TEST(CsvText, ChannelLinesKeepWithinTheSpectrum) {
  // Header counts above 8192 list 8192 lines, and zero or negative counts list none.
  const struct {
    std::int16_t channels;
    int lines;
  } cases[] = {{9000, 8192}, {32767, 8192}, {8192, 8192}, {0, 0}, {-5, 0}, {-32768, 0}};
  PDZSpec_Set(0, 8192, 42);
  PDZSpec_Set(0, 8193, 99);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    PDZ_Header a = Header(23, c.channels);
    PDZ_Header_Update(0, &a);

    const std::u16string text = Csv(0, u"");
    // One carriage return ends the heading and one each channel line.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\r'), 1 + c.lines);
    // The last 11 characters are a carriage return, 8191, a comma, the quoted 42 and the closing
    // carriage return.
    if (c.lines > 0) { EXPECT_EQ(text.substr(text.size() - 11), u"\r8191,\"42\"\r"); }

    // The header line tells the count as the header holds it.
    const std::string expected = "Number of Channels," + std::to_string(c.channels) + "\r";
    // Even for -5 or 32767, the header line prints the count unclamped.
    EXPECT_NE(Csv(1, u"").find(std::u16string(expected.begin(), expected.end())), std::u16string::npos);
  }
}

// ---- ORVIX text spectrum -------------------------------------------------------------------------

TEST(OrvixText, HeaderAndOneLinePerChannel) {
  TempDir dir;
  Load(0, Header(23, 3), Extended(), {0, 4294967295u, 17, 5});
  // A step of 0.0 takes Elin from eVCh divided by 1000, so 20 eV per channel gives 0.02; Eabs and
  // Fano are fixed, lines end in CRLF, and each count is printed unsigned, one per line.
  ORVIX_TXT_Save(150, 0.0, dir.file("a.txt").c_str());
  EXPECT_EQ(FileText(dir.file("a.txt")),
            "BeginHeader\r\nElin=0.02 Eabs=0\r\nFano=0.11 FWHM=150\r\nEndHeader\r\n"
            "0\r\n4294967295\r\n17\r\n");
}

TEST(OrvixText, EnergyStepAndFwhmTexts) {
  TempDir dir;
  // A nonzero step becomes Elin as given, while 0.0 and -0.0 both fall back to eVCh / 1000; Elin
  // is written in %g form with six significant digits (19.8765432 / 1000 reads 0.0198765), and
  // FWHM as a signed integer from -1 up to the int32 maximum.
  const struct {
    double eVCh;
    std::int32_t fwhm;
    double step;
    const char* header;
  } cases[] = {
      {20.0, 150, 0.0195, "BeginHeader\r\nElin=0.0195 Eabs=0\r\nFano=0.11 FWHM=150\r\nEndHeader\r\n"},
      {10.0, -1, 0.0, "BeginHeader\r\nElin=0.01 Eabs=0\r\nFano=0.11 FWHM=-1\r\nEndHeader\r\n"},
      {20.0, 0, 1e-5, "BeginHeader\r\nElin=1e-05 Eabs=0\r\nFano=0.11 FWHM=0\r\nEndHeader\r\n"},
      {20.0, 2147483647, 1234567.0,
       "BeginHeader\r\nElin=1.23457e+06 Eabs=0\r\nFano=0.11 FWHM=2147483647\r\nEndHeader\r\n"},
      {19.8765432, 160, -0.0, "BeginHeader\r\nElin=0.0198765 Eabs=0\r\nFano=0.11 FWHM=160\r\nEndHeader\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    PDZ_Header a = Header(23, 1);
    a.eVCh = c.eVCh;
    Load(0, a, Extended(), {3});
    ORVIX_TXT_Save(c.fwhm, c.step, dir.file("b.txt").c_str());
    // Each case rewrites the same b.txt, so the whole-file compare also checks that the previous
    // case's file is replaced.
    EXPECT_EQ(FileText(dir.file("b.txt")), std::string(c.header) + "3\r\n");
  }
}

TEST(OrvixText, ChannelLinesKeepWithinTheSpectrum) {
  TempDir dir;
  // As in the CSV test, channel 8192 is the last written and 8193 never is.
  PDZSpec_Set(0, 8192, 42);
  PDZSpec_Set(0, 8193, 99);
  Load(0, Header(23, 12000), Extended(), {});
  ORVIX_TXT_Save(150, 0.0, dir.file("c.txt").c_str());
  std::string text = FileText(dir.file("c.txt"));
  // Four header lines plus one line for each of the 8192 channels, although the header claims
  // 12000.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 8192);
  EXPECT_EQ(text.substr(text.size() - 6), "\r\n42\r\n");

  // A negative channel count writes the header alone.
  Load(0, Header(23, -7), Extended(), {});
  ORVIX_TXT_Save(150, 0.0, dir.file("c.txt").c_str());
  EXPECT_EQ(FileText(dir.file("c.txt")), "BeginHeader\r\nElin=0.02 Eabs=0\r\nFano=0.11 FWHM=150\r\nEndHeader\r\n");
}

TEST(OrvixText, ReplacesAnOldFileWhole) {
  TempDir dir;
  const std::string path = dir.file("spectrum.txt");
  // The old file is longer than the new text, so a file only overwritten in place would keep a
  // tail of o's.
  std::ofstream(path, std::ios::binary) << std::string(5000, 'o');
  Load(0, Header(23, 1), Extended(), {8});
  ORVIX_TXT_Save(150, 0.0, path.c_str());
  EXPECT_EQ(FileText(path), "BeginHeader\r\nElin=0.02 Eabs=0\r\nFano=0.11 FWHM=150\r\nEndHeader\r\n8\r\n");
  // Only the target is left, with no temporary file beside it.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"spectrum.txt"});
}

TEST(OrvixText, FailedWriteLeavesTheOldFileAndNothingElse) {
  TempDir dir;
  const std::string path = dir.file("spectrum.txt");
  const std::string old = "the spectrum written before\r\n";
  std::ofstream(path, std::ios::binary) << old;
  Load(0, Header(23, 8192), Extended(), {});

  // The file-size limit makes the system refuse the write half-way, as a full disk would.
  ::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ is ignored above because its default action ends the process once the size limit is
  // passed; the current limit is kept to be put back after the call.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // 1000 bytes is less than the header and 8192 channel lines need, so the write stops part-way.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Cleared first so the code read afterwards can only come from the save.
  q5::win32::SetLastError(0);
  ORVIX_TXT_Save(150, 0.0, path.c_str());
  const std::uint32_t code = q5::win32::GetLastError();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(code, q5::win32::kErrorDiskFull) << "the last error tells the caller why";

  // The earlier file keeps its content byte for byte.
  EXPECT_EQ(FileText(path), old);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"spectrum.txt"});

  // A folder that does not exist, and no path at all: nothing is written, nothing fails.
  ORVIX_TXT_Save(150, 0.0, dir.file("missing/spectrum.txt").c_str());
  // A null path is accepted without writing anything.
  ORVIX_TXT_Save(150, 0.0, nullptr);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"spectrum.txt"});
}

// ---- Number texts --------------------------------------------------------------------------------

// The library's number texts against the C run time's printf in the "C" locale, which the test
// process keeps.
TEST(NumberText, MatchesPrintfInTheCLocale) {
  // clang-format off
  const double values[] = {
      0.0,   -0.0,         0.5,    1.5,      2.5,          0.125,      0.375, -0.05,      0.05,
      0.25,  -0.25,        1e6,    999999.5, 9999995.0,    1e-4,       1e-5,  0.00001234, 123456789.0,
      1e300, -1e300,       5e-324, 19.95,    20.0 * 0.001, 25.1,       -35.0, 1e15,       1e16,
      1e23,  4294967295.0, 27.25f, 0.1f,     1.0 / 3.0,    -2.0 / 3.0, 0.05f};
  // clang-format on
  for (double v : values) {
    // Hexfloat shows the exact value of a failing input, which a %g text would round.
    SCOPED_TRACE(testing::Message() << std::hexfloat << v);
    char expected[512];
    // Each formatter is compared with snprintf in four forms, %g, %f, %.1f and %0.4f; FormatFixed
    // with no digit count matches %f.
    std::snprintf(expected, sizeof expected, "%g", v);
    EXPECT_EQ(quarnex::FormatG(v), expected);
    std::snprintf(expected, sizeof expected, "%f", v);
    EXPECT_EQ(quarnex::FormatFixed(v), expected);
    std::snprintf(expected, sizeof expected, "%.1f", v);
    EXPECT_EQ(quarnex::FormatFixed(v, 1), expected);
    std::snprintf(expected, sizeof expected, "%0.4f", v);
    EXPECT_EQ(quarnex::FormatFixed(v, 4), expected);
  }
  // Non-finite values read as glibc's printf writes them.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(quarnex::FormatG(inf), "inf");
  EXPECT_EQ(quarnex::FormatFixed(-inf), "-inf");
  EXPECT_EQ(quarnex::FormatFixed(nan, 1), "nan");
  // Negated NaN keeps its sign in glibc's %g text.
  EXPECT_EQ(quarnex::FormatG(-nan), "-nan");

  // Covers zero, -1 and both ends of the int32 range.
  for (std::int32_t v : {0, -1, 2147483647, -2147483647 - 1}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d", v);
    EXPECT_EQ(quarnex::FormatInt(v), expected);
  }
  // The largest unsigned 32-bit value, beyond the int32 range.
  EXPECT_EQ(quarnex::FormatUnsigned(4294967295u), "4294967295");
}

}  // namespace
