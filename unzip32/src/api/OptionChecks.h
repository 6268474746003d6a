// Checking the option fields of a call before anything is touched.
#pragma once

#include <string>

#include "UnZip32.h"

namespace unzip32 {

// Why the options cannot be honoured, or an empty string when they can.
std::string invalidOptions(const DCL &options);

}  // namespace unzip32
