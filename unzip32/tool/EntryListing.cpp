/*
 * Prints a table row by row to the given stream while it sums the rows. begin() resets the sums
 * before an archive, each add() prints at once and adds to them, and end() prints them. The
 * heading waits for the first row or for end(), whichever comes first, and headed_ keeps it from
 * being printed twice.
 */
#include "EntryListing.h"

#include <cinttypes>

#include "TerminalText.h"

namespace {

// The share saved, in whole percent, as the engine reckons it per entry.
unsigned percentSaved(uint64_t size, uint64_t compressedSize) {
  // Keeps the result from going below 0 and the division from a zero size. 1000 bytes stored in
  // 333 give 66.7, which the cast cuts to 66.
  if (size == 0 || compressedSize >= size) return 0;
  return static_cast<unsigned>(100 - static_cast<double>(compressedSize) * 100 /
                                         static_cast<double>(size));
}

// A total stays at the highest value instead of wrapping to a small one; the test subtracts
// because a + b itself could overflow.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

void EntryListing::begin() {
  entries_ = size_ = compressedSize_ = 0;
  headed_ = false;
}

void EntryListing::heading() {
  if (rowsOnly_ || headed_) return;
  headed_ = true;
  std::fputs("      Size  Compressed  Saved  Method     Modified          CRC-32    Name\n", out_);
}

void EntryListing::add(const ListedEntry &entry) {
  heading();
  ++entries_;
  size_ = saturatingAdd(size_, entry.size);
  compressedSize_ = saturatingAdd(compressedSize_, entry.compressedSize);
  std::string name = printable(entry.name);
  if (entry.flag == 'l') name += " (link)";
  if (entry.encrypted) name += " (encrypted)";
  std::fprintf(
      out_,
      "%10" PRIu64 "  %10" PRIu64 "  %4u%%  %-9s  %04u-%02u-%02u %02u:%02u  %08" PRIx32 "  %s\n",
      entry.size, entry.compressedSize, entry.savedPerMille / 10, printable(entry.method).c_str(),
      entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.crc, name.c_str());
}

void EntryListing::end() {
  if (rowsOnly_) return;
  heading();
  std::fprintf(out_, "%10" PRIu64 "  %10" PRIu64 "  %4u%%  %39s%" PRIu64 " %s\n", size_,
               compressedSize_, percentSaved(size_, compressedSize_), "", entries_,
               entries_ == 1 ? "entry" : "entries");
}
