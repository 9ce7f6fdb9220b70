/*
 * Builds and shows the modal About box: a fixed layout of labels and an OK button, filled on load
 * with the program title, the company, the loaded libraries' versions and facts about the user and
 * the machine. The constructor sets fonts, separator lines and the OK handler. Form_Load then
 * centres the box, fills the system lines, sets the version text and grows the box to fit it
 * before setting the title. System facts come from the platform unless a set has been injected
 * with SetSystemFacts. MnAbout_Click stores the owner, which the form slot's factory reads when it
 * creates the box, then shows the box modally and unloads it.
 */
#include "file_commands/forms/ed_abot.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/fonts.h"
#include "platform/ui/twips.h"
#include "platform/vbrt/format.h"
#include "platform/win32/text.h"
#include "program/globals.h"
#include "program/library_binder.h"
#include "program/parser_versions.h"
#include "program/version.h"
#include "spectrum_library/library_info.h"

namespace q5::filesforms {

namespace {

using ui::ControlEntry;
using ui::ControlKind;

// The form size, the separator line tops, and the inner margin and width, all in twips, which
// ui::FormTwipsToPixels turns into pixels.
constexpr int kFormWidth = 5760;
constexpr int kFormHeight = 4440;
constexpr int kLineTop1 = 1140;
constexpr int kLineTop2 = 2460;
constexpr int kInnerLeft = 120;
constexpr int kInnerWidth = 5520;

constexpr char kTitleLine[] = "ZLab1(0)";
constexpr char kCompanyLine[] = "ZLab1(1)";
constexpr char kVersionLine[] = "ZLab1(2)";
constexpr char kOrganisationLine[] = "ZLab1(5)";
constexpr char kOwnerLine[] = "ZLab1(6)";
constexpr char kMemoryLine[] = "Lab1(2)";
constexpr char kSystemLine[] = "Lab1(3)";
constexpr char kOK[] = "CmdOK";

// ZLab1 0 to 2, 5 and 6 and Lab1 2 and 3 get their captions when the box loads; ZLab1 4 and OK
// keep the captions given here.
constexpr std::array kControls = {
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 0,
                 .left = kInnerLeft,
                 .top = 180,
                 .width = kInnerWidth,
                 .height = 420},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 1,
                 .left = kInnerLeft,
                 .top = 630,
                 .width = kInnerWidth,
                 .height = 420},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 2,
                 .left = kInnerLeft,
                 .top = 1230,
                 .width = kInnerWidth,
                 .height = 1140},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 4,
                 .caption = "This product is licensed to :",
                 .left = kInnerLeft,
                 .top = 2580,
                 .width = kInnerWidth,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 5,
                 .left = kInnerLeft,
                 .top = 2880,
                 .width = kInnerWidth,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "ZLab1",
                 .index = 6,
                 .left = kInnerLeft,
                 .top = 3150,
                 .width = kInnerWidth,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "Lab1",
                 .index = 0,
                 .left = 2520,
                 .top = 3600,
                 .width = 1500,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "Lab1",
                 .index = 1,
                 .left = 2520,
                 .top = 3870,
                 .width = 1500,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "Lab1",
                 .index = 2,
                 .left = kInnerLeft,
                 .top = 3600,
                 .width = 2880,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kLabel,
                 .name = "Lab1",
                 .index = 3,
                 .left = kInnerLeft,
                 .top = 3870,
                 .width = 2880,
                 .height = 255},
    ControlEntry{.kind = ControlKind::kCommandButton,
                 .name = "CmdOK",
                 .caption = "OK",
                 .left = 4320,
                 .top = 3660,
                 .width = 1215,
                 .height = 375},
};

// Facts set through SetSystemFacts; while one is held, SystemFacts_Read answers it instead of
// asking the platform.
std::optional<SystemFacts>& InjectedFacts() {
  static std::optional<SystemFacts> facts;
  return facts;
}

// The parent for the next box the slot creates; as a QPointer it reads null once that widget is
// destroyed.
QPointer<QWidget>& AboutOwner() {
  static QPointer<QWidget> owner;
  return owner;
}

// A font of the form's design family as the platform resolves it, at the given point size and
// weight.
QFont DesignFont(double points, bool bold) {
  QFont font(ui::InstalledFamily("MS Sans Serif"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// A text with CR LF line ends, as a label shows it.
// The version text names each library by the file it was on the system it was designed for
// ("Quarnex.DLL"); here it names the files this program loaded from its folder, and the second
// equation parser, which the program's calls do not need, beside the first.
std::string LoadedLibraryNames(std::string text) {
  // Each library's designed name is rewritten to the file loaded: "libQuarnex.so" has 13
  // characters, substr(3, 7) drops "lib" and ".so" to give "Quarnex", and ".DLL" is appended.
  for (const core::Library library : {core::Library::Quarnex, core::Library::ZELQ5Parser, core::Library::Drevik}) {
    const std::string file = core::LibraryFileName(library);                // "libQuarnex.so"
    const std::string designed = file.substr(3, file.size() - 6) + ".DLL";  // "Quarnex.DLL"
    // The search resumes past the inserted file name, so a replacement is never matched again.
    for (std::size_t at = text.find(designed); at != std::string::npos; at = text.find(designed, at + file.size())) {
      text.replace(at, designed.size(), file);
    }
  }
  // Without the second parser's version text, the line says its file was not found.
  std::string vran = std::string("File not found: ") + core::kVranParserFile;
  if (const std::optional<std::string> version = core::VranParser_VersionText()) {
    vran = *version;
    // Control characters such as line breaks become spaces, keeping the parser's text on one line.
    for (char& c : vran) {
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    if (const std::size_t at = vran.find("VranParser.DLL"); at != std::string::npos) {
      vran.replace(at, std::string_view("VranParser.DLL").size(), core::kVranParserFile);
    }
  }
  return text + "\r\n" + vran;
}

// Drops the CR of each CR LF pair so a label breaks the line once: "a\r\nb" becomes "a\nb", while
// a lone CR stays.
std::string LabelLines(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// Injected facts take the place of the login name, full name, physical memory and system version
// read from the platform.
SystemFacts SystemFacts_Read() {
  if (const std::optional<SystemFacts>& injected = InjectedFacts()) return *injected;
  return SystemFacts{win32::LoginName(), win32::UserFullName(), win32::TotalPhysicalMemory(),
                     win32::SystemVersion_Read()};
}

void SetSystemFacts(std::optional<SystemFacts> facts) { InjectedFacts() = std::move(facts); }

// Bytes in decimal megabytes with one decimal place: 8,000,000,000 bytes give "Sys Mem: 8000.0MB".
std::string SysMemText(std::uint64_t bytes) {
  return "Sys Mem: " + win32::Utf16ToUtf8(vbrt::Format(static_cast<double>(bytes) / 1e6, u"#0.0")) + "MB";
}

EdAbot::EdAbot(QWidget* parent) : ui::ModalForm(parent), controls_(*this, kControls) {
  setObjectName(kEdAbotName);
  // The size is fixed from the twips design; only FitVersionLines enlarges it later.
  setFixedSize(ui::FormTwipsToPixels(kFormWidth), ui::FormTwipsToPixels(kFormHeight));

  // Two sunken separator lines across the inner width, 2 pixels high, named Line1 and Line2 by
  // their top.
  for (const int top : {kLineTop1, kLineTop2}) {
    auto* line = new QFrame(this);
    line->setObjectName(top == kLineTop1 ? "Line1" : "Line2");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(ui::FormTwipsToPixels(kInnerLeft), ui::FormTwipsToPixels(top), ui::FormTwipsToPixels(kInnerWidth),
                      2);
  }

  // Every label gets the bold design font first, so the title and company fonts set next must come
  // after this loop to override it.
  const QFont bold = DesignFont(8.25, true);
  for (const std::string& name : controls_.Controls()) {
    if (auto* label = controls_.As<QLabel>(name)) label->setFont(bold);
  }
  controls_.As<QLabel>(kTitleLine)->setFont(DesignFont(13.5, true));
  QFont company(QStringLiteral("Arial"));
  company.setPointSizeF(14.25);
  controls_.As<QLabel>(kCompanyLine)->setFont(company);
  // The title, company, version, organisation and owner lines centre and wrap, so a long text
  // grows downwards within its label.
  for (const char* name : {kTitleLine, kCompanyLine, kVersionLine, kOrganisationLine, kOwnerLine}) {
    auto* label = controls_.As<QLabel>(name);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
  }
  // Plain text keeps captions taken from the registry or from library text from being read as
  // rich-text markup.
  for (const std::string& name : controls_.Controls()) {
    if (auto* label = controls_.As<QLabel>(name)) label->setTextFormat(Qt::PlainText);
  }

  // Default and auto-default let Enter press OK, whose handler closes the box through cmdOK_Click.
  auto* ok = controls_.As<QPushButton>(kOK);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  controls_.SetHandler(kOK, [this] { cmdOK_Click(); });
}

void EdAbot::Form_Load() {
  setWindowTitle(QString::fromStdString(std::string("About ") + core::kProgramTitle));
  // The system lines come first, then the version caption; FitVersionLines measures that caption,
  // so it must run after the caption is set.
  About_SystemInfo_Show();
  controls_.SetCaption(kVersionLine, LabelLines(LoadedLibraryNames(core::gVersionInfo)));
  FitVersionLines();
  std::string title = core::kProgramTitle;
  // The title gains " Q5 MODE" when the library reports a nonzero mode, then " BETA" for a beta
  // revision.
  if (Q5_QUARNEX(Q5Mode_Get)() != 0) title += " Q5 MODE";
  if (core::IsBetaRevision(core::VersionRevision())) title += " BETA";
  controls_.SetCaption(kTitleLine, title);
  controls_.SetCaption(kCompanyLine, core::kCompanyName);
}

void EdAbot::FitVersionLines() {
  auto* version = controls_.As<QLabel>(kVersionLine);
  // The extra height is what the wrapped text needs at the label's width minus the label's current
  // height; a text that fits changes nothing, and the box never shrinks.
  const int extra = version->heightForWidth(version->width()) - version->height();
  if (extra <= 0) return;
  const int below = version->geometry().bottom();
  // Direct children whose top lies below the label's bottom move down by the extra height, the
  // second separator line, the lower labels and the button among them; then the label and the
  // fixed form size grow by the same amount.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->y() > below) w->move(w->x(), w->y() + extra);
  }
  version->resize(version->width(), version->height() + extra);
  setFixedSize(width(), height() + extra);
}

void EdAbot::About_SystemInfo_Show() {
  // Centres on the whole geometry of the owner's screen, or of the primary screen when there is no
  // parent.
  QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  const SystemFacts facts = SystemFacts_Read();
  std::string organisation;
  // Without the organisation the login is not shown either.
  if (win32::Registry_ReadValue(win32::kHkeyLocalMachine, kRegisteredKey, "RegisteredOrganization", organisation)) {
    controls_.SetCaption(kOrganisationLine, organisation + "   Login: " + facts.loginName);
  }
  std::string owner;
  // The registered owner is preferred; the user's full name stands in when it cannot be read.
  if (win32::Registry_ReadValue(win32::kHkeyLocalMachine, kRegisteredKey, "RegisteredOwner", owner)) {
    controls_.SetCaption(kOwnerLine, owner);
  } else {
    controls_.SetCaption(kOwnerLine, facts.fullName);
  }
  // The memory and system lines are set only when those facts are known; otherwise the labels keep
  // their earlier captions.
  if (facts.memoryBytes > 0) controls_.SetCaption(kMemoryLine, SysMemText(facts.memoryBytes));
  if (!facts.version.name.empty()) {
    controls_.SetCaption(kSystemLine, facts.version.name + " OS:" + std::to_string(facts.version.major) + "." +
                                          std::to_string(facts.version.minor));
  }
}

void EdAbot::cmdOK_Click() { Unload(); }

void EdAbot::keyPressEvent(QKeyEvent* event) {
  // Escape with no modifier clicks OK through the control table, taking the button's own path;
  // other keys go to the base form.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    controls_.Click(kOK);
    return;
  }
  ui::ModalForm::keyPressEvent(event);
}

ui::FormSlot<EdAbot>& EdAbotForm() {
  // One slot for the name; its factory makes the box with the owner last stored by MnAbout_Click
  // as parent.
  return ui::SingleFormSlot<EdAbot>(kEdAbotName, {}, {}, [] { return std::make_unique<EdAbot>(AboutOwner().data()); });
}

void MnAbout_Click(QWidget* owner) {
  ui::FormSlot<EdAbot>& slot = EdAbotForm();
  // A box left loaded for another window is made afresh for this one.
  if (EdAbot* loaded = slot.Peek(); loaded != nullptr && loaded->parentWidget() != owner) slot.Unload();
  // The owner is stored before showing because the slot's factory reads it when it creates the
  // box.
  AboutOwner() = owner;
  ui::ShowModalThenUnload(slot, owner);
}

}  // namespace q5::filesforms
