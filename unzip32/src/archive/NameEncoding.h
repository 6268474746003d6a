// Turning stored entry names into UTF-8.
#pragma once

#include <string>

namespace unzip32 {

bool isValidUtf8(const std::string &text);
// Code page 437, the encoding of names stored without the UTF-8 flag.
std::string cp437ToUtf8(const std::string &text);

}  // namespace unzip32
