// The main window from the keyboard: Tab walks every control that takes keys, each showing that it
// has them and named for a reader; the view's tool images and the connection disc are among them,
// pressed with the space bar (the disc with Enter too); and in each menu a letter leads to one item,
// but where the system's own texts share it.
#include "main_window/qv_pilot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "program/globals.h"
#include "tests/support/qt_app_test.h"

namespace q5::app {
using namespace q5::core;
namespace {

class QvPilotKeys : public test::QtAppTest {
 protected:
  void SetUp() override {
    Globals_InitDefaults();
    gSpecMouseDown = false;
    gAcquiring = false;
    window_ = std::make_unique<QvPilot>();
    // Connected, so that Start is in the row as well.
    window_->Connection_ShowState(true);
    window_->resize(1024, 768);
    window_->show();
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    QApplication::processEvents();
  }

  static QWidget* Focused() { return QApplication::focusWidget(); }
  static std::string NameOf(const QWidget* w) { return w != nullptr ? w->objectName().toStdString() : "(none)"; }

  // The stops Tab reaches from `first`, in order, until it comes round to it again.
  std::vector<QWidget*> TabWalk(QWidget* first) {
    first->setFocus();
    QApplication::processEvents();
    std::vector<QWidget*> stops{Focused()};
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(Focused(), Qt::Key_Tab);
      if (Focused() == stops.front()) break;
      stops.push_back(Focused());
    }
    EXPECT_EQ(Focused(), stops.front()) << "Tab comes round to the first stop";
    return stops;
  }

  // Whether two pictures of one size differ in the ring of their outermost `width` pixels.
  static bool RingDiffers(const QImage& a, const QImage& b, int width) {
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const bool ring = x < width || y < width || x >= a.width() - width || y >= a.height() - width;
        if (ring && a.pixel(x, y) != b.pixel(x, y)) return true;
      }
    }
    return false;
  }

  // Each stop drawn with the focus and without it: the two pictures differ; an image's (a tool, the
  // disc) round its picture, where a frame shows it, not only over the picture.
  static void ExpectEachShowsItsFocus(const std::vector<QWidget*>& stops) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
      QWidget* stop = stops[i];
      SCOPED_TRACE(NameOf(stop));
      stop->setFocus();
      QApplication::processEvents();
      ASSERT_TRUE(stop->hasFocus());
      const QImage focused = stop->grab().toImage();
      stops[(i + 1) % stops.size()]->setFocus();
      QApplication::processEvents();
      const QImage unfocused = stop->grab().toImage();
      EXPECT_NE(focused, unfocused) << "nothing shows that the control has the keys";
      if (qobject_cast<QToolButton*>(stop) != nullptr) {
        EXPECT_TRUE(RingDiffers(focused, unfocused, 2)) << "no frame round the image";
      }
    }
  }

  static std::vector<std::string> Names(const std::vector<QWidget*>& stops) {
    std::vector<std::string> names;
    for (const QWidget* w : stops) names.push_back(NameOf(w));
    return names;
  }

  // What a reader says for a control.
  static std::string ReaderName(QWidget* w) {
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(w);
    return reader != nullptr ? reader->text(QAccessible::Name).toStdString() : "";
  }

  std::unique_ptr<QvPilot> window_;
};

// Not connected, the row begins at Clear and the red disc is a stop; connected, at Start, and the green
// disc is. The energy scale, which takes no key, is none.
TEST_F(QvPilotKeys, TabWalksEveryStopInRowOrderEachShowingItsFocusAndNamedForAReader) {
  const std::vector<std::string> tools = {"comboboxOverLay", "Sp0Home", "Sp2Up", "Sp3Down", "Sp4Cmp", "Sp5Exp"};
  struct State {
    bool connected;
    std::vector<std::string> row;
    std::map<std::string, std::string> names;  // the stops whose name a reader must say exactly
  };
  const State states[] = {
      {false,
       {"CmdClear"},
       {{"imgNotConnected", "Connect (not connected)"}, {"TxtLab", "Sample name"}, {"PicSpec", "Spectrum"}}},
      {true,
       {"cmdStart", "CmdClear"},
       {{"cmdStart", "Start"}, {"imgConnected", "Disconnect (connected)"}, {"TxtLab", "Sample name"}}},
  };
  for (const State& state : states) {
    SCOPED_TRACE(state.connected ? "connected" : "not connected");
    window_->Connection_ShowState(state.connected);
    QApplication::processEvents();
    std::vector<std::string> expected = state.row;
    expected.insert(expected.end(), tools.begin(), tools.end());
    for (const char* name : {state.connected ? "imgConnected" : "imgNotConnected", "TxtLab", "PicSpec"}) {
      expected.emplace_back(name);
    }
    const std::vector<QWidget*> stops = TabWalk(state.connected ? window_->cmdStart : window_->CmdClear);
    EXPECT_EQ(Names(stops), expected);
    for (QWidget* stop : stops) {
      const auto exact = state.names.find(NameOf(stop));
      if (exact != state.names.end()) {
        EXPECT_EQ(ReaderName(stop), exact->second);
      } else {
        EXPECT_NE(ReaderName(stop), "") << NameOf(stop) << ": a reader says nothing there";
      }
    }
    ExpectEachShowsItsFocus(stops);
  }
}

// With the peak-identification bar and the evaluation's lists shown, their controls join the walk.
TEST_F(QvPilotKeys, TheBarAndTheListsJoinTheWalkAndShowTheirFocus) {
  window_->SetPkIdBarVisible(true);
  window_->SetListBoxVisible("IntList", true);
  window_->SetListBoxVisible("SampleList", true);
  QApplication::processEvents();
  const std::vector<QWidget*> stops = TabWalk(window_->cmdStart);
  const std::vector<std::string> names = Names(stops);
  for (const char* name : {"CmdPkID(0)", "CmdPkID(6)", "TxtPkId", "CmbEmList", "IntList", "SampleList"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "PicPkId"), names.end()) << "the bar itself takes no keys";
  ExpectEachShowsItsFocus(stops);
}

TEST_F(QvPilotKeys, ViewToolsAreNamedAndPressedFromTheKeyboard) {
  struct Tool {
    QToolButton* image;
    const char* name;
  };
  const Tool tools[] = {{window_->Sp0Home, "Full view"},
                        {window_->Sp2Up, "Gain up"},
                        {window_->Sp3Down, "Gain down"},
                        {window_->Sp4Cmp, "Zoom out"},
                        {window_->Sp5Exp, "Zoom in"}};
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(tool.image);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), tool.name);
    int clicks = 0;
    const auto counted = QObject::connect(tool.image, &QToolButton::clicked, [&clicks] { ++clicks; });
    tool.image->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tool.image, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    QObject::disconnect(counted);
  }
  // The press does what the click does: gain up doubles the vertical gain.
  gVertGain = 4.0f;
  window_->Sp2Up->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window_->Sp2Up, Qt::Key_Space);
  EXPECT_EQ(gVertGain, 8.0f);

  // A click leaves the keys with the spectrum, where its arrow keys go.
  window_->PicSpec_SetFocus();
  QTest::mouseClick(window_->Sp5Exp, Qt::LeftButton);
  EXPECT_EQ(Focused(), window_->PicSpec);
}

// The disc in either state: a press of the space bar or of Enter is one click, as the mouse's; a held
// Enter presses it once.
TEST_F(QvPilotKeys, TheConnectionDiscIsPressedBySpaceAndByEnter) {
  for (QToolButton* disc : {window_->imgNotConnected, window_->imgConnected}) {
    SCOPED_TRACE(NameOf(disc));
    window_->Connection_ShowState(disc == window_->imgConnected);
    QApplication::processEvents();
    int clicks = 0;
    const auto counted = QObject::connect(disc, &QToolButton::clicked, [&clicks] { ++clicks; });
    disc->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(disc->hasFocus());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(key);
      clicks = 0;
      QTest::keyClick(disc, key);
      EXPECT_EQ(clicks, 1);
    }
    clicks = 0;
    QTest::keyPress(disc, Qt::Key_Return);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(disc, &repeat);
    QTest::keyRelease(disc, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "a held Enter";
    QObject::disconnect(counted);
  }
}

// The disc's focus frame goes whole when another window takes the keys, also where a logical pixel is
// more than one on the screen (a scale of 1.25, 120 dots per inch): no pixel of the frame's colour is
// left in the window's picture round the disc, as the window shows it (its backing store, not a fresh
// drawing of the disc).
TEST_F(QvPilotKeys, TheDiscsFocusFrameGoesWholeWhenAnotherWindowIsActive) {
  QToolButton* disc = window_->imgNotConnected;
  window_->Connection_ShowState(false);
  QApplication::processEvents();
  const QColor frame = disc->palette().color(QPalette::Active, QPalette::Highlight);
  // The pixels of the frame's colour round the disc, one logical pixel out, in the window's picture.
  const auto framePixels = [&] {
    const QImage shown = window_->screen()->grabWindow(window_->winId()).toImage();
    const double ratio = shown.devicePixelRatio();
    const QRect logical(disc->mapTo(window_.get(), QPoint(-1, -1)), disc->size() + QSize(2, 2));
    const QRect at(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio),
                   static_cast<int>(std::ceil(logical.width() * ratio)) + 1,
                   static_cast<int>(std::ceil(logical.height() * ratio)) + 1);
    int count = 0;
    for (int y = at.top(); y <= at.bottom(); ++y) {
      for (int x = at.left(); x <= at.right(); ++x) {
        if (shown.rect().contains(x, y) && shown.pixelColor(x, y).rgb() == frame.rgb()) ++count;
      }
    }
    return count;
  };
  window_->CmdClear->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_EQ(framePixels(), 0) << "the colour shows round the disc without its frame";
  QTest::keyClick(window_->CmdClear, Qt::Key_Tab);  // to the overlay list
  for (int i = 0; i < 10 && !disc->hasFocus(); ++i) QTest::keyClick(Focused(), Qt::Key_Tab);
  ASSERT_TRUE(disc->hasFocus());
  QApplication::processEvents();
  EXPECT_GT(framePixels(), 0) << "no frame with the keys";

  QWidget other;
  other.setWindowTitle("other");
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  QApplication::processEvents();
  ASSERT_FALSE(disc->hasFocus());
  EXPECT_EQ(framePixels(), 0) << "a piece of the frame stays";
}

// The keys stay in the disc's place when the state it shows changes, either way; keys elsewhere stay
// where they are.
TEST_F(QvPilotKeys, TheKeysFollowTheDiscWhenItsStateChanges) {
  for (const bool connected : {false, true, false}) {
    SCOPED_TRACE(connected ? "to connected" : "to not connected");
    QToolButton* before = connected ? window_->imgNotConnected : window_->imgConnected;
    QToolButton* after = connected ? window_->imgConnected : window_->imgNotConnected;
    window_->Connection_ShowState(!connected);
    QApplication::processEvents();
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(before->hasFocus());
    window_->Connection_ShowState(connected);
    QApplication::processEvents();
    EXPECT_EQ(Focused(), after);

    window_->TxtLab->setFocus(Qt::TabFocusReason);
    window_->Connection_ShowState(!connected);
    QApplication::processEvents();
    EXPECT_EQ(Focused(), window_->TxtLab);
  }
}

// The access key of a caption: the letter after a single "&", upper case; none without one.
char AccessKey(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
  }
  return 0;
}

TEST_F(QvPilotKeys, InEachMenuALetterLeadsToOneItemButWhereTheSystemsTextsShareIt) {
  // The system's own captions that share a letter in one menu; a press of the letter goes from one
  // to the next, Enter chooses.
  const std::map<std::string, std::map<char, std::set<std::string>>> shared = {
      {"M1File", {{'P', {"&PDZ Preview...", "&Print ..."}}}},
      {"M1Setup", {{'O', {"Spectrum &Overlay...", "&Other Options..."}}}},
      {"MTube", {{'Z', {"PD&Z Settings", "&ZEL Tube"}}}},
  };
  const ui::MenuTable& menus = window_->Menus();
  // Menu (the bar: "") -> letter -> the captions of its shown items that carry it.
  std::map<std::string, std::map<char, std::set<std::string>>> letters;
  for (const std::string& item : menus.Items()) {
    const std::string caption = menus.Caption(item);
    if (!menus.Visible(item) || caption == "-") continue;
    if (const char key = AccessKey(caption); key != 0) letters[menus.Parent(item)][key].insert(caption);
  }
  EXPECT_GE(letters.size(), 6u) << "the bar and its menus";
  for (const auto& [menu, keys] : letters) {
    for (const auto& [key, captions] : keys) {
      if (captions.size() < 2) continue;
      SCOPED_TRACE(menu + " " + std::string(1, key));
      const auto menuShared = shared.find(menu);
      ASSERT_NE(menuShared, shared.end())
          << "a letter shared by " << *captions.begin() << " and " << *captions.rbegin();
      const auto letterShared = menuShared->second.find(key);
      ASSERT_NE(letterShared, menuShared->second.end());
      EXPECT_EQ(captions, letterShared->second);
    }
  }
  for (const auto& [menu, keys] : shared) {
    for (const auto& [key, captions] : keys) EXPECT_EQ(letters[menu][key], captions) << menu << " " << key;
  }

  // In the File menu P goes to "&PDZ Preview..." and then to "&Print ...", choosing neither.
  QMenu* file = menus.Menu("M1File");
  int chosen = 0;
  QObject::connect(file, &QMenu::triggered, [&chosen] { ++chosen; });
  file->popup(window_->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  QTest::keyClick(file, Qt::Key_P);
  ASSERT_NE(file->activeAction(), nullptr);
  EXPECT_EQ(file->activeAction(), menus.Action("MnFile(3)"));
  QTest::keyClick(file, Qt::Key_P);
  EXPECT_EQ(file->activeAction(), menus.Action("MPrint"));
  EXPECT_EQ(chosen, 0);
  EXPECT_TRUE(file->isVisible());
  file->close();
}

}  // namespace
}  // namespace q5::app
