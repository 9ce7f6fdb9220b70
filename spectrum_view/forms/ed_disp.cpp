/*
 * Builds and runs the modal display-options dialog. The constructor places every control from
 * design twips converted to pixels and wires each click to a handler that receives the control's
 * index. Form_Load fills the controls and the working copies (grid option, colour slot, colours)
 * from view::DisplayOptions_Load. The option and button handlers then change only those copies and
 * the text boxes, and only OK passes them to view::DisplayOptions_Apply. OK, Cancel, Esc and the
 * close button all end in Unload. EdDisp_ShowModal stores the program name in a static before the
 * form slot creates the dialog, because the slot's factory reads the name from there.
 */
#include "spectrum_view/forms/ed_disp.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

#include "platform/ui/control_table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/twips.h"
#include "spectrum_view/forms/view_controls.h"

namespace q5::viewforms {

namespace {

using ui::FormTwipsToPixels;

// A window caption shows its "&" as it stands; it marks no access key.
constexpr char kCaption[] = "Display & Color";

// A design rectangle in twips: left and top from the parent's corner, then width and height.
struct Rect {
  int left, top, width, height;
};

// Each of the four values is converted on its own, and KeepLineHeight then runs on the placed
// widget.
void PlaceTwips(QWidget* w, const Rect& r) {
  w->setGeometry(FormTwipsToPixels(r.left), FormTwipsToPixels(r.top), FormTwipsToPixels(r.width),
                 FormTwipsToPixels(r.height));
  ui::KeepLineHeight(*w);
}

// The colour slots by the captions of their options, and the tops of their rows in ZFrame2.
// clang-format off
constexpr std::array<const char*, core::kDisplayItems> kSlotCaptions = {
    "Spectrum",     "BackGround",  "Cursor && Line", "Element Name", "2nd Spectrum",
    "Peak Fitting", "Peak ID Line", "Loca Cursor",   "Marker && Num"};
// clang-format on
constexpr std::array<int, core::kDisplayItems> kRowTops = {315, 615, 930, 1260, 1575, 1875, 2205, 2520, 2850};
// A colour row puts its option at left 180, 1590 wide, and its swatch at left 1845, 735 wide, both
// 240 high at the row's top; row 3 (Element Name), for example, spans 1260 to 1500 twips.
constexpr int kOptcolrLeft = 180, kOptcolrWidth = 1590;
constexpr int kScolorLeft = 1845, kScolorWidth = 735;
constexpr int kRowHeight = 240;

// A caption with its twip rectangle; the array index becomes the control's index in Gridopt or
// CmdDisp and so the index its click handler receives.
struct ControlDesign {
  const char* caption;
  Rect rect;
};
constexpr std::array<ControlDesign, view::kGridOptions> kGridDesigns = {{
    {"None", {180, 315, 735, 195}},
    {"Hori", {1305, 360, 735, 195}},
    {"Vert", {165, 630, 735, 195}},
    {"Both", {1305, 615, 735, 195}},
}};

// The order must match kFont 0, kCancel 1, kOk 2 and kColor 3, because CmdDisp_Click switches on
// this index.
constexpr std::array<ControlDesign, 4> kButtons = {{
    {"&Font", {1800, 2400, 735, 375}},
    {"&Cancel", {120, 2880, 855, 375}},
    {"&OK", {1080, 2880, 615, 375}},
    {"C&olor", {1800, 2880, 735, 375}},
}};

// The font headings stand at their lefts above the boxes; a box's height is the form's text-box
// height.
constexpr int kFontHeadingTop = 120;
constexpr int kFontBoxTop = 1320;
constexpr int kTextBoxHeight = 288;

// The program name the next load of the dialog is made with.
std::string& ProgramNameForLoad() {
  // A function-local static, so the name exists before the first dialog is made and outlives each
  // unload; EdDisp_ShowModal writes it and the slot's factory reads it.
  static std::string name;
  return name;
}

// An option the user can only turn on: clicking it while it is on leaves it on. (Qt lets a lone
// radio button be clicked off; an option button cannot be.)
class OnlyOnOption : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  // Every click checks the button, so a checked option stays checked; only SetFloodFill turns it
  // off from code.
  void nextCheckState() override { setChecked(true); }
};

QPushButton* MakeButton(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  // The window has no default button: Enter presses nothing.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, Qt::Alignment alignment, bool readOnly) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAlignment(alignment);
  box->setReadOnly(readOnly);
  return box;
}

// A font box shows its text from the start: a family name's first word names it.
void ShowFontText(QLineEdit& box, const std::string& text) {
  box.setText(QString::fromStdString(text));
  // setText leaves the cursor at the end of the text, so it is moved back to show the first
  // character.
  box.setCursorPosition(0);
}

QLabel* MakeLabel(const char* caption, QWidget* parent, const char* name, Qt::Alignment alignment) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  // AlignTop is added to every label, whatever alignment the caller passes.
  label->setAlignment(alignment | Qt::AlignTop);
  return label;
}

}  // namespace

// The client size is fixed at 8700 by 3300 twips. Each lambda captures only an index, so every
// array entry is filled in the same loop pass that connects its click.
EdDisp::EdDisp(std::string programName, QWidget* parent) : QDialog(parent), programName_(std::move(programName)) {
  setObjectName("EdDisp");
  setWindowTitle(kCaption);
  setFixedSize(FormTwipsToPixels(kClientWidthTwips), FormTwipsToPixels(kClientHeightTwips));

  ZLabel1 = MakeLabel("Max Peak Ht %: ", this, "ZLabel1", Qt::AlignRight);
  PlaceTwips(ZLabel1, {60, 120, 1632, 252});
  TxtPkHt = MakeTextBox(this, "TxtPkHt", Qt::AlignCenter, false);
  PlaceTwips(TxtPkHt, {1800, 120, 732, 288});
  ZLabel1->setBuddy(TxtPkHt);
  lblWindowWidthPercent = MakeLabel("Window Width %: ", this, "lblWindowWidthPercent", Qt::AlignRight);
  PlaceTwips(lblWindowWidthPercent, {60, 480, 1632, 252});
  txtWindowWidthPercent = MakeTextBox(this, "txtWindowWidthPercent", Qt::AlignCenter, false);
  PlaceTwips(txtWindowWidthPercent, {1800, 480, 732, 288});
  lblWindowWidthPercent->setBuddy(txtWindowWidthPercent);

  // Flood Fill is an OnlyOnOption with no group box of its own, so a click can only turn it on;
  // the Clear button beside it is what turns it off.
  opbtnFloodFill = new OnlyOnOption("Flood Fill", this);
  opbtnFloodFill->setObjectName("opbtnFloodFill");
  PlaceTwips(opbtnFloodFill, {240, 960, 1095, 195});
  cmdbtnFloodFilleClear = MakeButton("Clear", this);
  cmdbtnFloodFilleClear->setObjectName("cmdbtnFloodFilleClear");
  PlaceTwips(cmdbtnFloodFilleClear, {1560, 960, 615, 255});
  connect(cmdbtnFloodFilleClear, &QPushButton::clicked, this, [this] { cmdbtnFloodFilleClear_Click(); });

  ZFrame1 = new QGroupBox("Select grid", this);
  ZFrame1->setObjectName("ZFrame1");
  ui::StyleFrame(*ZFrame1);
  PlaceTwips(ZFrame1, {180, 1350, 2310, 960});
  // Option i passes its index to Gridopt_Click: 0 None, 1 Hori, 2 Vert, 3 Both.
  for (int i = 0; i < view::kGridOptions; ++i) {
    const ControlDesign& d = kGridDesigns[static_cast<std::size_t>(i)];
    auto* option = new QRadioButton(d.caption, ZFrame1);
    option->setObjectName(QString("Gridopt(%1)").arg(i));
    PlaceTwips(option, d.rect);
    Gridopt[static_cast<std::size_t>(i)] = option;
    connect(option, &QRadioButton::clicked, this, [this, i] { Gridopt_Click(i); });
  }

  for (int i = 0; i < 4; ++i) {
    const ControlDesign& d = kButtons[static_cast<std::size_t>(i)];
    QPushButton* button = MakeButton(d.caption, this);
    button->setObjectName(QString("CmdDisp(%1)").arg(i));
    PlaceTwips(button, d.rect);
    CmdDisp[static_cast<std::size_t>(i)] = button;
    connect(button, &QPushButton::clicked, this, [this, i] { CmdDisp_Click(i); });
  }
  // The font button starts hidden; Optcolr_Click shows it only while the element-name slot is
  // chosen.
  CmdDisp[kFont]->hide();

  ZFrame2 = new QGroupBox("Select Mca color", this);
  ZFrame2->setObjectName("ZFrame2");
  ui::StyleFrame(*ZFrame2);
  PlaceTwips(ZFrame2, {2640, 45, 5937, 3210});
  // One row per display item: Optcolr(i) chooses slot i and Scolor(i) shows that slot's colour,
  // both at kRowTops[i].
  for (int i = 0; i < core::kDisplayItems; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    auto* option = new QRadioButton(kSlotCaptions[slot], ZFrame2);
    option->setObjectName(QString("Optcolr(%1)").arg(i));
    PlaceTwips(option, {kOptcolrLeft, kRowTops[slot], kOptcolrWidth, kRowHeight});
    Optcolr[slot] = option;
    connect(option, &QRadioButton::clicked, this, [this, i] { Optcolr_Click(i); });
    auto* swatch = new ui::PictureBox(ZFrame2);
    swatch->setObjectName(QString("Scolor(%1)").arg(i));
    PlaceTwips(swatch, {kScolorLeft, kRowTops[slot], kScolorWidth, kRowHeight});
    Scolor[slot] = swatch;
    // A reader names the swatch by the colour's option beside it.
    swatch->setAccessibleName(QString(kSlotCaptions[slot]) + " colour");
  }

  const std::array<const char*, 3> headings = {"Name", "Size", "Bold"};
  const std::array<const char*, 3> headingNames = {"lblFont(0)", "lblFont(1)", "lblFontBold(2)"};
  // The name box is wide enough for a whole family name; the frame and the form grew with it.
  const std::array<int, 3> headingLefts = {2880, 4500, 5220};
  const std::array<int, 3> boxLefts = {2760, 4380, 4980};
  const std::array<int, 3> boxWidths = {1560, 492, 732};
  for (std::size_t i = 0; i < 3; ++i) {
    lblFont[i] = MakeLabel(headings[i], ZFrame2, headingNames[i], Qt::AlignLeft);
    // Each heading reaches from its own left to its box's right edge; "Size" is 4380 + 492 - 4500
    // = 372 twips wide.
    PlaceTwips(lblFont[i],
               {headingLefts[i], kFontHeadingTop, boxLefts[i] + boxWidths[i] - headingLefts[i], kRowHeight});
  }
  // The three font boxes are read-only, so only the font dialog, through CmdDisp_Click, changes
  // their text.
  txtFontName = MakeTextBox(ZFrame2, "txtFontName(3)", Qt::AlignLeft, true);
  PlaceTwips(txtFontName, {boxLefts[0], kFontBoxTop, boxWidths[0], kTextBoxHeight});
  txtFontSize = MakeTextBox(ZFrame2, "txtFontSize(3)", Qt::AlignLeft, true);
  PlaceTwips(txtFontSize, {boxLefts[1], kFontBoxTop, boxWidths[1], kTextBoxHeight});
  txtFontBold = MakeTextBox(ZFrame2, "txtFontBold(3)", Qt::AlignLeft, true);
  PlaceTwips(txtFontBold, {boxLefts[2], kFontBoxTop, boxWidths[2], kTextBoxHeight});
  // Named by the headings above them (a reader would take the frame's caption).
  txtFontName->setAccessibleName("Font name");
  txtFontSize->setAccessibleName("Font size");
  txtFontBold->setAccessibleName("Font bold");
}

// Every control and working copy is read afresh, which discards edits left from an earlier
// showing. setChecked does not emit clicked, so the click handlers are called directly to update
// colorSlot_, gridOption_ and the font button.
void EdDisp::Form_Load() {
  const view::DisplayOptionsValues v = view::DisplayOptions_Load(programName_);
  lblWindowWidthPercent->setHidden(!v.windowWidthShown);
  txtWindowWidthPercent->setHidden(!v.windowWidthShown);
  gridOption_ = v.gridOption;
  colorSlot_ = v.colorSlot;
  // Selecting an option from code runs its click, as the user's selection does.
  Optcolr[static_cast<std::size_t>(colorSlot_)]->setChecked(true);
  Optcolr_Click(colorSlot_);
  Gridopt[static_cast<std::size_t>(gridOption_)]->setChecked(true);
  Gridopt_Click(gridOption_);
  SetFloodFill(v.floodFill);
  TxtPkHt->setText(QString::fromStdString(v.peakHeightText));
  txtWindowWidthPercent->setText(QString::fromStdString(v.windowWidthText));
  colors_ = v.colors;
  // The swatches show the loaded colours, while colors_ is the copy that OK stores.
  for (std::size_t i = 0; i < Scolor.size(); ++i) Scolor[i]->SetBackColor(colors_[i]);
  ShowFontText(*txtFontName, v.fontName);
  ShowFontText(*txtFontSize, v.fontSizeText);
  ShowFontText(*txtFontBold, v.fontBoldText);
  view::CursorLine_ShowColorSlot();
}

void EdDisp::Optcolr_Click(int index) {
  // An index outside the display items changes nothing.
  if (index < 0 || index >= core::kDisplayItems) return;
  colorSlot_ = static_cast<std::int16_t>(index);
  CmdDisp[kFont]->setVisible(index == view::kElementNameSlot);
}

void EdDisp::Gridopt_Click(int index) {
  if (index < 0 || index >= view::kGridOptions) return;
  // Only the working copy changes; the grid is stored on OK.
  gridOption_ = static_cast<std::int16_t>(index);
}

void EdDisp::cmdbtnFloodFilleClear_Click() { SetFloodFill(false); }

void EdDisp::SetFloodFill(bool on) {
  // An exclusive option in a group refuses to be turned off while it is the checked one.
  opbtnFloodFill->setAutoExclusive(false);
  opbtnFloodFill->setChecked(on);
  opbtnFloodFill->setAutoExclusive(true);
}

void EdDisp::CmdDisp_Click(int index) {
  switch (index) {
    case kFont: {
      // The dialog starts from the boxes' current text, with size and bold parsed back by the
      // display-options helpers. A cancelled dialog leaves all three boxes as they were.
      const ui::FontChoice initial{txtFontName->text().toStdString(),
                                   view::DisplayOptions_FontPointsFromText(txtFontSize->text().toStdString()),
                                   view::DisplayOptions_BoldFromText(txtFontBold->text().toStdString())};
      const std::optional<ui::FontChoice> chosen = ui::CurrentDialogs().FontDialog(initial);
      if (!chosen) return;
      ShowFontText(*txtFontName, chosen->name);
      ShowFontText(*txtFontSize, view::DisplayOptions_FontSizeText(chosen->size));
      ShowFontText(*txtFontBold, view::DisplayOptions_BoldText(chosen->bold));
      return;
    }
    case kColor: {
      const auto slot = static_cast<std::size_t>(colorSlot_);
      // The colour dialog starts from the chosen slot's swatch. colors_ is read back from the
      // swatch after it is set, so the stored copy is whatever the swatch keeps.
      const std::optional<std::int32_t> chosen = ui::CurrentDialogs().ColorDialog(Scolor[slot]->BackColor());
      if (!chosen) return;
      Scolor[slot]->SetBackColor(*chosen);
      colors_[slot] = Scolor[slot]->BackColor();
      return;
    }
    case kOk: {
      // OK collects every working value, including whether the window-width row was shown, and
      // applies them in one call before closing.
      view::DisplayOptionsValues v;
      v.windowWidthShown = !txtWindowWidthPercent->isHidden();
      v.gridOption = gridOption_;
      v.colorSlot = colorSlot_;
      v.floodFill = opbtnFloodFill->isChecked();
      v.peakHeightText = TxtPkHt->text().toStdString();
      v.windowWidthText = txtWindowWidthPercent->text().toStdString();
      v.colors = colors_;
      v.fontName = txtFontName->text().toStdString();
      v.fontSizeText = txtFontSize->text().toStdString();
      v.fontBoldText = txtFontBold->text().toStdString();
      view::DisplayOptions_Apply(v);
      view::CursorLine_ShowColorSlot();
      Unload();
      return;
    }
    case kCancel:
      // Cancel also refreshes the cursor-line colour display, but stores nothing.
      view::CursorLine_ShowColorSlot();
      Unload();
      return;
    default: return;
  }
}

void EdDisp::reject() { CmdDisp_Click(kCancel); }

void EdDisp::Unload() {
  // When the slot holds this dialog, the slot unloads it; any other instance is only hidden.
  if (EdDispForm().Peek() == this) {
    EdDispForm().Unload();
  } else {
    hide();
  }
}

ui::FormSlot<EdDisp>& EdDispForm() {
  // The factory makes the dialog with the name last stored by EdDisp_ShowModal and parents it to
  // ViewOwner().
  return ui::SingleFormSlot<EdDisp>("EdDisp", {}, {},
                                    [] { return std::make_unique<EdDisp>(ProgramNameForLoad(), ViewOwner()); });
}

void EdDisp_ShowModal(const std::string& programName) {
  ProgramNameForLoad() = programName;
  // A QPointer, because Unload can destroy the dialog while exec runs; the pointer becomes null
  // when that happens.
  QPointer<EdDisp> form = &EdDispForm().Get();
  {
    // The ModalLoop guard lasts exactly as long as exec and ends before the slot is checked.
    const ui::ModalLoop loop;
    form->exec();
  }
  // Closed some other way than by its own buttons: unloaded all the same, nothing stored.
  if (form != nullptr && EdDispForm().Peek() == form) EdDispForm().Unload();
}

}  // namespace q5::viewforms
