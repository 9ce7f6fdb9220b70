// Export macro of the platform's shared library.
#pragma once
#define Q5_WIN32_API __attribute__((visibility("default")))
