// Export macros of Quarnex: exports are C functions and data with the system's names; everything
// else stays hidden inside the library.
#pragma once

#define QUARNEX_API extern "C" __attribute__((visibility("default")))
#define QUARNEX_API_DATA extern "C" __attribute__((visibility("default")))
