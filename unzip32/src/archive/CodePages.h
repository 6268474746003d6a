// The code pages of names stored without the UTF-8 flag, and the choice of one per archive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unzip32 {

// In the order a tie is settled: DOS's own first, then the most used.
enum class CodePage {
  Cp437,     // DOS, United States
  Cp850,     // DOS, Western Europe
  Cp852,     // DOS, Central Europe
  Cp866,     // DOS, Russian
  Cp1251,    // Windows, Cyrillic
  Koi8R,     // Russian Unix
  Cp1253,    // Windows, Greek
  Cp737,     // DOS, Greek
  ShiftJis,  // Japanese (Windows code page 932)
  Gbk,       // Simplified Chinese (read as GB18030, which contains it)
  Big5,      // Traditional Chinese (Windows code page 950)
  Cp949,     // Korean (EUC-KR and its Windows extension)
};

// `text` read in `page`, as UTF-8; nullopt when some bytes are no character there.
std::optional<std::string> decodeCodePage(std::string_view text, CodePage page);

// The code page that reads `names` (stored bytes) most like names people
// give files: letters of one script with the case where it belongs, or
// common ideographs and syllables. Code page 437 unless another reads
// clearly better, or when no other reads every name.
CodePage likelyCodePage(const std::vector<std::string_view> &names);

}  // namespace unzip32
