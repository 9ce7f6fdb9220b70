#pragma once

namespace q5::acqdialogs {}  // namespace q5::acqdialogs
