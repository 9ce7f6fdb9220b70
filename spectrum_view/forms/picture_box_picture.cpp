/*
 * Lets the Qt-free spectrum drawers draw on a picture box: each call of the picture interface
 * passes straight to the box, which keeps the colour, font and current position between calls.
 */
#include "spectrum_view/forms/picture_box_picture.h"

#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"

namespace q5::viewforms {

// The box reports pixels; the picture's height is given in twips.
double PictureBoxPicture::HeightTwips() const { return ui::PixelsToTwips(box_.height()); }
std::int32_t PictureBoxPicture::ForeColor() const { return box_.ForeColor(); }
void PictureBoxPicture::SetForeColor(std::int32_t rgb) { box_.SetForeColor(rgb); }

core::DisplayFont PictureBoxPicture::Font() const {
  core::DisplayFont font;
  font.Name = box_.FontName();
  // A fractional font size loses its fraction here.
  font.Size = static_cast<std::int16_t>(box_.FontSize());
  // Bold is reported as -1 or 0; SetFont takes any non-zero value as bold.
  font.Bold = box_.FontBold() ? -1 : 0;
  return font;
}

void PictureBoxPicture::SetFont(const core::DisplayFont& font) {
  box_.SetFontName(font.Name);
  box_.SetFontSize(font.Size);
  box_.SetFontBold(font.Bold != 0);
}

double PictureBoxPicture::TextWidth(const std::string& text) const { return box_.TextWidth(text); }
double PictureBoxPicture::TextHeight(const std::string& text) const { return box_.TextHeight(text); }

void PictureBoxPicture::PrintAt(double x, double y, const std::string& text) {
  box_.SetCurrentX(x);
  box_.SetCurrentY(y);
  box_.Print(text, true);
}

void PictureBoxPicture::Line(double x1, double y1, double x2, double y2) { box_.Line(x1, y1, x2, y2); }

}  // namespace q5::viewforms
