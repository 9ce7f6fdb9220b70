// A picture box as the program's views draw on it: a persistent image (what is drawn stays until
// the next clear, and painting only shows it), a scale that maps the caller's coordinates onto the
// image, a pen position, colours and a font. The views compute everything in their own plot units
// (pixel columns across, counts upwards), so every call takes scale units.
//
// Bad coordinates never reach the painter: a call with a non-finite coordinate, or made while the
// scale has no width or height, draws nothing. Any finite ends are fine: a line shows the part of
// it that crosses the picture however far away its ends lie, even where an end's pixel position
// would overflow, and boxes are cut to the picture.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/mouse_pointer.h"

namespace q5::ui {

// Colours are kept as the system keeps them: a 32-bit value with red in the low byte, then green,
// then blue. The top byte is ignored.
QColor ColorFromRgb(std::int32_t rgb);
std::int32_t RgbFromColor(const QColor& color);

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  // The units the scale is in. User: set by Scale or the Scale* setters. Twips and pixels follow
  // the picture's size, with the origin at the top-left corner.
  enum ScaleModes : std::int16_t { kUser = 0, kTwips = 1, kPixels = 3 };

  // How Line treats its two corners: a line between them, the outline of the box they span, or
  // the box filled with the line's colour.
  enum class LineShape { kLine, kBox, kFilledBox };

  explicit PictureBox(QWidget* parent = nullptr);

  // --- scale -------------------------------------------------------------------------------
  // The user scale with (x1, y1) at the top-left and (x2, y2) at the bottom-right corner; y runs
  // upwards when y1 > y2. A scale without width or height is taken, but nothing is drawn with it.
  void Scale(double x1, double y1, double x2, double y2);
  std::int16_t ScaleMode() const { return scaleMode_; }
  // kUser keeps the current values; kTwips and kPixels set them from the picture's size. Other
  // modes are ignored.
  void SetScaleMode(std::int16_t mode);
  double ScaleLeft() const;
  double ScaleTop() const;
  double ScaleWidth() const;
  double ScaleHeight() const;
  // Each setter switches to the user scale, as the system does.
  void SetScaleLeft(double value);

  // Conversions between the scale and the picture's pixels (0, 0 = top-left pixel's corner). With
  // a degenerate scale a pixel maps to ScaleLeft/ScaleTop and a scale value to pixel 0.
  double ScaleToPixelX(double x) const;
  double ScaleToPixelY(double y) const;
  double PixelToScaleX(double px) const;
  double PixelToScaleY(double py) const;
  bool ScaleUsable() const;

  // --- drawing -------------------------------------------------------------------------------
  // Fills the image with BackColor (and the background picture) and puts the pen at (0, 0) of the
  // scale (the bottom-left of a spectrum scale whose bottom is 0).
  void Cls();
  void PSet(double x, double y);
  void PSet(double x, double y, std::int32_t rgb);
  // A line from (x1, y1) to (x2, y2); the pen ends at (x2, y2). As on the system, the end point
  // itself is left out of a thin line, so a polyline does not draw its joints twice.
  void Line(double x1, double y1, double x2, double y2);
  void Line(double x1, double y1, double x2, double y2, std::int32_t rgb, LineShape shape = LineShape::kLine);
  // A line from the pen position to (x, y).
  void LineTo(double x, double y);
  void LineTo(double x, double y, std::int32_t rgb);
  // Writes the text with its top-left corner at the pen position in ForeColor, on a transparent
  // background. Then the pen goes one text line down the picture and back to ScaleLeft; with
  // keepLine (the system's trailing ";") it stays on the line, after the text.
  void Print(const std::string& text, bool keepLine = false);
  // Width and height of the text in the picture's font, in scale units; always zero or positive,
  // whichever way the scale runs.
  double TextWidth(const std::string& text) const;
  double TextHeight(const std::string& text) const;

  double CurrentX() const { return currentX_; }
  double CurrentY() const { return currentY_; }
  void SetCurrentX(double x) { currentX_ = x; }
  void SetCurrentY(double y) { currentY_ = y; }

  // --- appearance ----------------------------------------------------------------------------
  std::int32_t ForeColor() const { return foreColor_; }
  void SetForeColor(std::int32_t rgb) { foreColor_ = rgb & 0xFFFFFF; }
  std::int32_t BackColor() const { return backColor_; }
  // As on the system, a new background colour erases the picture (the pen stays where it is).
  void SetBackColor(std::int32_t rgb);
  // Width of lines and points in pixels, 1 to 1000; other values are ignored.
  void SetDrawWidth(std::int16_t width);

  // The name is kept as given; the text draws in InstalledFamily(name) (fonts.h): the design fonts
  // in their stand-ins, another family the system lacks in the fixed-pitch system font.
  std::string FontName() const { return fontName_; }
  void SetFontName(const std::string& name);
  // Points; sizes that are not positive or beyond 2048 points are ignored.
  double FontSize() const { return fontSize_; }
  void SetFontSize(double points);
  bool FontBold() const { return fontBold_; }
  void SetFontBold(bool bold);
  // The font Print and TextWidth use.
  QFont DrawingFont() const;

  // --- mouse pointer -------------------------------------------------------------------------
  // The pointer shown over the picture, in the pointer numbers of mouse_pointer.h; kVbDefault
  // gives the widget's own. False, with nothing changed, for a number that is no pointer.
  std::int16_t MousePointer() const { return mousePointer_; }
  bool SetMousePointer(std::int16_t pointer);

  // --- one painter for many calls -------------------------------------------------------------
  // While a PaintHold on the picture lives, its drawing calls share one painter on the image, so a
  // drawing of many lines (a spectrum draws one per pixel column) opens one painter, not one per
  // line. Holds nest; the outermost one ends the painter. What ends the image as it stands (a clear,
  // a new size, background colour or picture) ends the painter first; the next call opens another.
  // The pixels drawn are the same as without a hold.
  class PaintHold {
   public:
    explicit PaintHold(PictureBox& box);
    ~PaintHold();
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;

   private:
    PictureBox& box_;
  };
  // The painters the drawing calls have opened on the image since the picture was made (for tests).
  std::int64_t DrawingPainters() const { return drawingPainters_; }

  // --- image ---------------------------------------------------------------------------------
  // The persistent image as it stands: everything drawn since the last clear, over the background.
  QImage Picture() const;
  // The background picture: drawn at the top-left of the image now and after every clear; a null
  // image removes it.
  void SetPicture(const QImage& picture);

  // --- recording for tests -------------------------------------------------------------------
  // While on, every drawing call and scale change is also written as one line of text:
  //   Cls b=<rgb>                       Scale <x1>,<y1>-<x2>,<y2>
  //   PSet <x>,<y> c=<rgb>              Line <x1>,<y1>-<x2>,<y2> c=<rgb>[ B| BF]
  //   Print <x>,<y> "<text>" c=<rgb>[;]
  // Numbers are written in their shortest exact form; a call that draws nothing ends in " skipped".
  void SetRecording(bool on) { recording_ = on; }
  const std::vector<std::string>& Recorded() const { return recorded_; }
  void ClearRecorded() { recorded_.clear(); }

  // Key codes and shift state as the system reports them (Left 37, Home 36, "A" 65, ...; shift 1,
  // control 2, alt 4); 0 for keys it has no code for.
  static int VbKeyCode(int qtKey);
  static int VbShiftState(Qt::KeyboardModifiers modifiers);
  static int VbButton(Qt::MouseButton button);

 signals:
  // Mouse and key events with the system's arguments; coordinates in scale units.
  void MouseDown(int button, int shift, double x, double y);
  void MouseMove(int button, int shift, double x, double y);
  void MouseUp(int button, int shift, double x, double y);
  void KeyDown(int keyCode, int shift);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Painting;

  // Ends the painter a hold keeps open, so that the image can change or be looked at.
  void EndHeldPainter() const { heldPainter_.reset(); }
  // Grows or shrinks the image to the widget's size, keeping its top-left content.
  void FitImage();
  // Fills the image, at the widget's size, with the back colour and the background picture.
  void ClearImage();
  void Record(std::string line);
  void DrawLine(double x1, double y1, double x2, double y2, std::int32_t rgb, LineShape shape);
  // Moves far ends of the line towards the picture, along the line, without leaving out any part
  // of it that shows; false when no part shows.
  bool BringEndsNear(double& x1, double& y1, double& x2, double& y2) const;
  void DrawPoint(double x, double y, std::int32_t rgb);
  // Pixel sizes of the scale's unit.
  double PixelsPerUnitX() const;
  double PixelsPerUnitY() const;

  QImage image_;
  QImage background_;
  std::int16_t scaleMode_ = kTwips;
  double userLeft_ = 0, userTop_ = 0, userWidth_ = 0, userHeight_ = 0;
  double currentX_ = 0, currentY_ = 0;
  std::int32_t foreColor_ = 0x000000;
  std::int32_t backColor_ = 0xFFFFFF;
  std::int16_t drawWidth_ = 1;
  std::string fontName_ = "MS Sans Serif";
  double fontSize_ = 8.25;
  bool fontBold_ = false;
  mutable QFont font_;  // made from the three above when first needed
  mutable bool fontValid_ = false;
  std::int16_t mousePointer_ = kVbDefault;
  bool recording_ = false;
  std::vector<std::string> recorded_;
  int holds_ = 0;
  mutable std::unique_ptr<QPainter> heldPainter_;  // open while held, from the first drawing call on
  std::int64_t drawingPainters_ = 0;
};

}  // namespace q5::ui
