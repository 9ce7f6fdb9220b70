// The writer module's entry. The .xlsx writing library and what it pulls in load only when the first
// workbook is made, not with the program: the module that holds them sits in the program folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/workbook/workbook.h"

namespace q5::workbook {

// Writes the sheets to `file` (native bytes), which the caller has made; answers 0 or the Win32
// code of the failure.
using XlsxWriteEntry = std::uint32_t (*)(const Sheet* sheets, std::size_t count, const char* file);

inline constexpr char kXlsxWriterModule[] = "libq5_xlsx_writer.so";
inline constexpr char kXlsxWriterEntry[] = "q5_xlsx_write";

}  // namespace q5::workbook
