// Export macro of ZELQ5Parser and VranParser: the two exports are C functions with the system's
// names; everything else stays hidden inside the library.
#pragma once

#define PARSER_API extern "C" __attribute__((visibility("default")))
