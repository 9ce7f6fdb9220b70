// The spectrum picture PicSpec as the Qt-free drawers of the view see it (element labels, peak
// markers' companions, highlighted line windows): after every redraw it has the user scale
// (0, gPlotYMax)-(gPicWidth, 0), x the pixel column and y the count upwards, and draws in it. The
// main window hands out its picture box behind this interface; tests record the calls.
#pragma once

#include <cstdint>
#include <string>

#include "program/globals.h"

namespace q5::core {

class SpectrumPicture {
 public:
  virtual ~SpectrumPicture() = default;

  // The picture's height in twips (0 while the window is minimised).
  virtual double HeightTwips() const = 0;

  virtual std::int32_t ForeColor() const = 0;
  virtual void SetForeColor(std::int32_t rgb) = 0;

  // The font Print and TextWidth use: name, size in points, bold (-1 = bold, as stored).
  virtual DisplayFont Font() const = 0;
  virtual void SetFont(const DisplayFont& font) = 0;

  // Text size in the picture's scale units, always zero or positive.
  virtual double TextWidth(const std::string& text) const = 0;
  virtual double TextHeight(const std::string& text) const = 0;

  // Writes the text in the fore colour with its top-left corner at (x, y), on a transparent ground.
  virtual void PrintAt(double x, double y, const std::string& text) = 0;

  // A line from (x1, y1) to (x2, y2) in the fore colour.
  virtual void Line(double x1, double y1, double x2, double y2) = 0;
};

}  // namespace q5::core
