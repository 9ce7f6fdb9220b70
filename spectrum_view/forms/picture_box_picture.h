// A picture box seen as the spectrum picture of the Qt-free drawers.
#pragma once

#include "program/spectrum_picture.h"

namespace q5::ui {
class PictureBox;
}  // namespace q5::ui

namespace q5::viewforms {

class PictureBoxPicture : public core::SpectrumPicture {
 public:
  explicit PictureBoxPicture(ui::PictureBox& box) : box_(box) {}

  double HeightTwips() const override;
  std::int32_t ForeColor() const override;
  void SetForeColor(std::int32_t rgb) override;
  core::DisplayFont Font() const override;
  void SetFont(const core::DisplayFont& font) override;
  double TextWidth(const std::string& text) const override;
  double TextHeight(const std::string& text) const override;
  void PrintAt(double x, double y, const std::string& text) override;
  void Line(double x1, double y1, double x2, double y2) override;

 private:
  ui::PictureBox& box_;
};

}  // namespace q5::viewforms
