// The real main window under the offscreen platform with spectra loaded through its PDZ load, and
// readers of what the spectrum picture shows, for the tests of the spectrum view's drawing and
// handlers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_commands/pdz_load.h"
#include "main_window/qv_pilot.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/numbers.h"
#include "program/globals.h"
#include "spectrum_view/view_services.h"
#include "tests/support/pdz_fixture.h"
#include "tests/support/qt_app_test.h"
#include "tests/support/synthetic_spectrum.h"
#include "tests/support/temp_dir.h"

namespace q5::test {

// K-alpha energies of the synthetic spectra (eV).
inline constexpr double kIronKa = 6400.0;
inline constexpr double kCopperKa = 8050.0;
inline constexpr double kSilverKa = 22100.0;

struct Line {
  double energy;     // eV
  double amplitude;  // counts at the top
};

class SpectrumViewTest : public QtAppTest {
 protected:
  void SetUp() override {
    vbrt::SetRegionalNumberFormat(vbrt::NumberFormat{});
    core::Globals_InitDefaults();
    core::DisplayColors_SetDefaults();
    core::gMaxPeakHeight = 0.9f;
    core::gPlotStyle = false;
    core::gGridMode = 0;
    core::gShowElementLabels = true;
    core::gSpecMouseDown = false;
    core::gPkIdMoveMode = false;
    core::gZoomCentreSet = false;
    core::gSavedMousePointer = 0;
    core::gDualPDZ = false;
    window = std::make_unique<app::QvPilot>();
    window->resize(ui::TwipsToPixels(15000), ui::TwipsToPixels(9000));
    window->show();
    QApplication::processEvents();
    // As the main window's load leaves them.
    core::gCursorX = 50.0f;
    window->mFormLoaded = true;
  }
  void TearDown() override { window.reset(); }

  // Counts of Gaussian lines 60 eV wide over a flat background of 5 counts.
  static std::vector<std::uint32_t> LineCounts(int channels, double eVCh, const std::vector<Line>& lines) {
    std::vector<GaussianPeak> peaks;
    for (const Line& l : lines) peaks.push_back({l.energy / eVCh, l.amplitude, 60.0 / eVCh});
    return GaussianSpectrum(static_cast<std::size_t>(channels), peaks, 5.0);
  }

  static pdz::Record Header(int channels, double eVCh, double startEv = 0.0, double channelStart = 0.0) {
    pdz::Record h = pdz::Header(23, static_cast<std::int16_t>(channels));
    h.i16(pdz::hdr::kGainMode, 0).f64(pdz::hdr::kEvCh, eVCh);
    h.f64(pdz::hdr::kStartEv, startEv).f64(pdz::hdr::kChannelStart, channelStart);
    return h;
  }

  // Writes a one-spectrum file (or, with `second`, a dual file whose first spectrum goes to slot B)
  // and loads it into the current slot through the main window's load.
  void Load(const pdz::Record& header, const std::vector<std::uint32_t>& counts,
            const std::vector<std::uint32_t>* second = nullptr) {
    ByteBuilder file = pdz::InstrumentFile(header, pdz::Extended(), counts, second != nullptr ? 2 : 1);
    if (second != nullptr) {
      pdz::AppendDualBlock(file, pdz::Extended(2), pdz::Record(pdz::tube::kSize), pdz::Record(12), *second);
    }
    const std::string path = dir.file("spectrum" + std::to_string(++files) + ".pdz");
    file.writeTo(path);
    core::gFileName = path;
    files::LoadPdzFile();
    QApplication::processEvents();
  }
  void LoadLines(int channels, double eVCh, const std::vector<Line>& lines) {
    Load(Header(channels, eVCh), LineCounts(channels, eVCh, lines));
  }

  // The overlay selector set as the user sets it.
  void SelectOverlay(int index) {
    window->comboboxOverLay->setCurrentIndex(index);
    view::comboboxOverLay_Click();
  }

  QImage Spectrum() const { return window->PicSpec->Picture(); }

  // The pixel column at which an energy stands in the view as it is.
  static double ColumnOf(double energy) { return (energy / core::gAxisScale - core::gFirstChan) / core::gChanPerPixel; }

  // The topmost row of a colour in a column, -1 when the column has none of it.
  static int TopRow(const QImage& image, int column, QRgb colour) {
    if (column < 0 || column >= image.width()) return -1;
    for (int y = 0; y < image.height(); ++y) {
      if ((image.pixel(column, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return y;
    }
    return -1;
  }

  // The column of the highest pixel of a colour within `reach` columns of `near` (the middle of
  // the columns sharing the highest row), -1 when there is none.
  static double PeakColumn(const QImage& image, double near, QRgb colour, int reach = 12) {
    int best = image.height();
    double sum = 0.0;
    int count = 0;
    for (int x = static_cast<int>(near) - reach; x <= static_cast<int>(near) + reach; ++x) {
      const int top = TopRow(image, x, colour);
      if (top < 0) continue;
      if (top < best) {
        best = top;
        sum = 0.0;
        count = 0;
      }
      if (top == best) {
        sum += x;
        ++count;
      }
    }
    return count == 0 ? -1.0 : sum / count;
  }

  static int CountOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  }

  static QRgb Colour(int slot) {
    const std::int32_t c = core::gDisplayColors[static_cast<std::size_t>(slot)];
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }

  std::string Panel(const std::string& key) const { return window->statusbarMain1->PanelText(key); }

  std::unique_ptr<app::QvPilot> window;
  TempDir dir;
  int files = 0;
};

// The recorded primitives of a picture box, parsed: "Line x1,y1-x2,y2 c=rgb" and "Print x,y "text"".
struct RecordedLine {
  double x1, y1, x2, y2;
  std::int32_t rgb;
};
inline std::vector<RecordedLine> RecordedLines(const ui::PictureBox& box) {
  std::vector<RecordedLine> lines;
  for (const std::string& entry : box.Recorded()) {
    RecordedLine l{};
    if (std::sscanf(entry.c_str(), "Line %lf,%lf-%lf,%lf c=%d", &l.x1, &l.y1, &l.x2, &l.y2, &l.rgb) == 5 &&
        entry.find("skipped") == std::string::npos)
      lines.push_back(l);
  }
  return lines;
}

struct RecordedText {
  double x, y;
  std::string text;
};
inline std::vector<RecordedText> RecordedTexts(const ui::PictureBox& box) {
  std::vector<RecordedText> texts;
  for (const std::string& entry : box.Recorded()) {
    RecordedText t{};
    char text[128] = {};
    if (std::sscanf(entry.c_str(), "Print %lf,%lf \"%127[^\"]\"", &t.x, &t.y, text) == 3) {
      t.text = text;
      texts.push_back(t);
    }
  }
  return texts;
}

}  // namespace q5::test
