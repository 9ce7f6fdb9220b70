// Font names from the program's forms and the installed families that draw them.
#include "platform/ui/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <string>

#include "tests/support/qt_app_test.h"

namespace q5::ui {
namespace {

class ControlsFonts : public test::QtAppTest {};

TEST_F(ControlsFonts, DesignFontsMapToTheirStandInsAndOthersToWhatIsInstalled) {
  const std::string fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
  const std::pair<std::string, std::string> cases[] = {
      {"MS Sans Serif", "DejaVu Sans"},
      {"ms sans serif", "DejaVu Sans"},
      {"Terminal", "DejaVu Sans Mono"},
      {"TERMINAL", "DejaVu Sans Mono"},
      {"DejaVu Serif", "DejaVu Serif"},  // installed: kept
      {"dejavu serif", "DejaVu Serif"},  // in the installed spelling
      {"MS Sans", fixed},                // only the whole name is a design font
      {"No Such Family 7", fixed},
      {"", fixed},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(InstalledFamily(name).toStdString(), family) << name;
}

}  // namespace
}  // namespace q5::ui
