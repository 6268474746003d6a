// Turning stored entry names into UTF-8.
#pragma once

#include <string>
#include <vector>

#include "archive/EntryInfo.h"

namespace unzip32 {

bool isValidUtf8(const std::string &text);
// Code page 437, DOS's, and the reading of a name stored without the UTF-8
// flag until its archive's code page is known.
std::string cp437ToUtf8(const std::string &text);
// Reads the `legacyName` entries in the one code page that reads all of
// their names best (likelyCodePage), so an archive's names come out the
// same from its central directory and from its local headers.
void decodeLegacyNames(std::vector<EntryInfo> &entries);

}  // namespace unzip32
