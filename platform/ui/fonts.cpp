#include "platform/ui/fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace q5::ui {

namespace {

// The families of similar build that draw a design font wherever they are installed.
constexpr char kSansDesignName[] = "MS Sans Serif";
constexpr char kSansPreferred[] = "DejaVu Sans";
constexpr char kFixedDesignName[] = "Terminal";
constexpr char kFixedPreferred[] = "DejaVu Sans Mono";

// The installed family's own spelling, or an empty text when the system lacks it.
QString Installed(const QString& family) {
  const QStringList families = QFontDatabase::families();
  const auto found = std::find_if(families.begin(), families.end(),
                                  [&](const QString& f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
  return found != families.end() ? *found : QString();
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
using FontSet = std::unique_ptr<FcFontSet, FontSetFree>;

// The face's family name; its English one where it has names in several languages, as the toolkit
// lists the family.
std::string FamilyOf(const FcPattern* font) {
  int index = 0;
  FcChar8* lang = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch; ++i) {
    if (std::string_view(reinterpret_cast<const char*>(lang)) == "en") {
      index = i;
      break;
    }
  }
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, index, &family) != FcResultMatch || family == nullptr) return {};
  return reinterpret_cast<const char*>(family);
}

// A face whose letters take their own widths (no mono, dual or cell spacing) and that has the
// Latin letters the forms' texts are written in.
bool ProportionalLatin(const FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing != FC_PROPORTIONAL) return false;
  FcCharSet* letters = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &letters) != FcResultMatch) return false;
  for (FcChar32 c = 'A'; c <= 'Z'; ++c) {
    if (!FcCharSetHasChar(letters, c) || !FcCharSetHasChar(letters, c + ('a' - 'A'))) return false;
  }
  return true;
}

// The pattern of a family name with the configuration's rules applied, as a match asks it.
Pattern Substituted(FcConfig* config, const char* family) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return pattern;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

// Whether the configuration's rules file this family under the sans-serif families: the first
// generic name its substitution brings is "sans-serif".
bool FiledAsSans(FcConfig* config, const std::string& family) {
  const Pattern pattern = Substituted(config, family.c_str());
  FcChar8* name = nullptr;
  for (int i = 0; pattern && FcPatternGetString(pattern.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    const std::string generic = reinterpret_cast<const char*>(name);
    if (generic == "sans-serif") return true;
    if (generic == "serif" || generic == "monospace") return false;
  }
  return false;
}

// The desktop's general sans font: what fontconfig answers for "sans-serif". A configuration
// whose answer is fixed-pitch (its preferred sans families are all missing, and the fonts sort by
// name) gives the preferred stand-in where installed, else the first proportional family it files
// under sans-serif, else any proportional family. Empty without fontconfig or fonts.
QString DesktopSansFamily() {
  FcConfig* config = FcConfigGetCurrent();
  if (config == nullptr) return {};
  const Pattern pattern = Substituted(config, "sans-serif");
  if (!pattern) return {};
  FcResult result = FcResultNoMatch;
  const Pattern answer(FcFontMatch(config, pattern.get(), &result));
  if (answer && ProportionalLatin(answer.get())) return QString::fromStdString(FamilyOf(answer.get()));
  const FontSet sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
  if (!sorted) return answer ? QString::fromStdString(FamilyOf(answer.get())) : QString();
  const std::span<FcPattern*> fonts(sorted->fonts, static_cast<std::size_t>(std::max(0, sorted->nfont)));
  const auto first = [&](const auto& fits) {
    const auto found =
        std::find_if(fonts.begin(), fonts.end(), [&](FcPattern* f) { return ProportionalLatin(f) && fits(f); });
    return found != fonts.end() ? QString::fromStdString(FamilyOf(*found)) : QString();
  };
  QString family = first([](FcPattern* f) { return FamilyOf(f) == kSansPreferred; });
  if (family.isEmpty()) family = first([config](FcPattern* f) { return FiledAsSans(config, FamilyOf(f)); });
  if (family.isEmpty()) family = first([](FcPattern*) { return true; });
  if (family.isEmpty() && answer) family = QString::fromStdString(FamilyOf(answer.get()));
  return family;
}

// Asked once, of fontconfig alone: on any thread, also before the application object.
const QString& DesktopSans() {
  static const QString family = DesktopSansFamily();
  return family;
}

// A family as the toolkit spells it: fontconfig's name, or that name with its foundry ("Nimbus Sans
// [urw]") where the toolkit lists the family under more than one foundry.
QString ToolkitSpelling(const QString& family) {
  const QStringList families = QFontDatabase::families();
  if (families.contains(family)) return family;
  const QString withFoundry = family + QStringLiteral(" [");
  const auto found =
      std::find_if(families.begin(), families.end(), [&](const QString& f) { return f.startsWith(withFoundry); });
  return found != families.end() ? *found : family;
}

// Asked once: the forms of a run all draw in one family.
const QString& FormsFamily() {
  static const QString family = [] {
    QString found = DesktopSans();
    if (found.isEmpty()) return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return ToolkitSpelling(found);
  }();
  return family;
}

}  // namespace

QString InstalledFamily(const std::string& designName) {
  QString wanted = QString::fromStdString(designName);
  if (wanted.compare(QLatin1String(kSansDesignName), Qt::CaseInsensitive) == 0) return FormsFamily();
  if (wanted.compare(QLatin1String(kFixedDesignName), Qt::CaseInsensitive) == 0)
    wanted = QLatin1String(kFixedPreferred);
  const QString family = wanted.isEmpty() ? QString() : Installed(wanted);
  return !family.isEmpty() ? family : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void ApplicationFont_Use() {
  if (QGuiApplication::instance() == nullptr) return;
  QFont font = QGuiApplication::font();
  const QString& family = FormsFamily();
  if (family.isEmpty() || font.families() == QStringList{family}) return;
  font.setFamilies({family});
  QGuiApplication::setFont(font);
}

QFont DesignFont() {
  QFont font(InstalledFamily(kSansDesignName));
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
  // Once read, the configuration is the library's for the whole process (the toolkit uses this
  // library too), so the toolkit's first font finds it ready; the forms' family is asked of it here,
  // off the thread that makes the application object.
  if (FcInit() == FcFalse) return;
  DesktopSans();
}

}  // namespace q5::ui
