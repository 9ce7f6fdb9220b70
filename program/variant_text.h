// Texts the libraries hand back in a caller's VARIANT.
#pragma once

#include <string>

#include "platform/oleaut/oleaut.h"

namespace q5::core {

// The VARIANT's text as UTF-8 ("" when it holds no text); the VARIANT is cleared.
std::string TakeVariantText(VARIANT& v);

}  // namespace q5::core
