// The PDZ preview panel on the real main window: File > "&PDZ Preview..." lists the folder, a click
// loads a file into the current slot, the header sorts, "&Path" picks another folder, the panel is
// kept inside the main window, and its place, size, widths and sort come back after closing and
// after a restart.
#include "spectrum_view/forms/spc_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_setup/settings_file.h"
#include "app_setup/startup_steps.h"
#include "main_window/preview_commands.h"
#include "main_window/startup.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menu_table.h"
#include "platform/vbrt/format.h"
#include "platform/win32/system.h"
#include "tests/spectrum_view/forms/view_fixture.h"
#include "tests/support/program_folder.h"
#include "tests/support/program_test.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/utc_time.h"

namespace q5::viewforms {
namespace {

namespace fs = std::filesystem;
namespace pdz = test::pdz;
using namespace q5::app;
using namespace q5::core;
using setup::ProgramEnded;
using ui::PixelsToTwips;
using ui::TwipsToPixels;

constexpr std::int64_t k2023Dec31 = 1704027600;  // 12/31/2023 13:00:00 UTC
constexpr std::int64_t k2024Jan05 = 1704459845;  // 01/05/2024 13:04:05 UTC
constexpr std::int64_t k2024Mar01 = 1709298000;  // 03/01/2024 13:00:00 UTC

void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, QPoint global) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local) {
  SendMouse(widget, type, local, widget->mapToGlobal(local));
}

// Presses on a widget, drags the mouse by (dx, dy) pixels on the screen and lets go; the widget may
// move under the mouse meanwhile.
void Drag(QWidget* widget, QPoint from, QPoint by) {
  const QPoint start = widget->mapToGlobal(from);
  for (const QPoint step : {QPoint(0, 0), by / 2, by}) {
    const QPoint global = start + step;
    const QEvent::Type type = step == QPoint(0, 0) ? QEvent::MouseButtonPress : QEvent::MouseMove;
    SendMouse(widget, type, widget->mapFromGlobal(global), global);
  }
  SendMouse(widget, QEvent::MouseButtonRelease, widget->mapFromGlobal(start + by), start + by);
}

std::vector<std::string> Names(const SpcPreview& panel) {
  std::vector<std::string> names;
  for (int i = 1; i <= panel.lstviewPDZ->ItemCount(); ++i) names.push_back(panel.lstviewPDZ->ItemText(i));
  return names;
}
std::string Selected(const SpcPreview& panel) { return panel.lstviewPDZ->ItemText(panel.lstviewPDZ->SelectedItem()); }
std::vector<std::int16_t> Arrows(const SpcPreview& panel) {
  return {panel.lstviewPDZ->ColumnSortArrow(0), panel.lstviewPDZ->ColumnSortArrow(1)};
}

// A user's click on the row of the item with this text.
void ClickItem(SpcPreview& panel, const std::string& text) {
  QTreeWidget* tree = panel.lstviewPDZ->View();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->text(0).toStdString() != text) continue;
    const QPoint at = tree->visualItemRect(tree->topLevelItem(i)).center();
    SendMouse(tree->viewport(), QEvent::MouseButtonPress, at);
    SendMouse(tree->viewport(), QEvent::MouseButtonRelease, at);
    return;
  }
  ADD_FAILURE() << "no item " << text;
}

// A user's click on a column header.
void ClickHeader(SpcPreview& panel, int column) {
  QHeaderView* header = panel.lstviewPDZ->View()->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  SendMouse(header->viewport(), QEvent::MouseButtonPress, at);
  SendMouse(header->viewport(), QEvent::MouseButtonRelease, at);
}

class PdzPreviewPanel : public test::SpectrumViewTest {
 protected:
  void SetUp() override {
    SpectrumViewTest::SetUp();
    vbrt::SetRegionalDateFormat(vbrt::DateFormat{});
    PreviewCommands_Connect(*window);
    gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = 0;
    gPreviewColWidth = {0, 0, 0};
    gPreviewSortColumn = 0;
    gPreviewSortOrder = 0;
    gDataFolder = dir.path().string() + "/";
    gSampleName.clear();
    gPdzLoaded = false;
  }
  void TearDown() override {
    SpcPreviewForm().Unload();
    SpectrumViewTest::TearDown();
  }

  // A spectrum file of `channels` channels, modified at `when`.
  void Spectrum(const std::string& name, int channels = 1024, std::int64_t when = k2024Jan05) {
    const fs::path path = dir.path() / name;
    pdz::InstrumentFile(Header(channels, 20.0), pdz::Extended(), LineCounts(channels, 20.0, {{test::kIronKa, 500}}))
        .writeTo(path.string());
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds(when)}));
  }

  SpcPreview& Open() {
    window->Menus().Action("MnFile(3)")->trigger();
    QApplication::processEvents();
    SpcPreview* panel = SpcPreviewForm().Peek();
    if (panel == nullptr) throw std::runtime_error("the preview did not open");
    return *panel;
  }
  void CloseByOk() {
    SpcPreviewForm().Peek()->Menus().Action("MOk")->trigger();
    QApplication::processEvents();
  }

  // The main window in screen twips, as the panel's rules see it.
  view::PreviewBox MainBox() const {
    const QRect r = window->frameGeometry();
    return {PixelsToTwips(r.x()), PixelsToTwips(r.y()), PixelsToTwips(r.width()), PixelsToTwips(r.height())};
  }
  QPoint ClientOrigin() const { return window->centralWidget()->mapToGlobal(QPoint(0, 0)); }

  test::UtcTime utc;
  test::ScriptedUi ui;
};

TEST_F(PdzPreviewPanel, OpensWithTheFolderListedAndTheCurrentSampleLoaded) {
  Spectrum("Alloy.pdz", 1024, k2023Dec31);
  Spectrum("Steel.PDZ", 2048, k2024Jan05);
  Spectrum("zinc.Pdz", 512, k2024Mar01);
  std::ofstream(dir.file("notes.txt")) << "x";
  std::ofstream(dir.file(".pdz")) << "x";
  std::ofstream(dir.file("noext")) << "x";
  fs::create_directory(dir.path() / "x.pdz");
  gSampleName = "Steel";

  SpcPreview& panel = Open();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.parentWidget(), window->centralWidget()) << "docked in the main window's client area";
  EXPECT_EQ(panel.findChild<QLabel*>("SpcPreviewCaption")->text().toStdString(), "PDZ Preview");
  EXPECT_EQ(panel.Menus().Caption("MPath"), "&Path");
  EXPECT_EQ(panel.Menus().Caption("MOk"), "&OK");
  EXPECT_EQ(panel.lstviewPDZ->ColumnText(0), "Name");
  EXPECT_EQ(panel.lstviewPDZ->ColumnText(1), "Date");
  EXPECT_EQ(Names(panel), (std::vector<std::string>{"Alloy", "Steel", "zinc"}));
  EXPECT_EQ(panel.lstviewPDZ->SubItem(1, 1), "12/31/2023 13:00:00");
  EXPECT_EQ(panel.Folder(), dir.path().string());

  // The current sample's file, by the name it has in the folder, is selected and loaded.
  EXPECT_EQ(Selected(panel), "Steel");
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gFileName, dir.file("Steel.PDZ"));
  EXPECT_EQ(gRunName, "Steel");
  EXPECT_EQ(gPDZHeader[0].NumChannels, 2048);
}

TEST_F(PdzPreviewPanel, CurrentSampleIsMatchedWithLetterCase) {
  Spectrum("Steel.pdz");
  gSampleName = "steel";
  SpcPreview& panel = Open();
  EXPECT_EQ(panel.lstviewPDZ->SelectedItem(), 0);
  EXPECT_FALSE(gPdzLoaded) << "nothing is loaded when no file is the current sample's";
  EXPECT_EQ(gSampleName, "steel");
}

TEST_F(PdzPreviewPanel, EmptyFolderListsNothingAndLoadsNothing) {
  SpcPreview& panel = Open();
  EXPECT_EQ(panel.lstviewPDZ->ItemCount(), 0);
  EXPECT_FALSE(gPdzLoaded);
  panel.Form_Activate();  // nothing selected to scroll to
}

TEST_F(PdzPreviewPanel, MissingDataFolderListsTheProgramFolder) {
  gDataFolder = dir.file("gone") + "/";
  SpcPreview& panel = Open();
  EXPECT_EQ(panel.Folder(), win32::ProgramFolder());
  EXPECT_EQ(gDataFolder, win32::ProgramFolder() + "/");
}

TEST_F(PdzPreviewPanel, ClickLoadsIntoTheCurrentSlotOnly) {
  Spectrum("a.pdz", 1024);
  Spectrum("A.PDZ", 512);
  Spectrum("b.pdz", 256);
  SpcPreview& panel = Open();
  ASSERT_EQ(panel.lstviewPDZ->ItemCount(), 3);

  SelectOverlay(1);  // slot B is current
  const int slotAChannels = gPDZHeader[0].NumChannels;
  // Names that differ only in case are different files: each click loads the file listed.
  ClickItem(panel, "A");
  EXPECT_EQ(gFileName, dir.file("A.PDZ"));
  EXPECT_EQ(gPDZHeader[1].NumChannels, 512);
  ClickItem(panel, "a");
  EXPECT_EQ(gFileName, dir.file("a.pdz"));
  EXPECT_EQ(gPDZHeader[1].NumChannels, 1024);
  EXPECT_EQ(gSpecIndex, 1);
  EXPECT_EQ(window->comboboxOverLay->currentIndex(), 1);
  EXPECT_EQ(gPDZHeader[0].NumChannels, slotAChannels);
}

TEST_F(PdzPreviewPanel, FileThatFailsToReadShowsOneBoxAndThePanelStaysUsable) {
  Spectrum("good.pdz", 1024);
  std::ofstream(dir.file("broken.pdz")) << "not a spectrum";
  SpcPreview& panel = Open();       // listing reads no file: no box
  panel.lstviewPDZ_ColumnClick(0);  // "Name" descending

  ui.dialogs()
      .ExpectMsgBox(ui::TextMatch::Containing(dir.file("broken.pdz")), ui::kVbOk)
      .WithTitle("PDZ Read Error")
      .WithFlags(ui::kVbCritical);
  ClickItem(panel, "broken");
  EXPECT_FALSE(gPdzLoaded);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(Names(panel), (std::vector<std::string>{"good", "broken"}));
  EXPECT_EQ(Selected(panel), "broken");
  EXPECT_EQ(Arrows(panel), (std::vector<std::int16_t>{ui::ListView::kArrowUp, ui::ListView::kNoArrow}));

  ClickItem(panel, "good");
  EXPECT_TRUE(gPdzLoaded);
  EXPECT_EQ(gPDZHeader[0].NumChannels, 1024);
}

TEST_F(PdzPreviewPanel, HeaderClicksSortAndShowTheArrow) {
  Spectrum("b.pdz", 256, k2023Dec31);
  Spectrum("A.pdz", 256, k2024Mar01);
  Spectrum("c.pdz", 256, k2024Jan05);
  SpcPreview& panel = Open();
  constexpr std::int16_t kDown = ui::ListView::kArrowDown;
  constexpr std::int16_t kUp = ui::ListView::kArrowUp;
  constexpr std::int16_t kNone = ui::ListView::kNoArrow;
  struct Step {
    int click;  // -1: as opened
    std::vector<std::string> names;
    std::vector<std::int16_t> arrows;
  } steps[] = {
      {-1, {"A", "b", "c"}, {kDown, kNone}},
      {0, {"c", "b", "A"}, {kUp, kNone}},
      {0, {"A", "b", "c"}, {kDown, kNone}},
      // Dates sort as texts: 01/05/2024 before 03/01/2024 before 12/31/2023.
      {1, {"c", "A", "b"}, {kNone, kDown}},
      {1, {"b", "A", "c"}, {kNone, kUp}},
      {0, {"A", "b", "c"}, {kDown, kNone}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.click);
    if (s.click >= 0) ClickHeader(panel, s.click);
    EXPECT_EQ(Names(panel), s.names);
    EXPECT_EQ(Arrows(panel), s.arrows);
  }
}

TEST_F(PdzPreviewPanel, StoredPlaceAndWidthsOpenAsStoredAndNarrowColumnsAs500) {
  const QPoint origin = ClientOrigin();
  gPreviewLeft = static_cast<std::int16_t>(PixelsToTwips(origin.x()) + 3000);
  gPreviewTop = static_cast<std::int16_t>(PixelsToTwips(origin.y()) + 1500);
  gPreviewWidth = 4500;
  gPreviewHeight = 3000;
  gPreviewColWidth = {0, 300, 2100};
  gPreviewSortColumn = 1;
  gPreviewSortOrder = 1;
  SpcPreview& panel = Open();
  EXPECT_EQ(panel.geometry(), QRect(200, 100, 300, 200)) << "inside the client area";
  EXPECT_EQ(panel.ScreenBox(),
            (view::PreviewBox{static_cast<double>(gPreviewLeft), static_cast<double>(gPreviewTop), 4500, 3000}));
  EXPECT_EQ(panel.lstviewPDZ->ColumnWidth(0), 500);
  EXPECT_EQ(panel.lstviewPDZ->View()->header()->sectionSize(0), TwipsToPixels(500));
  EXPECT_EQ(panel.lstviewPDZ->ColumnWidth(1), 2100);
  EXPECT_EQ(Arrows(panel), (std::vector<std::int16_t>{ui::ListView::kNoArrow, ui::ListView::kArrowUp}));
}

TEST_F(PdzPreviewPanel, StoredGeometryOfZeroOrLessOpensAtTheDefaultsInsideTheWindow) {
  gPreviewLeft = -5;
  gPreviewTop = 0;
  gPreviewWidth = 0;
  gPreviewHeight = -1;
  SpcPreview& panel = Open();
  const view::PreviewBox main = MainBox();
  EXPECT_EQ(gPreviewWidth, 3555);
  EXPECT_EQ(gPreviewHeight, 4440);
  // Two tool strips' heights below the strip's top.
  EXPECT_NEAR(gPreviewTop,
              main.top + PixelsToTwips(window->ZPictool->y()) + 2 * PixelsToTwips(window->ZPictool->height()), 1.0);
  const view::PreviewBox box = panel.ScreenBox();
  EXPECT_NEAR(box.width, 3555, 15);
  EXPECT_NEAR(box.height, 4440, 15);
  // Its place then obeys the activation's rules: within the main window, below the tool strip.
  EXPECT_GE(box.left, PixelsToTwips(ClientOrigin().x()));
  EXPECT_LE(box.left + box.width, main.left + main.width);
  EXPECT_LE(box.top + box.height, main.top + main.height);
}

TEST_F(PdzPreviewPanel, DraggedBeyondTheEdgesItIsKeptInside) {
  Spectrum("a.pdz");
  SpcPreview& panel = Open();
  const QWidget* client = window->centralWidget();
  QWidget* caption = panel.CaptionStrip();
  const QPoint grab(10, caption->height() / 2);

  // Beyond the right and bottom edges: pushed back inside when the drag ends.
  Drag(caption, grab, QPoint(client->width(), client->height()));
  const view::PreviewBox main = MainBox();
  view::PreviewBox box = panel.ScreenBox();
  EXPECT_NEAR(box.left + box.width, main.left + main.width, 15);
  EXPECT_NEAR(box.top + box.height, main.top + main.height, 15);

  // Left of the client area: to its left edge; above the tool strip: to the client area's top.
  Drag(caption, grab, QPoint(-2 * client->width(), -2 * client->height()));
  EXPECT_EQ(panel.pos(), QPoint(0, 0));

  // Dragged up into the tool strip's room: to the top as well.
  panel.move(100, 300);
  Drag(caption, grab, QPoint(0, -(300 - window->ZPictool->y())));
  EXPECT_EQ(panel.pos(), QPoint(100, 0));

  // The grip sizes the panel; smaller than 720 x 720 twips it grows back.
  QWidget* grip = panel.SizeGrip();
  Drag(grip, QPoint(2, 2), QPoint(40 - panel.width(), 30 - panel.height()));
  EXPECT_EQ(panel.size(), QSize(TwipsToPixels(720), TwipsToPixels(720)));
  Drag(grip, QPoint(2, 2), QPoint(60, 70));
  EXPECT_EQ(panel.size(), QSize(TwipsToPixels(720) + 60, TwipsToPixels(720) + 70));
}

TEST_F(PdzPreviewPanel, FocusEnteringThePanelKeepsItInside) {
  SpcPreview& panel = Open();
  window->activateWindow();
  window->PicSpec->setFocus();
  QApplication::processEvents();
  panel.move(-200, panel.y());
  panel.lstviewPDZ->View()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(panel.isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(panel.x(), 0);
}

TEST_F(PdzPreviewPanel, PathChoosesTheFolderAndCancelListsAgain) {
  Spectrum("first.pdz", 1024);
  fs::create_directory(dir.path() / "other");
  const fs::path other = dir.path() / "other" / "Second.PDZ";
  pdz::InstrumentFile(Header(512, 20.0), pdz::Extended(), pdz::Counts(512, 3)).writeTo(other.string());
  std::ofstream((dir.path() / "other" / "third.pdz").string()) << "x";
  gSampleName = "first";
  SpcPreview& panel = Open();
  ASSERT_EQ(Selected(panel), "first");

  // A cancel lists the folder again and loads the current sample's file again.
  ui.dialogs().ExpectFileDialog("Read File", "");
  gPdzLoaded = false;
  panel.Menus().Action("MPath")->trigger();
  const ui::DialogCall& cancelled = ui.dialogs().calls().back();
  EXPECT_EQ(cancelled.file.initialDir, dir.path().string() + "/");
  EXPECT_EQ(cancelled.file.filter, "PDZ data (*.pdz)|*.pdz");
  EXPECT_EQ(cancelled.file.flags, ui::kCdlOfnFileMustExist);
  EXPECT_EQ(Names(panel), std::vector<std::string>{"first"});
  EXPECT_TRUE(gPdzLoaded);

  // A choice lists the chosen file's folder; the chosen file is selected and loaded.
  ui.dialogs().ExpectFileDialog("Read File", other.string());
  panel.Menus().Action("MPath")->trigger();
  EXPECT_EQ(panel.Folder(), (dir.path() / "other").string());
  EXPECT_EQ(Names(panel), (std::vector<std::string>{"Second", "third"}));
  EXPECT_EQ(Selected(panel), "Second");
  EXPECT_EQ(gFileName, other.string());
  EXPECT_EQ(gPDZHeader[0].NumChannels, 512);
}

TEST_F(PdzPreviewPanel, PlaceSizeWidthsAndSortComeBackAfterClosing) {
  Spectrum("a.pdz", 256, k2023Dec31);
  Spectrum("b.pdz", 256, k2024Jan05);
  SpcPreview& first = Open();
  first.setGeometry(120, 110, 280, 260);
  first.lstviewPDZ->View()->header()->resizeSection(0, 70);  // as the user drags the border
  ClickHeader(first, 1);
  ClickHeader(first, 1);  // "Date" descending
  const view::PreviewBox box = first.ScreenBox();
  CloseByOk();
  EXPECT_EQ(SpcPreviewForm().Peek(), nullptr);
  EXPECT_EQ(gPreviewLeft, box.left);
  EXPECT_EQ(gPreviewWidth, 280 * 15);
  EXPECT_EQ(gPreviewColWidth[1], 70 * 15);
  EXPECT_EQ(gPreviewSortColumn, 1);
  EXPECT_EQ(gPreviewSortOrder, 1);

  SpcPreview& again = Open();
  EXPECT_EQ(again.geometry(), QRect(120, 110, 280, 260));
  EXPECT_EQ(again.lstviewPDZ->ColumnWidth(0), 70 * 15);
  // "Date" descending, as texts: 12/31/2023 before 01/05/2024.
  EXPECT_EQ(Names(again), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Arrows(again), (std::vector<std::int16_t>{ui::ListView::kNoArrow, ui::ListView::kArrowUp}));
  // One click on "Date" reverses it.
  ClickHeader(again, 1);
  EXPECT_EQ(Names(again), (std::vector<std::string>{"b", "a"}));
}

// The whole program's start and end: the settings file carries the panel across a restart, also
// when the panel is still open as the program ends.
class PdzPreviewAcrossRuns : public test::ProgramTest {
 protected:
  void TearDown() override { Program_Stop(form); }
  void Start() {
    form = Program_Start("");
    QApplication::processEvents();
  }
  void ShutDown() {
    bool openError = false;
    EXPECT_THROW(CloseShutDown(*form, openError), ProgramEnded);
    Program_Stop(form);
  }
  SpcPreview& OpenPreview() {
    form->Menus().Action("MnFile(3)")->trigger();
    return *SpcPreviewForm().Peek();
  }

  test::ProgramFolderCopy folder;
  test::ScriptedUi ui;
  std::unique_ptr<QvPilot> form;
};

TEST_F(PdzPreviewAcrossRuns, PanelOpenAtTheEndComesBackAfterARestart) {
  Start();
  SpcPreview& panel = OpenPreview();
  // Below the tool strip's room, which a panel above it would leave for the client area's top.
  panel.setGeometry(150, 120, 300, 250);
  panel.lstviewPDZ->SetColumnWidth(1, 2400);
  panel.lstviewPDZ_ColumnClick(0);  // "Name" descending
  const view::PreviewBox box = panel.ScreenBox();
  ShutDown();
  EXPECT_EQ(SpcPreviewForm().Peek(), nullptr);

  gPreviewLeft = gPreviewTop = gPreviewWidth = gPreviewHeight = 0;
  gPreviewColWidth = {0, 0, 0};
  gPreviewSortOrder = 0;
  Start();
  EXPECT_EQ(gPreviewLeft, box.left);
  EXPECT_EQ(gPreviewTop, box.top);
  EXPECT_EQ(gPreviewWidth, 300 * 15);
  EXPECT_EQ(gPreviewHeight, 250 * 15);
  EXPECT_EQ(gPreviewColWidth[2], 2400);
  EXPECT_EQ(gPreviewSortColumn, 0);
  EXPECT_EQ(gPreviewSortOrder, 1);
  SpcPreview& again = OpenPreview();
  EXPECT_EQ(again.ScreenBox(), box);
  EXPECT_EQ(again.lstviewPDZ->ColumnWidth(1), 2400);
  EXPECT_EQ(Arrows(again), (std::vector<std::int16_t>{ui::ListView::kArrowUp, ui::ListView::kNoArrow}));
}

}  // namespace
}  // namespace q5::viewforms
