// Export macro of Drevik: exports are C functions with the system's names; everything else stays
// hidden inside the library (namespace drevik).
#pragma once

#define DREVIK_API extern "C" __attribute__((visibility("default")))
