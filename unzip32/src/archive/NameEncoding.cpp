/*
 * Checks whether stored name bytes are UTF-8 and converts legacy ones to it. A legacy name is
 * first read as code page 437; later decodeLegacyNames gathers the raw bytes of all such names,
 * lets likelyCodePage pick one page for them, and rereads each name from those bytes. The choice
 * needs the whole set, so no name is reread until the last has been added.
 */
#include "archive/NameEncoding.h"

#include <cstdint>
#include <string_view>

#include "archive/CodePages.h"

namespace unzip32 {

namespace {

// Code points of bytes 0x80 to 0xFF in code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Handles code points below 0x10000 only, which is enough for the 16-bit table above. 0x00E9
// becomes C3 A9 and 0x2591 becomes E2 96 91.
void appendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// An empty text is valid. The lead byte gives the length, and each continuation byte adds six bits
// to `cp`.
bool isValidUtf8(const std::string &text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    auto c = static_cast<uint8_t>(text[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the loop below, which would otherwise index past the text for a name cut
    // inside a character, such as one ending in E2.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are invalid.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

std::string cp437ToUtf8(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c < 0x80)
      out += ch;
    else
      appendUtf8(out, kCp437High[c - 0x80]);
  }
  return out;
}

void decodeLegacyNames(std::vector<EntryInfo> &entries) {
  LegacyNames names;
  for (const EntryInfo &entry : entries)
    if (entry.legacyName) names.add(entry.rawName());
  const CodePage page = names.likelyPage();
  for (EntryInfo &entry : entries)
    if (entry.legacyName) readLegacyName(entry, page);
}

// Ends are kept as offsets because growing `bytes_` may move its buffer, which would leave views
// into it dangling.
void LegacyNames::add(std::string_view name) {
  bytes_ += name;
  ends_.push_back(bytes_.size());
}

CodePage LegacyNames::likelyPage() const {
  if (ends_.empty()) return CodePage::Cp437;
  std::vector<std::string_view> names;
  names.reserve(ends_.size());
  // Each name starts where the one before ended: ends 2 and 5 give bytes 0 to 1 and 2 to 4. The
  // views borrow `bytes_` and serve only this call.
  size_t start = 0;
  for (size_t end : ends_) {
    names.push_back(std::string_view(bytes_).substr(start, end - start));
    start = end;
  }
  return likelyCodePage(names);
}

void readLegacyName(EntryInfo &entry, CodePage page) {
  if (page == CodePage::Cp437) return;  // read so already
  // Decodes the raw bytes, since `name` already holds their code page 437 reading.
  if (std::optional<std::string> name = decodeCodePage(entry.rawName(), page))
    entry.name = std::move(*name);
}

}  // namespace unzip32
