// A spectrum picture that records what the Qt-free drawers ask of it, one line per call, in the
// form the picture box's own recording uses:
//   Print <x>,<y> "<text>" c=<rgb>        Line <x1>,<y1>-<x2>,<y2> c=<rgb>
// Text is measured with a fixed pitch: each character is charWidth units wide and textHeight high.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "program/spectrum_picture.h"

namespace q5::test {

class RecordingPicture : public core::SpectrumPicture {
 public:
  double HeightTwips() const override { return heightTwips; }
  std::int32_t ForeColor() const override { return foreColor; }
  void SetForeColor(std::int32_t rgb) override { foreColor = rgb & 0xFFFFFF; }
  core::DisplayFont Font() const override { return font; }
  void SetFont(const core::DisplayFont& f) override {
    font = f;
    fontHistory.push_back(f.Name);
  }
  double TextWidth(const std::string& text) const override { return charWidth * static_cast<double>(text.size()); }
  double TextHeight(const std::string&) const override { return textHeight; }
  void PrintAt(double x, double y, const std::string& text) override {
    std::ostringstream line;
    line << "Print " << x << ',' << y << " \"" << text << "\" c=" << foreColor;
    recorded.push_back(line.str());
  }
  void Line(double x1, double y1, double x2, double y2) override {
    std::ostringstream line;
    line << "Line " << x1 << ',' << y1 << '-' << x2 << ',' << y2 << " c=" << foreColor;
    recorded.push_back(line.str());
  }

  double heightTwips = 3000.0;
  double charWidth = 6.0;
  double textHeight = 10.0;
  std::int32_t foreColor = 0;
  core::DisplayFont font{"MS Sans Serif", 8, 0};
  std::vector<std::string> fontHistory;
  std::vector<std::string> recorded;
};

}  // namespace q5::test
