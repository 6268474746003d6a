// Turning stored entry names into UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/CodePages.h"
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

// The stored bytes of an archive's legacy names, gathered in one buffer to
// choose their code page.
class LegacyNames {
 public:
  void add(std::string_view name);
  // The code page that reads them best (likelyCodePage); 437 when there are none.
  CodePage likelyPage() const;

 private:
  std::string bytes_;
  std::vector<size_t> ends_;  // where each name ends in `bytes_`
};

// Reads a `legacyName` entry's name in `page`. The chosen page reads every
// such name; should one still fail, it keeps its code page 437 reading.
void readLegacyName(EntryInfo &entry, CodePage page);

}  // namespace unzip32
