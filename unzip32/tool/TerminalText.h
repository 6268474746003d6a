// Text the tool shows: sizes for people, and names from an archive made safe
// to print (a name may hold any byte, terminal control codes included).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "512 B", "1.5 KiB", "12.3 MiB", ...
std::string byteCount(double bytes);

// `text` with every control character shown as '?'; with `keepLines`, but for
// newlines and tabs, as in the engine's report lines.
std::string printable(std::string_view text, bool keepLines = false);

// How many characters `text` shows: its UTF-8 sequences counted once.
size_t shownLength(std::string_view text);

// The end of `text` that shows in at most `room` characters, led by "..." when
// cut; a UTF-8 sequence is never split.
std::string lastCharacters(std::string_view text, size_t room);
