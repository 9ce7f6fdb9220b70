// The experimental evaluation's two lists on the spectrum picture: the intensity table IntList at
// the right edge, where the spectrum's high-energy end is mostly empty, and the nearest samples
// SampleList left of it, so that neither covers the low-energy lines. Both are read-only, hidden until the
// user shows them, and keep their text with CR LF line ends while showing it as lines. They are made
// when the evaluation first gives them a text, a height or shows them: most sessions never do.
#include <QFont>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "main_window/qv_pilot.h"
#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"

namespace q5::app {

namespace {

constexpr int kIntListWidthTwips = 3600;
constexpr int kSampleListWidthTwips = 3600;
constexpr int kListGapTwips = 100;
constexpr int kListTopTwips = 0;
constexpr int kDefaultHeightTwips = 2300;
constexpr double kListPoints = 7.5;

// The text a box shows: CR LF and lone CR end a line.
QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  return shown;
}

// The height a list is given for `twips`: the evaluation counts rows of 200 twips and half a row for
// the frame, so (lines + 0.5) x 200 twips shows that many lines (its n entries and the ratio line in
// (n + 1.5) x 200). A font whose line is taller than
// 200 twips (Nimbus Sans's, at 120 dots per inch too) gets the room its lines need, frame, margins
// and an always shown scroll bar included, so that no line is cut.
int ListPixelHeight(const QPlainTextEdit& list, int twips) {
  const int designed = std::max(0, ui::TwipsToPixels(twips));
  const int lines = std::max(0, static_cast<int>(twips / 200.0 - 0.5));
  const int margin = static_cast<int>(std::ceil(list.document()->documentMargin()));
  // The box shows its last line whole only with a pixel to spare below it.
  const int line = static_cast<int>(std::ceil(QFontMetricsF(list.font()).lineSpacing()));
  int needed = lines * line + 2 * margin + 1 + 2 * list.frameWidth();
  if (list.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
    needed += list.horizontalScrollBar()->sizeHint().height();
  return std::max(designed, needed);
}

}  // namespace

void QvPilot::CreateEvaluationLists() {
  const auto make = [this](const char* name, const char* readerName, int leftTwips, int widthTwips) {
    auto* box = new QPlainTextEdit(PicSpec);
    box->setObjectName(name);
    // Named for a reader as the menu item that shows it.
    box->setAccessibleName(readerName);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Rows of 200 twips, as the heights the evaluation gives the lists count them.
    QFont font(ui::InstalledFamily("MS Sans Serif"));
    font.setPointSizeF(kListPoints);
    box->setFont(font);
    box->setProperty("storedText", QString());
    box->setProperty("heightTwips", kDefaultHeightTwips);
    box->setGeometry(ui::TwipsToPixels(leftTwips), ui::TwipsToPixels(kListTopTwips), ui::TwipsToPixels(widthTwips),
                     ListPixelHeight(*box, kDefaultHeightTwips));
    box->hide();
    // The keys scroll a list; its frame shows when they go there.
    AddFocusFrame(box);
    return box;
  };
  IntList = make("IntList", "Intensities", 0, kIntListWidthTwips);
  SampleList = make("SampleList", "Samples", 0, kSampleListWidthTwips);
  // A sample's name may be longer than the list is wide: the user scrolls to its end.
  SampleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SampleList->resize(SampleList->width(), ListPixelHeight(*SampleList, kDefaultHeightTwips));
  PlaceEvaluationLists();
}

QPlainTextEdit* QvPilot::ListBoxMade(const std::string& box) {
  if (IntList == nullptr && (box == "IntList" || box == "SampleList")) CreateEvaluationLists();
  return ListBox(box);
}

void QvPilot::PlaceEvaluationLists() {
  if (IntList == nullptr) return;
  int right = PicSpec->width();
  for (QPlainTextEdit* list : {IntList, SampleList}) {
    list->move(std::max(0, right - list->width()), ui::TwipsToPixels(kListTopTwips));
    if (!list->isHidden()) right = list->x() - ui::TwipsToPixels(kListGapTwips);
  }
}

QPlainTextEdit* QvPilot::ListBox(const std::string& box) const {
  if (box == "IntList") return IntList;
  if (box == "SampleList") return SampleList;
  return nullptr;
}

void QvPilot::SetListBoxText(const std::string& box, const std::string& text) {
  QPlainTextEdit* list = ListBoxMade(box);
  if (list == nullptr) return;
  list->setProperty("storedText", QString::fromStdString(text));
  list->setPlainText(ShownText(text));
}

std::string QvPilot::ListBoxText(const std::string& box) const {
  const QPlainTextEdit* list = ListBox(box);
  return list == nullptr ? std::string() : list->property("storedText").toString().toStdString();
}

void QvPilot::SetListBoxVisible(const std::string& box, bool visible) {
  // Hiding a list never made leaves it unmade.
  QPlainTextEdit* list = visible ? ListBoxMade(box) : ListBox(box);
  if (list == nullptr) return;
  list->setVisible(visible);
  if (visible) list->raise();
  PlaceEvaluationLists();
}

bool QvPilot::ListBoxVisible(const std::string& box) const {
  const QPlainTextEdit* list = ListBox(box);
  return list != nullptr && !list->isHidden();
}

void QvPilot::SetListBoxHeight(const std::string& box, int twips) {
  QPlainTextEdit* list = ListBoxMade(box);
  if (list == nullptr) return;
  list->setProperty("heightTwips", twips);
  list->resize(list->width(), ListPixelHeight(*list, twips));
}

int QvPilot::ListBoxHeight(const std::string& box) const {
  if (const QPlainTextEdit* list = ListBox(box)) return list->property("heightTwips").toInt();
  return IntList == nullptr && (box == "IntList" || box == "SampleList") ? kDefaultHeightTwips : 0;
}

}  // namespace q5::app
