// The peak-identification tool bar on the real main window, offscreen: its controls at their places,
// the user's way through it (typing a line, stepping, adding, clearing, hiding and moving the bar),
// the markers and labels it shows on the spectrum, and the menus beside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

#include "platform/ui/line_control.h"
#include "platform/ui/printer.h"
#include "platform/ui/twips.h"
#include "spectrum_view/forms/ed_visl.h"
#include "tests/spectrum_view/forms/peak_id_fixture.h"

namespace q5::test {
namespace {

using namespace q5::core;
using ui::TwipsToPixels;

using PeakIdBarTest = PeakIdViewTest;

// Converts each of the four twips values on its own, so width and height are rounded separately
// rather than taken as the difference of rounded edges.
QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// Checks the bar's layout before it is ever shown: parent, geometry, colour, each control's place,
// caption and tip, and the separator line.
TEST_F(PeakIdBarTest, TheBarHoldsItsControlsAtTheirPlaces) {
  EXPECT_TRUE(window->PicPkId->isHidden()) << "hidden until \"&ID\"";
  EXPECT_EQ(window->PicPkId->parentWidget(), window->PicSpec);
  // The bar sits at the top left of the spectrum picture, 6150 x 780 twips.
  EXPECT_EQ(window->PicPkId->geometry(), TwipsRect(0, 0, 6150, 780));
  EXPECT_EQ(window->PicPkId->BackColor(), Rgb(192, 192, 192));

  // Controls are found by object name, so members of a control array carry their index in the
  // name, such as "CmdPkID(3)". An empty tip means no tool tip is set.
  const struct {
    const char* name;
    const char* caption;
    const char* tip;
    QRect place;
  } controls[] = {
      {"LabPkId", "PeakID", "", TwipsRect(45, 90, 690, 240)},
      {"CmdPkID(0)", "&Auto", "", TwipsRect(900, 40, 690, 315)},
      {"CmdPkID(1)", "&Add", "", TwipsRect(900, 405, 690, 285)},
      {"CmdPkID(2)", "&Clear All", "", TwipsRect(1650, 40, 960, 315)},
      {"CmdPkID(3)", "&Del", "", TwipsRect(1650, 405, 420, 285)},
      {"CmdPTbl", "&Elem", "", TwipsRect(2670, 40, 600, 315)},
      {"CmdPkID(4)", "Z-", "", TwipsRect(3000, 405, 390, 285)},
      {"CmdPkID(5)", "Z+", "", TwipsRect(3450, 405, 405, 285)},
      {"TxtPkId", "", "", TwipsRect(3330, 45, 555, 285)},
      {"ZLabPkID", "Elem List:", "", TwipsRect(3945, 105, 960, 240)},
      {"CmbEmList", "", "", TwipsRect(4950, 45, 1140, 315)},
      {"CmdPkID(6)", "&R", "Remove Tool Bar", TwipsRect(90, 405, 285, 285)},
      {"CmdPkID(7)", "&M", "Move Tool Bar", TwipsRect(450, 405, 285, 285)},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* control = window->PicPkId->findChild<QWidget*>(c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), window->PicPkId);
    EXPECT_EQ(control->geometry(), c.place);
    EXPECT_EQ(control->toolTip().toStdString(), c.tip);
    // Only buttons and labels have a caption here. The text box and the combo box leave it empty,
    // which is what their rows expect.
    QString caption;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    EXPECT_EQ(caption.toStdString(), c.caption);
  }
  EXPECT_FALSE(Bar("CmdPkID(3)")->isEnabled()) << "\"&Del\" waits for a chosen line";
  const ui::LineControl* separator = window->PicPkId->findChild<ui::LineControl*>("ZPkIDLine");
  ASSERT_NE(separator, nullptr);
  // The separator is a vertical line in the bar's pixels, from (54, 0) down to (54, 57).
  EXPECT_EQ(separator->PixelStart(), QPointF(54, 0));
  EXPECT_EQ(separator->PixelEnd(), QPointF(54, 57));
}

TEST_F(PeakIdBarTest, TypingALineShowsItsMarkersAndAddingNamesItOnTheSpectrum) {
  Id();
  // Lets the show take effect before isVisible and pos are read.
  QApplication::processEvents();
  EXPECT_TRUE(window->PicPkId->isVisible());
  EXPECT_EQ(window->PicPkId->pos(), QPoint(0, 0));
  EXPECT_TRUE(gPeakIDOn);

  // The typed "fe" is lower case. After Enter the text reads "FeKa1": the symbol is capitalised
  // and the K series' first line is appended.
  Type("fe");
  Enter();
  // returnsSeen is raised by the fixture's own returnPressed connection, so zero shows the bar's
  // key handling takes Enter before QLineEdit emits the signal.
  EXPECT_EQ(returnsSeen, 0) << "Enter is swallowed";
  EXPECT_EQ(Text(), "FeKa1");
  EXPECT_TRUE(window->CmdPTbl->isEnabled());
  // Iron's Ka1, Ka2, Kb1 and Kb3 (it has no Kb2), in display colour 6 at their energies.
  EXPECT_EQ(VisibleMarkers(), 4);
  const ui::LineControl& ka1 = *window->VrtLine[0];
  EXPECT_EQ(ka1.BorderColor(), gDisplayColors[6]);
  // Fe Ka1 lies at 6403.9 eV. The marker's column is allowed one pixel of rounding against
  // ColumnOf.
  EXPECT_NEAR(ka1.PixelStart().x(), ColumnOf(6403.9), 1.0);
  // Repaints and grabs the picture to prove the marker is really drawn. The pixel two rows above
  // the bottom in the marker's column must have colour 6, with alpha masked off.
  window->PicSpec->repaint();
  const QImage shown = window->PicSpec->grab().toImage();
  const int column = static_cast<int>(ka1.PixelStart().x());
  EXPECT_EQ(shown.pixelColor(column, shown.height() - 2).rgb() & 0xFFFFFF, Colour(6) & 0xFFFFFF);

  // "Z+" steps from iron (26) to cobalt (27) and keeps the Ka1 line, so the marker moves to 6930.3
  // eV.
  Click(Bar("CmdPkID(5)"));  // "Z+"
  EXPECT_EQ(Text(), "CoKa1");
  EXPECT_NEAR(window->VrtLine[0]->PixelStart().x(), ColumnOf(6930.3), 1.0);

  // From here on the picture's drawing calls are stored as text entries that Recorded() returns.
  window->PicSpec->SetRecording(true);
  Click(Bar("CmdPkID(1)"));  // "&Add"
  // Retype selects all first, so the new symbol replaces the previous line's text instead of
  // extending it.
  Retype("cu");
  Enter();
  Click(Bar("CmdPkID(1)"));
  Retype("mn");
  Enter();
  Click(Bar("CmdPkID(1)"));
  std::vector<std::string> items;
  for (int i = 0; i < window->CmbEmList->count(); ++i) items.push_back(window->CmbEmList->itemText(i).toStdString());
  // The lines were added as Co, Cu, Mn but are listed by energy: Mn Ka1 (about 5899 eV) before Co
  // (6930) before Cu (8048). Mn was added last, so index 0 is also the current one.
  EXPECT_EQ(items, (std::vector<std::string>{"MnKa1", "CoKa1", "CuKa1"})) << "in energy order";
  EXPECT_EQ(window->CmbEmList->currentIndex(), 0) << "the line added last";
  EXPECT_TRUE(Bar("CmdPkID(3)")->isEnabled());

  // The last redraw names the three lines above their peaks, centred, in display colour 3.
  window->PicSpec->ClearRecorded();
  // Recordings are cleared just before, so only this redraw's entries are examined.
  window->EdsSpect();
  std::vector<std::string> names;
  for (const std::string& entry : window->PicSpec->Recorded()) {
    // rfind with position 0 is a starts-with test that picks the text-printing entries.
    if (entry.rfind("Print", 0) == 0) {
      EXPECT_NE(entry.find("c=" + std::to_string(gDisplayColors[3])), std::string::npos) << entry;
      // Keeps the entry from its first quote to the end.
      names.push_back(entry.substr(entry.find('"')));
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"\"MnKa1\" c=0;", "\"CoKa1\" c=0;", "\"CuKa1\" c=0;"}));
  const std::vector<RecordedText> texts = RecordedTexts(*window->PicSpec);
  ASSERT_EQ(texts.size(), 3u);
  // texts[2] is CuKa1. Its x is the left edge, so adding half the text's width gives the centre,
  // which must fall on Cu Ka1's column at 8047.8 eV.
  EXPECT_NEAR(texts[2].x + window->PicSpec->TextWidth("CuKa1") / 2.0, ColumnOf(8047.8), 1.0);

  Click(Bar("CmdPkID(2)"));  // "&Clear All"
  EXPECT_EQ(window->CmbEmList->count(), 0);
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(VisibleMarkers(), 0);

  // With the periodic table closed, "&R" both hides the bar and turns peak identification off.
  Click(Bar("CmdPkID(6)"));  // "&R"
  EXPECT_TRUE(window->PicPkId->isHidden());
  EXPECT_FALSE(gPeakIDOn);
}

TEST_F(PeakIdBarTest, ATypedBLineKeepsItsB) {
  Id();
  Type("FeLb");
  Enter();
  EXPECT_EQ(Text(), "FeLb1");
  EXPECT_EQ(gCurrentLine[1].Line, 7);
  EXPECT_TRUE(Table().OptKLM[1]->isChecked()) << "the periodic table shows the L series";
  EXPECT_EQ(Table().LabName->text().toStdString(), "FeLb1 - 26");
  EXPECT_EQ(VisibleMarkers(), 6) << "iron's L lines";
  Click(Bar("CmdPkID(1)"));
  EXPECT_EQ(window->CmbEmList->itemText(0).toStdString(), "FeLb1");

  // A K line after it goes back to the K series.
  Retype("cu");
  Enter();
  EXPECT_EQ(Text(), "CuKa1");
  EXPECT_TRUE(Table().OptKLM[0]->isChecked());
}

TEST_F(PeakIdBarTest, ATextThatNamesNoLineDisablesElemAndHidesTheTable) {
  Id();
  Click(window->CmdPTbl);  // "&Elem"
  ASSERT_TRUE(Table().isVisible());
  Type("Xx");
  // A FocusOut event runs the text's check on leaving. "Xx" names no element, so "&Elem" is
  // disabled and the open table hidden.
  Leave();
  EXPECT_FALSE(window->CmdPTbl->isEnabled());
  EXPECT_TRUE(Table().isHidden());
  EXPECT_EQ(Text(), "Xx") << "the text stays for the user to mend";

  // Typing enables it again; an empty text is a valid one.
  Type("f");
  EXPECT_TRUE(window->CmdPTbl->isEnabled());
  // Selecting all and sending Backspace empties the text through a key event, as the user would.
  window->TxtPkId->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(window->TxtPkId, &erase);
  ASSERT_EQ(Text(), "");
  Leave();
  EXPECT_TRUE(window->CmdPTbl->isEnabled());
}

TEST_F(PeakIdBarTest, DeletingTheOnlyLineEmptiesTheBarButLeavesTheMarkers) {
  Id();
  Type("cu");
  Enter();
  Click(Bar("CmdPkID(1)"));
  ASSERT_EQ(window->CmbEmList->count(), 1);
  // activated is emitted directly because setCurrentIndex would not emit it, and the bar enables
  // "&Del" only on that signal.
  emit window->CmbEmList->activated(0);  // the user picks it
  EXPECT_TRUE(Bar("CmdPkID(3)")->isEnabled());
  // The marker count is taken before "&Del", so an equal count afterwards shows Del removes list
  // entries, not markers.
  const int markers = VisibleMarkers();
  ASSERT_GT(markers, 0);
  Click(Bar("CmdPkID(3)"));  // "&Del"
  EXPECT_EQ(gNumElementLines, 0);
  EXPECT_EQ(window->CmbEmList->count(), 0);
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Table().LabName->text(), "");
  EXPECT_EQ(VisibleMarkers(), markers);
  EXPECT_FALSE(Bar("CmdPkID(3)")->isEnabled());
}

TEST_F(PeakIdBarTest, MoveModeTakesTheBarToTheNextPressAndGivesThePointerBack) {
  Id();
  Click(Bar("CmdPkID(7)"));  // "&M"
  // Move mode is visible both as the picture's stored pointer value and as its Qt cursor shape.
  EXPECT_EQ(window->PicSpec->MousePointer(), ui::kVbSizePointer);
  EXPECT_EQ(window->PicSpec->cursor().shape(), Qt::SizeAllCursor);
  Click(Bar("CmdPkID(7)"));
  EXPECT_EQ(window->PicSpec->MousePointer(), 0) << "twice: off again";
  EXPECT_FALSE(gPkIdMoveMode);

  // A third click enters move mode again. One press and release in PicSpec's own pixels then moves
  // the bar's top-left there and ends the mode.
  Click(Bar("CmdPkID(7)"));
  const QPointF at(120, 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, window->PicSpec->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(window->PicSpec, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, window->PicSpec->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(window->PicSpec, &release);
  EXPECT_EQ(window->PicPkId->pos(), QPoint(120, 40));
  EXPECT_EQ(window->PicSpec->MousePointer(), 0);
  EXPECT_FALSE(gPkIdMoveMode);
}

TEST_F(PeakIdBarTest, RemovingTheBarKeepsTheMarkersWhileTheTableShows) {
  Id();
  Type("cu");
  Enter();
  Click(window->CmdPTbl);
  // While the periodic table shows, "&R" hides the bar but leaves peak identification on and the
  // markers in colour 6.
  Click(Bar("CmdPkID(6)"));  // "&R"
  EXPECT_TRUE(gPeakIDOn);
  EXPECT_GT(VisibleMarkers(), 0);
  EXPECT_EQ(window->VrtLine[0]->BorderColor(), gDisplayColors[6]);

  Id();
  // Once "&OK" has closed the table, "&R" turns identification off and hides the markers.
  Click(Table().cmdOK);
  Click(Bar("CmdPkID(6)"));
  EXPECT_FALSE(gPeakIDOn);
  EXPECT_EQ(VisibleMarkers(), 0);
}

TEST_F(PeakIdBarTest, MenusBesideTheBar) {
  // The DownLoad and FP menus unload the overlay panel as they open.
  for (const char* menu : {"M1DownLoad", "M1FP"}) {
    // Loads the overlay form so there is something for the menu to unload.
    viewforms::EdVislForm().Get();
    ASSERT_TRUE(viewforms::EdVislForm().IsLoaded());
    // aboutToShow is emitted without opening the menu, which is enough to run its handler.
    emit window->Menus().Menu(menu)->aboutToShow();
    EXPECT_FALSE(viewforms::EdVislForm().IsLoaded()) << menu;
  }
  // "P&rinter Setup ...": the set-up dialog; a cancelled one changes nothing.
  TempDir folder;
  QPrinter printer;
  // A PDF printer writing into a temporary folder serves as the current printer, so no printer
  // device is touched.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(folder.file("setup.pdf")));
  ui::SetCurrentPrinter(&printer);
  viewforms::EdVislForm().Get();
  ui_.dialogs().ExpectPrinterSetup(false);
  window->Menus().Action("MPSetup")->trigger();
  EXPECT_FALSE(viewforms::EdVislForm().IsLoaded());
  // Cleared before the local printer is destroyed at the end of the test.
  ui::SetCurrentPrinter(nullptr);
}

}  // namespace
}  // namespace q5::test
