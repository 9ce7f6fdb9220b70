#include "file_commands/pdz_save.h"

namespace q5::files {

std::int32_t PdzSave(std::uint8_t) { return 0; }
std::int16_t FileDialog_Show(std::int32_t, std::int32_t) { return 1; }

}  // namespace q5::files
