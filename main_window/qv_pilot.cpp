#include "main_window/qv_pilot.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "acquisition/acquisition_state.h"
#include "acquisition/housekeeping.h"
#include "platform/ui/control_table.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/mouse_pointer.h"
#include "platform/ui/printer.h"
#include "platform/ui/twips.h"
#include "program/globals.h"
#include "spectrum_view/forms/ed_ptbl.h"
#include "spectrum_view/forms/picture_box_picture.h"
#include "spectrum_view/forms/spectrum_drawing.h"
#include "spectrum_view/forms/view_input.h"
#include "spectrum_view/view_services.h"
#include "spectrum_view/zoom.h"

namespace q5::app {
using namespace q5::core;

namespace {

using ui::PixelsToTwips;
using ui::TwipsToPixels;

constexpr char kCaption[] = "Q5KORU";
constexpr int kBaudRateItems = 4;
constexpr int kProcessItems = 6;  // MnFPProcess(0) .. MnFPProcess(5)

constexpr int kSyncTimerMs = 337;
constexpr int kCpsTime1Ms = 1000;
constexpr int kTimerOpenPortMs = 100;
constexpr int kTimerTubeScriptMs = 1000;

// The window's design size, before the start-up moves it to the stored rectangle.
constexpr int kDesignWidthTwips = 12000;
constexpr int kDesignHeightTwips = 8000;

// Design positions in twips: the command row, the tool strip, the spectrum and its scale.
constexpr int kRowTop = 60;
constexpr int kRowGap = 45;
constexpr int kRowHeight = 375;
constexpr int kButtonWidth = 975;
constexpr int kOverlayWidth = 900;
constexpr int kLabWaitWidth = 1500;
constexpr int kTxtLabWidth = 2400;
constexpr int kMinSpectrumHeightTwips = 1500;
constexpr int kZPictoolTop = 480;
constexpr int kStripHeight = 420;
constexpr int kPicSpecTop = kZPictoolTop + kStripHeight;
constexpr int kCursorLineLeftPixels = 50;  // gCursorX at start
constexpr int kPicPkIdWidthTwips = 6150;
constexpr int kPicPkIdHeightTwips = 780;

const std::vector<ui::StatusPanelDesign> kStatusBar1 = {
    {"Counts", 1800}, {"CPS", 1500}, {"RunSec", 1500}, {"Preset", 1500}, {"KEV", 1200},        {"Det", 1200},
    {"Amb", 1200},    {"Raw", 1500}, {"Valid", 1500},  {"Gain", 1200},   {kNoticePanel, 3000},
};
// clang-format off
const std::vector<ui::StatusPanelDesign> kStatusBar2 = {
    {"evch", 1500},     {"Vacuum", 1000},     {"RunTime", 1500},   {"Line", 1500},
    {"Shift", 1500},    {"RR", 1000},         {"SigmaErr", 1500},  {"SampleName", 2000},
    {"Signature", 1500}, {"MinScore", 1500}, {"Multi", 1500},
};
// clang-format on

// The longest texts each panel usually shows (widest digits, signs and grouping included): a panel
// is at least as wide as its text, so a reading never runs under the next panel.
// clang-format off
const std::vector<std::pair<std::string, std::string>> kLongestPanelTexts = {
    {"Counts", "Cnt:88888888"},       {"CPS", "CPS:888,888.88"},      {"RunSec", "RSec:88,888.88"},
    {"Preset", "Chan:8888.888"},      {"KEV", "Kev:88.8888"},          {"Det", "Det:-88.8C"},
    {"Amb", "Amb:188.8F"},            {"Raw", "Raw:888,888.88"},       {"Valid", "Valid:888,888.88"},
    {"Gain", "Gain:88.88"},
    {"evch", "evch-Off:88.8888"},     {"Vacuum", "Vac:-88888"},        {"RunTime", "Time:88.88"},
    {"Line", "Line:88.88888"},        {"Shift", "Shift-Off:-888.88888"}, {"RR", "RR-Off:888.8eV"},
    {"SigmaErr", "Err:-88.88888"},    {"SampleName", "Stainless Steel 316L #12"},
    {"Signature", "MD:888.88888"},    {"MinScore", "D:888.88888"},     {"Multi", "#888 of 888"},
};
// clang-format on

// The longest tube label: both readings, the stored one sent again.
constexpr char kLongestTubeLabel[] = "ZEL 88.88kV, 888.88\u00b5A (.PDZ 88.88kV, 888.88\u00b5A send)";
// The longest instrument name a header holds (8 characters) and the label's own caption.
constexpr char kLongestInstName[] = "WWWWWWWW";

// Widths of single-line texts in the panels of a status bar, as the panels' labels ask for them below
// any minimum width. A label lays its text out again at every change (text set, cleared, sized); here
// one label measures one text, which gives what a label adds to the text's own width (frame and
// indent), and every other text is laid out once.
class PanelTextWidths {
 public:
  explicit PanelTextWidths(QLabel& label) : label_(label) {}

  int operator()(const std::string& text) {
    const QString shown = QString::fromUtf8(text);
    if (!measured_) {
      const QString kept = label_.text();
      const int minimum = label_.minimumWidth();
      label_.setMinimumWidth(0);
      label_.setText(shown);
      overhead_ = label_.sizeHint().width() - TextWidth(shown);
      measured_ = true;
      label_.setText(kept);
      label_.setMinimumWidth(minimum);
    }
    return overhead_ + TextWidth(shown);
  }

 private:
  // The text's box as the label measures it: left-aligned in a wide rectangle, on one line.
  int TextWidth(const QString& text) const {
    const int flags = static_cast<int>(label_.alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    return label_.fontMetrics().boundingRect(0, 0, 2000, 2000, flags, text).width();
  }

  QLabel& label_;
  bool measured_ = false;
  int overhead_ = 0;
};

std::vector<std::string> KeysOf(const std::vector<ui::StatusPanelDesign>& panels) {
  std::vector<std::string> keys;
  for (const auto& p : panels) keys.push_back(p.key);
  return keys;
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), std::max(0, TwipsToPixels(width)),
                 std::max(0, TwipsToPixels(height)));
}

double LeftTwips(const QWidget* w) { return PixelsToTwips(w->x()); }
double TopTwips(const QWidget* w) { return PixelsToTwips(w->y()); }
double HeightTwips(const QWidget* w) { return PixelsToTwips(w->height()); }

// The connection images: a filled disc in the state's colour.
QPixmap ConnectionImage(const QColor& color, int sizePixels) {
  QPixmap pixmap(sizePixels, sizePixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(2.5, 2.5, sizePixels - 5.0, sizePixels - 5.0));
  return pixmap;
}

// The symbols of the view's tool images.
enum class ToolSymbol { kHome, kGainUp, kGainDown, kCompress, kExpand };

// A horizontal arrow from x0 to x1 at height y, its head at x1.
void DrawArrow(QPainter& painter, double x0, double x1, double y, double head) {
  const double dir = x1 > x0 ? 1.0 : -1.0;
  const double base = x1 - dir * head;
  painter.drawRect(QRectF(std::min(x0, base), y - head * 0.25, std::abs(base - x0), head * 0.5));
  painter.drawPolygon(QPolygonF({QPointF(x1, y), QPointF(base, y - head * 0.7), QPointF(base, y + head * 0.7)}));
}

void DrawToolSymbol(QPainter& painter, ToolSymbol symbol, const QRectF& r) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  const double cx = r.center().x();
  const double cy = r.center().y();
  const double s = r.width();
  switch (symbol) {
    case ToolSymbol::kHome:
      painter.drawPolygon(QPolygonF({QPointF(r.left(), cy), QPointF(cx, r.top()), QPointF(r.right(), cy)}));
      painter.drawRect(QRectF(r.left() + s * 0.15, cy, s * 0.7, r.bottom() - cy));
      painter.setBrush(QColor(192, 192, 192));
      painter.drawRect(QRectF(cx - s * 0.1, cy + s * 0.2, s * 0.2, r.bottom() - cy - s * 0.2));
      break;
    case ToolSymbol::kGainUp:
      painter.drawPolygon(QPolygonF({r.bottomLeft(), QPointF(cx, r.top()), r.bottomRight()}));
      break;
    case ToolSymbol::kGainDown:
      painter.drawPolygon(QPolygonF({r.topLeft(), QPointF(cx, r.bottom()), r.topRight()}));
      break;
    case ToolSymbol::kCompress:
      DrawArrow(painter, r.left(), cx - 1.0, cy, s * 0.3);
      DrawArrow(painter, r.right(), cx + 1.0, cy, s * 0.3);
      break;
    case ToolSymbol::kExpand:
      DrawArrow(painter, cx - 1.0, r.left(), cy, s * 0.3);
      DrawArrow(painter, cx + 1.0, r.right(), cy, s * 0.3);
      break;
  }
}

// A tool image: the symbol on a raised grey square; pressed, the square is sunken and the symbol
// one pixel lower and further right.
QPixmap ToolImage(ToolSymbol symbol, bool pressed, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(QColor(192, 192, 192));
  QPainter painter(&pixmap);
  const QColor light(255, 255, 255);
  const QColor dark(128, 128, 128);
  const int last = size - 1;
  painter.setPen(pressed ? dark : light);
  painter.drawLine(0, 0, last, 0);
  painter.drawLine(0, 0, 0, last);
  painter.setPen(pressed ? light : dark);
  painter.drawLine(0, last, last, last);
  painter.drawLine(last, 0, last, last);
  const double inset = size * 0.25;
  const double shift = pressed ? 1.0 : 0.0;
  painter.setRenderHint(QPainter::Antialiasing);
  DrawToolSymbol(painter, symbol, QRectF(inset + shift, inset + shift, size - 2 * inset, size - 2 * inset));
  return pixmap;
}

// A frame around a control while it has the keyboard focus, for the controls whose own drawing
// shows none (the pictures, the tool images), so that a keyboard user sees where the keys go. It
// lies over the control without taking its mouse.
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* control) : QWidget(control) {
    setObjectName(control->objectName() + "FocusFrame");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The frame comes and goes with the keys, and with the window's activation, which takes the keys
    // with it without a focus event to the control.
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate: RepaintAround(); break;
      default: break;
    }
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    if (!parentWidget()->hasFocus()) return;
    // Around the part of the control the window shows: a picture may reach past its edge.
    const QRect shown = rect() & parentWidget()->visibleRegion().boundingRect();
    if (shown.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kWidth, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(shown).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
  }

  // Where a logical pixel is more than one on the screen (a scale of 1.25), the frame's outer edge
  // may fill a screen pixel that the control's own repaint, rounded, leaves out: the holder repaints
  // a pixel more all round as well, so that no piece of the edge stays when the frame goes.
  void RepaintAround() {
    update();
    QWidget* control = parentWidget();
    if (QWidget* holder = control->parentWidget()) holder->update(control->geometry().adjusted(-1, -1, 1, 1));
  }

 private:
  static constexpr int kWidth = 2;
};

// Enter (or the keypad's Enter) presses the image it is given to as the space bar does: one click
// per press, not one per repeat of a held key.
class PressedByEnter : public QObject {
 public:
  explicit PressedByEnter(QToolButton* image) : QObject(image), image_(image) { image->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    if (!key->isAutoRepeat()) image_->click();
    return true;
  }

 private:
  QToolButton* image_;
};

QToolButton* ImageControl(QWidget* parent, const char* name, const QPixmap& picture, const QString& tip) {
  auto* image = new QToolButton(parent);
  image->setObjectName(name);
  image->setAutoRaise(true);
  image->setFocusPolicy(Qt::NoFocus);
  image->setIcon(QIcon(picture));
  image->setIconSize(picture.size());
  image->setToolTip(tip);
  return image;
}

// A label's text shown at once, or kept in `waiting` while the window's paints are held (null when
// they are not), to be shown when they are let go.
template <class TextControl>
void ShowOrHold(TextControl& control, std::optional<std::string>* waiting, const std::string& text) {
  if (waiting != nullptr) {
    *waiting = text;
    return;
  }
  control.setText(QString::fromStdString(text));
}

}  // namespace

std::vector<std::string> StatusBar1Keys() { return KeysOf(kStatusBar1); }
std::vector<std::string> StatusBar2Keys() { return KeysOf(kStatusBar2); }

QvPilot::QvPilot(QWidget* parent) : QMainWindow(parent) {
  setObjectName("QvPilot");
  setWindowTitle(kCaption);
  // The menu bar first, alone: the desktop's check for a menu bar of its own may start a helper
  // process and wait for it. Then the font list is read beside the making of the menus and the
  // controls, until the end of this constructor.
  QMenuBar* bar = menuBar();
  const ui::FontListReadAhead fontList;
  menus_ = std::make_unique<ui::MenuTable>(*bar, QvPilotMenuTable());
  for (int i = 0; i < kBaudRateItems; ++i) {
    menus_->SetHandler(ui::MenuTable::ItemName("MnBaudRate", i),
                       [this, i] { MnBaudRate_Click(static_cast<std::int16_t>(i)); });
  }
  CreateControls();
  CreateTimers();
  resize(TwipsToPixels(kDesignWidthTwips), TwipsToPixels(kDesignHeightTwips));
  PlaceStatusBars();
  LayOutCommandRow();
  SetMainForm(this);
  viewforms::SetViewControls(&viewControls_);
  viewforms::ViewInput_Connect();
}

QvPilot::~QvPilot() {
  if (CurrentMainForm() == this) SetMainForm(nullptr);
  if (viewforms::CurrentViewControls() == &viewControls_) viewforms::SetViewControls(nullptr);
}

void QvPilot::CreateControls() {
  client_ = new QWidget(this);
  client_->setObjectName("QvPilotClient");
  setCentralWidget(client_);

  int left = 60;
  auto nextLeft = [&left](int width) {
    const int at = left;
    left += width + 45;
    return at;
  };

  cmdStart = new QPushButton("&Start", client_);
  cmdStart->setObjectName("cmdStart");
  PlaceTwips(cmdStart, nextLeft(975), kRowTop, 975, kRowHeight);
  cmdStop = new QPushButton("&Stop", client_);
  cmdStop->setObjectName("cmdStop");
  PlaceTwips(cmdStop, nextLeft(975), kRowTop, 975, kRowHeight);
  connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
  CmdClear = new QPushButton("Clea&r", client_);
  CmdClear->setObjectName("CmdClear");
  PlaceTwips(CmdClear, nextLeft(975), kRowTop, 975, kRowHeight);

  comboboxOverLay = new QComboBox(client_);
  comboboxOverLay->setObjectName("comboboxOverLay");
  comboboxOverLay->addItems({"A", "B", "A/B", "B/A"});
  PlaceTwips(comboboxOverLay, nextLeft(900), kRowTop, 900, kRowHeight);
  // A reader says what the box chooses, then the choice.
  ui::NameForReader(*comboboxOverLay, "Spectra shown");
  // Selecting an entry from code runs the click as the user's choice does; during the load the
  // window is not complete and the click must not redraw it.
  // Only the user's choice comes through this signal (also a choice of the entry already shown);
  // code that selects an entry runs the click itself.
  connect(comboboxOverLay, &QComboBox::activated, this, [this](int) {
    if (mFormLoaded) view::comboboxOverLay_Click();
  });

  // The tool images' released and pressed pictures; ZImg1(2) and ZImg1(3) stay empty.
  const int imageSize = TwipsToPixels(kRowHeight);
  // clang-format off
  const std::pair<int, ToolSymbol> kToolPictures[] = {{0, ToolSymbol::kHome},     {4, ToolSymbol::kGainUp},
                                                      {6, ToolSymbol::kGainDown}, {8, ToolSymbol::kCompress},
                                                      {10, ToolSymbol::kExpand}};
  // clang-format on
  for (const auto& [released, symbol] : kToolPictures) {
    ZImg1[static_cast<std::size_t>(released)] = ToolImage(symbol, false, imageSize);
    ZImg1[static_cast<std::size_t>(released + 1)] = ToolImage(symbol, true, imageSize);
  }
  Sp0Home = ImageControl(client_, "Sp0Home", ZImg1[0], "Full view");
  Sp2Up = ImageControl(client_, "Sp2Up", ZImg1[4], "Gain up");
  Sp3Down = ImageControl(client_, "Sp3Down", ZImg1[6], "Gain down");
  Sp4Cmp = ImageControl(client_, "Sp4Cmp", ZImg1[8], "Zoom out");
  Sp5Exp = ImageControl(client_, "Sp5Exp", ZImg1[10], "Zoom in");
  for (QToolButton* b : {Sp0Home, Sp2Up, Sp3Down, Sp4Cmp, Sp5Exp}) {
    PlaceTwips(b, nextLeft(kRowHeight), kRowTop, kRowHeight, kRowHeight);
    // Reached with Tab and pressed with the space bar; a click leaves the focus where it was (on
    // the spectrum, for its arrow keys). A reader names the image by what it does.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAccessibleName(b->toolTip());
    new FocusFrame(b);
  }

  // The two connection images share one place; one of them shows at a time. Each is a Tab stop that
  // the space bar or Enter presses as a click does. A reader names it by what a press does and the
  // state it finds; the tool tip, which carries the reason of a refused port, is its description.
  const int imageLeft = nextLeft(kRowHeight);
  imgNotConnected = ImageControl(client_, "imgNotConnected", ConnectionImage(Qt::red, TwipsToPixels(kRowHeight)),
                                 "Not connected: click to connect");
  imgNotConnected->setAccessibleName("Connect (not connected)");
  imgConnected = ImageControl(client_, "imgConnected", ConnectionImage(Qt::green, TwipsToPixels(kRowHeight)),
                              "Connected: click to disconnect");
  imgConnected->setAccessibleName("Disconnect (connected)");
  for (QToolButton* disc : {imgNotConnected, imgConnected}) {
    PlaceTwips(disc, imageLeft, kRowTop, kRowHeight, kRowHeight);
    disc->setFocusPolicy(Qt::TabFocus);
    new PressedByEnter(disc);
    new FocusFrame(disc);
  }

  LabWait = new QLabel("INST FILE #", client_);
  LabWait->setObjectName("LabWait");
  PlaceTwips(LabWait, nextLeft(1500), kRowTop, 1500, kRowHeight);
  TxtLab = new QLineEdit(client_);
  TxtLab->setObjectName("TxtLab");
  TxtLab->setAccessibleName("Sample name");
  PlaceTwips(TxtLab, nextLeft(2400), kRowTop, 2400, kRowHeight);
  DLab1 = new QLabel(client_);
  DLab1->setObjectName("DLab1");
  PlaceTwips(DLab1, nextLeft(3000), kRowTop, 3000, kRowHeight);

  ZPictool = new ui::PictureBox(client_);
  ZPictool->setObjectName("ZPictool");
  // Only the ground under the command row: its controls take the keys.
  ZPictool->setFocusPolicy(Qt::NoFocus);
  PlaceTwips(ZPictool, 0, kZPictoolTop, kDesignWidthTwips + kToolStripOverhangTwips, kStripHeight);
  // The strip under the command row: in the window's own colour, so that only the spectrum is white.
  const QColor face = palette().color(QPalette::Window);
  ZPictool->SetBackColor(Rgb(face.red(), face.green(), face.blue()));
  PicSpec = new ui::PictureBox(client_);
  PicSpec->setObjectName("PicSpec");
  // A reader says its name and, as its description, the view's keys it takes.
  PicSpec->setAccessibleName("Spectrum");
  PicSpec->setAccessibleDescription(
      "Left and Right move the cursor, Up and Down change the gain, Page Up and Page Down zoom in and out, "
      "Home shows the full view");
  PlaceTwips(PicSpec, 0, kPicSpecTop, kDesignWidthTwips, 4000);
  PicScale = new ui::PictureBox(client_);
  PicScale->setObjectName("PicScale");
  // The energy scale takes a drag of the mouse and no key: no Tab stop.
  PicScale->setFocusPolicy(Qt::NoFocus);
  PlaceTwips(PicScale, 0, kPicSpecTop + 4000, kDesignWidthTwips + kToolStripOverhangTwips, kStripHeight);
  // The strip's design font: the labels of the energy scale.
  PicScale->SetFontName("MS Sans Serif");
  PicScale->SetFontSize(8.25);
  PicScale->SetFontBold(true);

  // The cursor line lies on the spectrum picture; the view moves it and gives it its colour.
  CurLine = new ui::LineControl(PicSpec);
  CurLine->setObjectName("CurLine");
  const double cursorX = PixelsToTwips(kCursorLineLeftPixels);
  CurLine->SetX1(cursorX);
  CurLine->SetX2(cursorX);
  CurLine->SetY1(0);
  CurLine->SetY2(PixelsToTwips(PicSpec->height()));

  // The cursor tick on the scale strip and the peak-identification markers, hidden until used.
  ScaleLine = new ui::LineControl(PicScale);
  ScaleLine->setObjectName("ScaleLine");
  for (std::size_t i = 0; i < VrtLine.size(); ++i) {
    VrtLine[i] = new ui::LineControl(PicSpec);
    VrtLine[i]->setObjectName(QString("VrtLine(%1)").arg(i));
    VrtLine[i]->SetVisible(false);
  }
  // The peak-identification bar: a grey strip inside the spectrum picture, hidden until opened.
  PicPkId = new ui::PictureBox(PicSpec);
  PicPkId->setObjectName("PicPkId");
  PicPkId->SetBackColor(Rgb(192, 192, 192));
  // The bar's controls take the keys, not the bar.
  PicPkId->setFocusPolicy(Qt::NoFocus);
  PlaceTwips(PicPkId, 0, 0, kPicPkIdWidthTwips, kPicPkIdHeightTwips);
  PicPkId->hide();
  CreatePeakIdBar();

  viewControls_.mainWindow = this;
  viewControls_.client = client_;
  viewControls_.PicSpec = PicSpec;
  viewControls_.PicScale = PicScale;
  viewControls_.ZPictool = ZPictool;
  viewControls_.CurLine = CurLine;
  viewControls_.ScaleLine = ScaleLine;
  viewControls_.VrtLine = VrtLine;
  viewControls_.PicPkId = PicPkId;
  viewControls_.TxtPkId = TxtPkId;
  viewControls_.comboboxOverLay = comboboxOverLay;
  viewControls_.Sp0Home = Sp0Home;
  viewControls_.Sp2Up = Sp2Up;
  viewControls_.Sp3Down = Sp3Down;
  viewControls_.Sp4Cmp = Sp4Cmp;
  viewControls_.Sp5Exp = Sp5Exp;
  for (std::size_t i = 0; i < ZImg1.size(); ++i) viewControls_.ZImg1[i] = ZImg1[i].isNull() ? nullptr : &ZImg1[i];

  // Below the bar and the lists, above the picture.
  (new FocusFrame(PicSpec))->lower();

  // Only a canvas for the centred panel texts: never shown.
  picPanel = new ui::PictureBox(client_);
  picPanel->setObjectName("picPanel");
  picPanel->setFocusPolicy(Qt::NoFocus);
  picPanel->hide();

  statusbarMain1 = new ui::KeyedStatusBar("statusbarMain1", kStatusBar1, client_);
  PrepareStatusBar(*statusbarMain1);
  // A notice is a sentence or two: it takes the lines it needs rather than be cut at the window's edge.
  statusbarMain1->Panel(kNoticePanel)->setWordWrap(true);

  // Nothing is connected after the load: only the not-connected image shows.
  Connection_ShowState(false);
  cmdStop->setVisible(false);
  cmdStop->setEnabled(false);
}

void QvPilot::AddFocusFrame(QWidget* control) { new FocusFrame(control); }

void QvPilot::CreatePeakIdBar() {
  LabPkId = new QLabel("PeakID", PicPkId);
  LabPkId->setObjectName("LabPkId");
  PlaceTwips(LabPkId, 45, 90, 690, 240);
  // The separator between the bar's handles and its commands; the bar's scale is in twips.
  ZPkIDLine = new ui::LineControl(PicPkId);
  ZPkIDLine->setObjectName("ZPkIDLine");
  ZPkIDLine->SetX1(810);
  ZPkIDLine->SetY1(0);
  ZPkIDLine->SetX2(810);
  ZPkIDLine->SetY2(855);

  struct Button {
    const char* caption;
    const char* tip;
    int left, top, width, height;
  };
  // clang-format off
  static constexpr Button kButtons[] = {
      {"&Auto", nullptr, 900, 40, 690, 315},      {"&Add", nullptr, 900, 405, 690, 285},
      {"&Clear All", nullptr, 1650, 40, 960, 315}, {"&Del", nullptr, 1650, 405, 420, 285},
      {"Z-", nullptr, 3000, 405, 390, 285},        {"Z+", nullptr, 3450, 405, 405, 285},
      {"&R", "Remove Tool Bar", 90, 405, 285, 285}, {"&M", "Move Tool Bar", 450, 405, 285, 285},
  };
  // clang-format on
  for (std::size_t i = 0; i < CmdPkID.size(); ++i) {
    const Button& b = kButtons[i];
    CmdPkID[i] = new QPushButton(b.caption, PicPkId);
    CmdPkID[i]->setObjectName(QString("CmdPkID(%1)").arg(i));
    if (b.tip != nullptr) CmdPkID[i]->setToolTip(b.tip);
    PlaceTwips(CmdPkID[i], b.left, b.top, b.width, b.height);
  }
  // "&Del" waits for a line chosen from the list.
  CmdPkID[3]->setEnabled(false);
  CmdPTbl = new QPushButton("&Elem", PicPkId);
  CmdPTbl->setObjectName("CmdPTbl");
  PlaceTwips(CmdPTbl, 2670, 40, 600, 315);
  TxtPkId = new QLineEdit(PicPkId);
  TxtPkId->setObjectName("TxtPkId");
  PlaceTwips(TxtPkId, 3330, 45, 555, 285);
  TxtPkId->setAccessibleName("Element symbol");
  ZLabPkID = new QLabel("Elem List:", PicPkId);
  ZLabPkID->setObjectName("ZLabPkID");
  PlaceTwips(ZLabPkID, 3945, 105, 960, 240);
  CmbEmList = new QComboBox(PicPkId);
  CmbEmList->setObjectName("CmbEmList");
  PlaceTwips(CmbEmList, 4950, 45, 1140, 315);
  ZLabPkID->setBuddy(CmbEmList);
  for (QWidget* control : PicPkId->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    ui::KeepLineHeight(*control);
  }
}

void QvPilot::CreateTimers() {
  SyncTimer = new ui::VbTimer("SyncTimer", kSyncTimerMs, false, this);
  SyncTimer->SetHandler([this] { SyncTimer_Timer(); });
  CpsTime1 = new ui::VbTimer("CpsTime1", kCpsTime1Ms, true, this);
  CpsTime1->SetHandler([this] { CpsTime1_Timer(); });
  timerOpenPort = new ui::VbTimer("timerOpenPort", kTimerOpenPortMs, false, this);
  timerOpenPort->SetHandler([this] { timerOpenPort_Timer(); });
  // Kept with its design values; nothing enables it.
  timerTubeScript = new ui::VbTimer("timerTubeScript", kTimerTubeScriptMs, false, this);
}

// --- status bars -----------------------------------------------------------------------------

void QvPilot::PrepareStatusBar(ui::KeyedStatusBar& bar) {
  // A panel shows once it is given a text, as a panel given an empty text hides.
  for (const std::string& key : bar.Keys()) bar.SetPanelVisible(key, false);
  // The bar's panels are alike: one of them measures for all.
  if (!bar.Keys().empty()) {
    PanelTextWidths widths(*bar.Panel(bar.Keys().front()));
    for (const auto& [key, text] : kLongestPanelTexts) {
      if (!bar.HasPanel(key)) continue;
      const int needed = static_cast<int>(std::ceil(PixelsToTwips(widths(text))));
      bar.SetPanelWidth(key, needed);
    }
  }
  // A panel that gives up or takes rows changes the room of the spectrum above the bars.
  connect(
      &bar, &ui::KeyedStatusBar::heightNeededChanged, this, [this] { Form_Paint(); }, Qt::QueuedConnection);
}

ui::KeyedStatusBar& QvPilot::StatusBarMain2() {
  if (statusbarMain2_ == nullptr) {
    // The second bar belongs to the experimental evaluation: it shows once that is unlocked.
    statusbarMain2_ = new ui::KeyedStatusBar("statusbarMain2", kStatusBar2, client_);
    statusbarMain2_->hide();
    PrepareStatusBar(*statusbarMain2_);
    PlaceStatusBars();
  }
  return *statusbarMain2_;
}

namespace {

// The panel's entry replaced, or a new one at the end.
template <typename PanelSet>
void KeepPanelSet(std::vector<PanelSet>& kept, PanelSet set) {
  const auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.key == set.key; });
  if (same != kept.end()) {
    *same = std::move(set);
  } else {
    kept.push_back(std::move(set));
  }
}

bool IsStatusBar2Key(const std::string& key) {
  return std::any_of(kStatusBar2.begin(), kStatusBar2.end(), [&](const auto& p) { return p.key == key; });
}

}  // namespace

void QvPilot::UpdateStatusBar1_Set(const std::string& strIndex, const std::string& strString) {
  // A drag on the spectrum shows its own readings in this bar; the refresh must not overwrite them.
  // The notice is none of them, and must not be lost.
  if (gSpecMouseDown && strIndex != kNoticePanel) return;
  // A key the bar does not have is refused at once, held or not.
  if (held_ && statusbarMain1->HasPanel(strIndex)) {
    KeepPanelSet(held_->bar1, PanelSet{.key = strIndex, .text = strString, .acquiring = gAcquiring});
    return;
  }
  ShowStatusBar1(strIndex, strString, gAcquiring);
}

void QvPilot::ShowStatusBar1(const std::string& key, const std::string& text, bool acquiring) {
  statusbarMain1->SetPanelVisible(key, !text.empty());
  if (key == "RunSec") {
    if (acquiring) {
      PanelText(*statusbarMain1, key, text);
      return;
    }
    statusbarMain1->SetPanelPicture(key, QImage());
  }
  statusbarMain1->SetPanelText(key, text);
}

void QvPilot::UpdateStatusBar2_Set(const std::string& strIndex, const std::string& strString) {
  if (held_ && IsStatusBar2Key(strIndex)) {
    KeepPanelSet(held_->bar2, PanelSet{.key = strIndex, .text = strString});
    return;
  }
  ShowStatusBar2(strIndex, strString);
}

void QvPilot::ShowStatusBar2(const std::string& key, const std::string& text) {
  ui::KeyedStatusBar& bar = StatusBarMain2();
  bar.SetPanelText(key, text);
  bar.SetPanelVisible(key, !text.empty());
}

void QvPilot::PanelText(ui::KeyedStatusBar& xStatusBar, const std::string& strPanel, const std::string& strText) {
  xStatusBar.SetPanelText(strPanel, "");
  // As tall as a line of the bar's text: a picture as tall as the bar would make the bar taller at
  // every update.
  const QSize size(TwipsToPixels(xStatusBar.PanelWidth(strPanel)), QFontMetrics(xStatusBar.font()).height());
  picPanel->resize(size);
  const QPalette palette = xStatusBar.palette();
  const QImage image = ui::CenteredTextImage(QString::fromStdString(strText), size, xStatusBar.font(),
                                             palette.color(QPalette::WindowText), palette.color(QPalette::Window));
  picPanel->SetPicture(image);
  xStatusBar.SetPanelPicture(strPanel, image);
}

void QvPilot::PlaceStatusBars() {
  // A hidden window has not laid out its client area yet.
  if (layout() != nullptr) layout()->activate();
  int bottom = client_->height();
  const int width = client_->width();
  for (ui::KeyedStatusBar* bar : {statusbarMain2_, statusbarMain1}) {
    if (bar == nullptr) continue;
    const int height = bar->heightForWidth(width);
    bar->setGeometry(0, bottom - height, width, height);
    if (!bar->isHidden()) bottom -= height;
  }
}

// --- menus -----------------------------------------------------------------------------------

void QvPilot::SetMenuChecked(const std::string& item, bool checked) { menus_->SetChecked(item, checked); }
void QvPilot::SetMenuCaption(const std::string& item, const std::string& caption) { menus_->SetCaption(item, caption); }
void QvPilot::SetMenuVisible(const std::string& item, bool visible) { menus_->SetVisible(item, visible); }
void QvPilot::SetMenuEnabled(const std::string& item, bool enabled) { menus_->SetEnabled(item, enabled); }

void QvPilot::UpdateMenuBar_SortConc(std::int32_t enumState) {
  gSortMenuOn = false;
  if (enumState == -1) {
    // While a file is read, and after a failed read, neither menu offers anything.
    for (const char* item : {"MSort", "M1Conc"}) {
      menus_->SetCaption(item, "    ");
      menus_->SetEnabled(item, false);
    }
    return;
  }
  // The disabled menu names the loaded file. The extension goes first, then the folder: a name
  // without extension in a folder with a dot ("/my.dir/name") is named by that folder ("my").
  std::string base = gFileName;
  if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  if (const auto slash = base.rfind('/'); slash != std::string::npos) base.erase(0, slash + 1);
  gBaseName = base;
  if (enumState == 2 || enumState == 1) {
    menus_->SetCaption("MSort", enumState == 2 ? "Match" : "Sort");
    menus_->SetEnabled("MSort", true);
    menus_->SetCaption("M1Conc", gBaseName);
    menus_->SetEnabled("M1Conc", false);
    gSortMenuOn = enumState == 2;
  } else {
    menus_->SetCaption("MSort", gBaseName);
    menus_->SetEnabled("MSort", false);
    menus_->SetCaption("M1Conc", "Conc");
    menus_->SetEnabled("M1Conc", true);
  }
}

void QvPilot::MnBaudRate_Click(std::int16_t index) {
  if (index < 0 || index >= kBaudRateItems) {
    throw std::out_of_range("Control array element MnBaudRate(" + std::to_string(index) + ") doesn't exist");
  }
  // Every other item loses its mark, so exactly one carries it even when gBaudIndex was bad.
  for (int i = 0; i < kBaudRateItems; ++i) menus_->SetChecked(ui::MenuTable::ItemName("MnBaudRate", i), i == index);
  gBaudIndex = index;
}

void QvPilot::UpdateFPProcessSpectrum_MenuItems() {
  const int last = std::min<int>(gNumProcOptions, kProcessItems - 1);
  const auto flags = static_cast<std::uint16_t>(gProcFlags);
  for (int i = 0; i <= last; ++i) {
    menus_->SetChecked(ui::MenuTable::ItemName("MnFPProcess", i), (flags & (1u << i)) != 0);
  }
}

// --- state switches --------------------------------------------------------------------------

void QvPilot::Menus_EnableAcquisition(bool b) {
  menus_->SetEnabled("mnuLiveSettings", b && gConnected);
  menus_->SetEnabled("mnuZELTube", b && gConnected);
  menus_->SetEnabled("MsTimed", b);
  menus_->SetEnabled("MsSeq", b);
}

void QvPilot::Connection_ShowState(bool b) {
  QToolButton* shown = b ? imgConnected : imgNotConnected;
  QToolButton* hidden = b ? imgNotConnected : imgConnected;
  // The keys stay in the disc's place: the disc that shows takes them from the one that hides.
  const bool keys = hidden->hasFocus();
  shown->setEnabled(true);
  shown->setVisible(true);
  if (keys) shown->setFocus(Qt::OtherFocusReason);
  hidden->setEnabled(false);
  hidden->setVisible(false);
  cmdStart->setVisible(b);
  StartButton_Refresh();
}

void QvPilot::StartButton_Refresh() {
  // Start is offered only where it shows, once no connect or other link exchange is under way, and not
  // while an armed sequence finds the trigger held for good (the notice says what to do).
  cmdStart->setEnabled(!cmdStart->isHidden() && acq::Start_Offered());
}

void QvPilot::Buttons_SetIdle(bool b) {
  cmdStop->setVisible(!b);
  cmdStop->setEnabled(!b);
  cmdStart->setVisible(b);
  StartButton_Refresh();
  menus_->SetEnabled("mnuZELTube", b && gConnected);
  menus_->SetEnabled("MsTimed", b);
  menus_->SetEnabled("MsSeq", b);
}

// --- the measurement's window ----------------------------------------------------------------

void QvPilot::SetFormEnabled(bool enabled) {
  // A disabled window drops the keys. Enabled again, it gives them back to the control that had
  // them, or to the disc shown in its place, so that a press of the disc or of the spectrum's keys
  // goes on where it was.
  if (!enabled && isEnabled()) keysBeforeDisabled_ = focusWidget();
  setEnabled(enabled);
  if (!enabled) return;
  QWidget* keys = std::exchange(keysBeforeDisabled_, nullptr);
  if (keys == imgNotConnected || keys == imgConnected) keys = imgConnected->isHidden() ? imgNotConnected : imgConnected;
  if (keys != nullptr && focusWidget() == nullptr && keys->isVisibleTo(this) && keys->isEnabled()) {
    keys->setFocus(Qt::OtherFocusReason);
  }
}
bool QvPilot::FormEnabled() const { return isEnabled(); }
void QvPilot::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
std::string QvPilot::Caption() const { return windowTitle().toStdString(); }

ui::VbTimer& QvPilot::TimerNamed(const std::string& timer) const {
  if (timer == "SyncTimer") return *SyncTimer;
  if (timer == "CpsTime1") return *CpsTime1;
  if (timer == "timerOpenPort") return *timerOpenPort;
  throw std::out_of_range("QvPilot has no timer " + timer);
}

void QvPilot::SetTimerInterval(const std::string& timer, int ms) { TimerNamed(timer).SetInterval(ms); }
int QvPilot::TimerInterval(const std::string& timer) const { return TimerNamed(timer).Interval(); }
void QvPilot::SetTimerEnabled(const std::string& timer, bool enabled) { TimerNamed(timer).SetEnabled(enabled); }
bool QvPilot::TimerEnabled(const std::string& timer) const { return TimerNamed(timer).Enabled(); }

QWidget& QvPilot::ControlNamed(const std::string& control) const {
  if (control == "cmdStart") return *cmdStart;
  if (control == "cmdStop") return *cmdStop;
  if (control == "CmdClear") return *CmdClear;
  if (control == "imgNotConnected") return *imgNotConnected;
  if (control == "imgConnected") return *imgConnected;
  throw std::out_of_range("QvPilot has no control " + control);
}

bool QvPilot::ControlVisible(const std::string& control) const { return !ControlNamed(control).isHidden(); }
bool QvPilot::ControlEnabled(const std::string& control) const { return ControlNamed(control).isEnabledTo(this); }
void QvPilot::SetControlEnabled(const std::string& control, bool enabled) { ControlNamed(control).setEnabled(enabled); }
void QvPilot::SetToolTip(const std::string& control, const std::string& text) {
  ControlNamed(control).setToolTip(QString::fromStdString(text));
}
std::string QvPilot::ToolTip(const std::string& control) const { return ControlNamed(control).toolTip().toStdString(); }

// --- layout ----------------------------------------------------------------------------------

void QvPilot::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The status bars keep to the bottom edge whatever the resize handler skips.
  PlaceStatusBars();
  if (!enforcingMinimum_) Form_Resize();
}

void QvPilot::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A window restored from the task bar keeps its size, so no resize event comes; the view is reset
  // and laid out all the same.
  if (event->type() == QEvent::WindowStateChange && !isMinimized() &&
      (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) != 0) {
    Form_Resize();
  }
}

void QvPilot::Form_Resize() {
  if (gConvertBusy) return;
  if (isMinimized()) return;
  const QSize minimum = MinimumWindowSize();
  const int minWidth = minimum.width();
  const int minHeight = minimum.height();
  if (width() < minWidth || height() < minHeight) {
    // The resize below comes back through resizeEvent; this call finishes the work once.
    enforcingMinimum_ = true;
    resize(std::max(width(), minWidth), std::max(height(), minHeight));
    enforcingMinimum_ = false;
  }
  // The full-width zoom depends on the picture's width: the spectrum area takes its new size and
  // is measured before the view is reset, so the redraw shows the whole range at the new width.
  LayOutSpectrumArea();
  viewforms::PicSpec_Measure();
  view::View_FullWidth();
  Form_Paint();
}

void QvPilot::Form_Paint() {
  if (!gConvertBusy) {
    if (isMinimized()) return;
    LayOutSpectrumArea();
  }
  if (drawingHeld_) {
    drawingDue_ = true;
    return;
  }
  drawingDue_ = false;
  if (!gSpecMouseDown) ReDrawSpct();
}

void QvPilot::HoldSpectrumDrawing(bool held) {
  drawingHeld_ = held;
  if (!held && drawingDue_ && isVisible()) Form_Paint();
}

void QvPilot::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The resize that comes with the first show draws what the load left; a window shown at the size
  // it already had gets no resize.
  if (drawingDue_ && !drawingHeld_) Form_Paint();
}

void QvPilot::LayOutCommandRow() {
  const int margin = TwipsToPixels(kRowTop);
  const int gap = TwipsToPixels(kRowGap);
  const int rowHeight = std::max({TwipsToPixels(kRowHeight), cmdStart->sizeHint().height(),
                                  comboboxOverLay->sizeHint().height(), TxtLab->sizeHint().height()});
  int left = margin;
  const auto place = [&](QWidget* w, int width) {
    w->setGeometry(left, margin, width, rowHeight);
    left += width + gap;
  };
  const auto atLeast = [](QWidget* w, int designTwips) {
    return std::max(TwipsToPixels(designTwips), w->sizeHint().width());
  };
  // Start and Stop never show together: they share one place, and the row keeps no gap for the
  // one hidden.
  const int startWidth = std::max(atLeast(cmdStart, kButtonWidth), atLeast(cmdStop, kButtonWidth));
  cmdStop->setGeometry(left, margin, startWidth, rowHeight);
  place(cmdStart, startWidth);
  place(CmdClear, atLeast(CmdClear, kButtonWidth));
  place(comboboxOverLay, atLeast(comboboxOverLay, kOverlayWidth));
  // The images keep their square, centred in the row.
  const int image = TwipsToPixels(kRowHeight);
  const int imageTop = margin + (rowHeight - image) / 2;
  for (QToolButton* b : {Sp0Home, Sp2Up, Sp3Down, Sp4Cmp, Sp5Exp}) {
    b->setGeometry(left, imageTop, image, image);
    left += image + gap;
  }
  imgNotConnected->setGeometry(left, imageTop, image, image);
  imgConnected->setGeometry(left, imageTop, image, image);
  left += image + gap;
  const QFontMetrics labelMetrics(LabWait->font());
  const int nameWidth = std::max(labelMetrics.horizontalAdvance(QStringLiteral("INST FILE #")),
                                 labelMetrics.horizontalAdvance(QString::fromLatin1(kLongestInstName))) +
                        2 * gap;
  place(LabWait, std::max(TwipsToPixels(kLabWaitWidth), nameWidth));
  place(TxtLab, TwipsToPixels(kTxtLabWidth));

  // The tube label takes the rest of the row; where its longest text would not fit there it has a
  // row of its own below the buttons, so that it is never cut at the window's edge.
  const int clientWidth = client_->width();
  const int tubeWidth = TubeLabelWidthNeeded();
  int stripBottom = margin + rowHeight + margin;
  if (left + tubeWidth + margin <= clientWidth) {
    DLab1->setGeometry(left, margin, clientWidth - left - margin, rowHeight);
  } else {
    const int labelHeight = std::max(DLab1->sizeHint().height(), QFontMetrics(DLab1->font()).height());
    DLab1->setGeometry(margin, margin + rowHeight + gap, std::max(0, clientWidth - 2 * margin), labelHeight);
    stripBottom = DLab1->geometry().bottom() + 1 + margin;
  }
  // The tool strip lies under the row; the spectrum begins right below it.
  ZPictool->setGeometry(0, 0, ZPictool->width(), stripBottom);
  ZPictool->lower();
  if (PicSpec->y() != stripBottom) PicSpec->move(PicSpec->x(), stripBottom);
}

int QvPilot::TubeLabelWidthNeeded() const {
  return QFontMetrics(DLab1->font()).horizontalAdvance(QString::fromUtf8(kLongestTubeLabel)) +
         2 * TwipsToPixels(kRowGap);
}

QSize QvPilot::MinimumWindowSize() const {
  const int margin = TwipsToPixels(kRowTop);
  // Every command of the row and the tube label on its own row; the status bars take more rows.
  const int width = std::max(
      {TwipsToPixels(kMinWidthTwips), TxtLab->geometry().right() + 1 + margin, TubeLabelWidthNeeded() + 2 * margin});
  int bars = statusbarMain1->heightForWidth(width);
  if (StatusBar2Visible()) bars += statusbarMain2_->heightForWidth(width);
  const int frame = height() - client_->height();  // the menu bar
  const int strip = cmdStart->geometry().bottom() + 1 + TwipsToPixels(kRowGap) + DLab1->sizeHint().height() + margin;
  const int least = std::max(TwipsToPixels(kMinHeightTwips),
                             frame + strip + TwipsToPixels(kMinSpectrumHeightTwips) + PicScale->height() + bars);
  return {width, least};
}

QSize QvPilot::FirstWindowSize(int widthTwips, int heightTwips) const {
  // The design rectangle in the stand-in font's proportions, then at least as wide as the command
  // row with the longest tube label and status bar 1 with its shown panels in one row.
  // The installed stand-in of the design font measures wider: the default rectangle grows by the
  // forms' own ratio, so that its design proportions hold.
  const double ratio = ui::FormScale();
  const int bar1 = statusbarMain1->OneRowWidth();
  const int row =
      TxtLab->geometry().right() + 1 + TwipsToPixels(kRowGap) + TubeLabelWidthNeeded() + TwipsToPixels(kRowTop);
  const int width = std::max({TwipsToPixels(widthTwips * ratio), bar1, row, MinimumWindowSize().width()});
  const int height = std::max({TwipsToPixels(heightTwips * ratio), width * heightTwips / std::max(1, widthTwips),
                               MinimumWindowSize().height()});
  return {width, height};
}

void QvPilot::LayOutSpectrumArea() {
  PlaceStatusBars();
  LayOutCommandRow();
  const double y = TopTwips(statusbarMain1) - HeightTwips(PicScale);
  PicScale->move(PicScale->x(), TwipsToPixels(y));
  PicSpec->resize(PicSpec->width(), std::max(0, TwipsToPixels(y - TopTwips(PicSpec))));
  const double w = PixelsToTwips(width()) - LeftTwips(PicSpec);
  PicSpec->resize(std::max(0, TwipsToPixels(w)), PicSpec->height());
  const int stripWidth = std::max(0, TwipsToPixels(w + kToolStripOverhangTwips));
  ZPictool->resize(stripWidth, ZPictool->height());
  PicScale->resize(stripWidth, PicScale->height());
  PlaceEvaluationLists();
}

void QvPilot::EdsSpect() {
  viewforms::EdsSpect();
  PicSpec->update();
  PicScale->update();
}

void QvPilot::ReDrawSpct() {
  viewforms::ReDrawSpct();
  PicSpec->update();
  PicScale->update();
}

void QvPilot::Spectrum_DrawGrid() {
  viewforms::Spectrum_DrawGrid();
  PicSpec->update();
  PicScale->update();
}

void QvPilot::Refresh() { Form_Paint(); }

void QvPilot::SetPaintsHeld(bool held) {
  if (updatesEnabled() == !held) return;
  setUpdatesEnabled(!held);
  if (held) {
    // What reaches the window system or lays out text even without a paint waits as well: every
    // pointer change is a request flushed to the display at once, and a run that loads file after
    // file sets the hourglass and takes it away again, and names the spectrum, for every file.
    const std::int16_t pointer = MousePointer();
    held_.emplace();
    held_->pointer = pointer;
    return;
  }
  // Let go, the window shows all that changed while it was held at once, not at some later update.
  const std::optional<Held> waiting = std::exchange(held_, std::nullopt);
  if (waiting) {
    if (waiting->labText) SetLabText(*waiting->labText);
    if (waiting->tubeLabel) SetTubeLabel(*waiting->tubeLabel);
    if (waiting->instName) SetInstNameLabel(*waiting->instName);
    for (const PanelSet& set : waiting->bar1) ShowStatusBar1(set.key, set.text, set.acquiring);
    for (const PanelSet& set : waiting->bar2) ShowStatusBar2(set.key, set.text);
    if (waiting->pointer != MousePointer()) SetMousePointer(waiting->pointer);
  }
  repaint();
}

void QvPilot::Sp2Up_Click() { viewforms::Sp2Up_Click(); }
void QvPilot::Sp3Down_Click() { viewforms::Sp3Down_Click(); }
void QvPilot::PicSpec_SetFocus() { PicSpec->setFocus(); }
bool QvPilot::MenuEnabled(const std::string& item) const { return menus_->Enabled(item); }
bool QvPilot::MenuChecked(const std::string& item) const { return menus_->Checked(item); }
bool QvPilot::MenuVisible(const std::string& item) const { return menus_->Visible(item); }

SpectrumPicture* QvPilot::SpecPicture() {
  if (!specPicture_) specPicture_ = std::make_unique<viewforms::PictureBoxPicture>(*PicSpec);
  return specPicture_.get();
}

// --- small accessors -------------------------------------------------------------------------

void QvPilot::ResizeMem(std::vector<std::int32_t>& lMem) { ::q5::core::ResizeMem(lMem); }

void QvPilot::SetSpectrumFont(const DisplayFont& font) {
  PicSpec->SetFontName(font.Name);
  PicSpec->SetFontSize(font.Size);
  PicSpec->SetFontBold(font.Bold != 0);
}

void QvPilot::SetCursorLineColor(std::int32_t rgb) { CurLine->SetBorderColor(rgb); }

void QvPilot::SetLabText(const std::string& text) { ShowOrHold(*TxtLab, held_ ? &held_->labText : nullptr, text); }
void QvPilot::SetTubeLabel(const std::string& text) { ShowOrHold(*DLab1, held_ ? &held_->tubeLabel : nullptr, text); }
void QvPilot::SetInstNameLabel(const std::string& text) {
  ShowOrHold(*LabWait, held_ ? &held_->instName : nullptr, text);
}

void QvPilot::EmListClear() { CmbEmList->clear(); }
void QvPilot::EmListAddItem(const std::string& text) { CmbEmList->addItem(QString::fromStdString(text)); }
std::int16_t QvPilot::OverlayListIndex() const { return static_cast<std::int16_t>(comboboxOverLay->currentIndex()); }
// The selector reports only the user's choice (activated), so this runs no click.
void QvPilot::SetOverlayListIndex(std::int16_t index) { comboboxOverLay->setCurrentIndex(index); }
bool QvPilot::CmdStopVisible() const { return !cmdStop->isHidden(); }
bool QvPilot::CmdStopEnabled() const { return cmdStop->isEnabledTo(this); }
bool QvPilot::StatusBar2Visible() const { return statusbarMain2_ != nullptr && !statusbarMain2_->isHidden(); }

void QvPilot::SetStatusBar2Visible(bool visible) {
  if (!visible && statusbarMain2_ == nullptr) return;
  StatusBarMain2().setVisible(visible);
  PlaceStatusBars();
}

void QvPilot::SetMousePointer(std::int16_t pointer) {
  const bool known = ui::IsPointerNumber(pointer);
  if (known && held_) {
    held_->pointer = pointer;
    return;
  }
  if (!known || !ui::CurrentScreenPointer().SetMousePointer(pointer)) {
    throw std::invalid_argument("Invalid property value: MousePointer = " + std::to_string(pointer));
  }
}

std::int16_t QvPilot::MousePointer() const {
  if (held_) return held_->pointer;
  return static_cast<std::int16_t>(ui::CurrentScreenPointer().MousePointer());
}

// --- peak identification ---------------------------------------------------------------------

void QvPilot::SetMarkerLine(int index, double x1, double y1, double x2, double y2) {
  if (index < 0 || index >= static_cast<int>(VrtLine.size())) return;
  ui::LineControl& line = *VrtLine[static_cast<std::size_t>(index)];
  line.SetX1(x1);
  line.SetY1(y1);
  line.SetX2(x2);
  line.SetY2(y2);
}

void QvPilot::SetMarkerLineColor(int index, std::int32_t rgb) {
  if (index >= 0 && index < static_cast<int>(VrtLine.size()))
    VrtLine[static_cast<std::size_t>(index)]->SetBorderColor(rgb);
}

void QvPilot::SetMarkerLineVisible(int index, bool visible) {
  if (index >= 0 && index < static_cast<int>(VrtLine.size()))
    VrtLine[static_cast<std::size_t>(index)]->SetVisible(visible);
}

std::string QvPilot::PkIdText() const { return TxtPkId->text().toStdString(); }
void QvPilot::SetPkIdText(const std::string& text) { TxtPkId->setText(QString::fromStdString(text)); }
void QvPilot::SetDelEnabled(bool enabled) { CmdPkID[3]->setEnabled(enabled); }
bool QvPilot::DelEnabled() const { return CmdPkID[3]->isEnabled(); }
void QvPilot::SetElemEnabled(bool enabled) { CmdPTbl->setEnabled(enabled); }
bool QvPilot::ElemEnabled() const { return CmdPTbl->isEnabled(); }
std::int32_t QvPilot::EmListCount() const { return CmbEmList->count(); }
std::string QvPilot::EmListItem(std::int32_t index) const { return CmbEmList->itemText(index).toStdString(); }
std::int32_t QvPilot::EmListIndex() const { return CmbEmList->currentIndex(); }

void QvPilot::EmListSelect(std::int32_t index) {
  if (index >= 0 && index < CmbEmList->count()) CmbEmList->setCurrentIndex(index);
}

void QvPilot::EmListRemoveItem(std::int32_t index) {
  if (index >= 0 && index < CmbEmList->count()) CmbEmList->removeItem(index);
}

bool QvPilot::PkIdBarVisible() const { return !PicPkId->isHidden(); }

void QvPilot::SetPkIdBarVisible(bool visible) {
  PicPkId->setVisible(visible);
  if (visible) PicPkId->raise();
}

void QvPilot::SetSpecMousePointer(std::int16_t pointer) {
  if (!PicSpec->SetMousePointer(pointer)) {
    throw std::invalid_argument("Invalid property value: MousePointer = " + std::to_string(pointer));
  }
}

std::int16_t QvPilot::SpecMousePointer() const { return PicSpec->MousePointer(); }

void QvPilot::UpdateElementName_AtomicNumber(const std::string& name) {
  viewforms::UpdateElementName_AtomicNumber(name);
}

bool QvPilot::PeriodicTableVisible() const { return viewforms::EdPTbl_Visible(); }
void QvPilot::PeriodicTableShow() { viewforms::EdPTbl_Show(); }
void QvPilot::PeriodicTableHide() { viewforms::EdPTbl_Hide(); }

void QvPilot::UnloadWindow(const std::string& name) {
  for (ui::FormSlotBase* slot : ui::FormRegistry::Instance().Loaded()) {
    if (slot->Name() == name) {
      slot->Unload();
      return;
    }
  }
}

void QvPilot::PrinterSetup() {
  // A cancelled or failed set-up changes nothing; the document ends either way, as after a print.
  ui::PrintService printer;
  printer.ShowSetup();
  printer.EndDoc();
}

// --- timers and unload -----------------------------------------------------------------------

// Each hook runs as a copy: a hook may replace or clear itself while it runs.
void QvPilot::SyncTimer_Timer() {
  if (const auto hook = syncTimerHook) hook();
}

void QvPilot::CpsTime1_Timer() {
  if (const auto hook = cpsTime1Hook) hook();
}

void QvPilot::timerOpenPort_Timer() {
  if (const auto hook = timerOpenPortHook) hook();
}

void QvPilot::cmdStop_Click() {
  if (const auto hook = cmdStopHook) hook();
}

void QvPilot::closeEvent(QCloseEvent* event) {
  bool cancel = false;
  if (const auto hook = unloadHook) hook(cancel);
  if (cancel) {
    event->ignore();
  } else {
    event->accept();
  }
}

}  // namespace q5::app
