#include "platform/ui/fonts.h"

#include <dlfcn.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <array>

namespace q5::ui {

namespace {

struct StandIn {
  const char* designName;
  const char* family;
};

constexpr std::array kStandIns = {
    StandIn{"MS Sans Serif", "DejaVu Sans"},
    StandIn{"Terminal", "DejaVu Sans Mono"},
};

// The installed family's own spelling, or an empty text when the system lacks it.
QString Installed(const QString& family) {
  const QStringList families = QFontDatabase::families();
  const auto found = std::find_if(families.begin(), families.end(),
                                  [&](const QString& f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
  return found != families.end() ? *found : QString();
}

}  // namespace

QString InstalledFamily(const std::string& designName) {
  QString wanted = QString::fromStdString(designName);
  for (const StandIn& s : kStandIns) {
    if (wanted.compare(QLatin1String(s.designName), Qt::CaseInsensitive) == 0) {
      wanted = QLatin1String(s.family);
      break;
    }
  }
  if (!wanted.isEmpty()) {
    const QString family = Installed(wanted);
    if (!family.isEmpty()) return family;
  }
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont DesignFont() {
  QFont font(InstalledFamily("MS Sans Serif"));
  font.setPointSizeF(kDesignPoints);
  return font;
}

double DesignFontScale() {
  if (QGuiApplication::instance() == nullptr) return 0.0;
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double average = QFontMetricsF(DesignFont()).horizontalAdvance(kLetters) / kLetters.size();
  // The stand-in never makes a form smaller than its design: a narrower font fits at plain twips.
  return std::max(1.0, average / kDesignAverageCharWidth);
}

FontListReadAhead::FontListReadAhead() {
  if (QGuiApplication::instance() == nullptr) return;
  thread_ = std::thread([] { QFontDatabase::families(); });
}

FontListReadAhead::~FontListReadAhead() {
  if (thread_.joinable()) thread_.join();
}

void FontConfiguration_Load() {
  // The toolkit's own copy of the configuration library, when it uses one: once read, the
  // configuration is the library's for the whole process, so the toolkit's first font finds it ready.
  void* library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return;
  using Init = int (*)();
  if (const auto init = reinterpret_cast<Init>(::dlsym(library, "FcInit"))) init();
  ::dlclose(library);
}

}  // namespace q5::ui
