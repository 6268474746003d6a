// Room reserved for a file before its data is decoded: a declared size that lies must not fill
// the disk.
#include <gtest/gtest.h>

#include "decode/EntryData.h"

namespace unzip32 {
namespace {

EntryInfo entryOf(uint64_t size, uint64_t compressedSize) {
  EntryInfo entry;
  entry.size = size;
  entry.compressedSize = compressedSize;
  return entry;
}

TEST(Reservation, FollowsPlausibleSizesAndCapsLyingOnes) {
  constexpr uint64_t MiB = 1u << 20, GiB = 1ull << 30;
  // Declared sizes that the data can become are reserved whole.
  EXPECT_EQ(reservableSize(entryOf(3 * GiB, 1 * GiB)), 3 * GiB);
  EXPECT_EQ(reservableSize(entryOf(10 * MiB, 10)), 10 * MiB);
  EXPECT_EQ(reservableSize(entryOf(0, 0)), 0u);
  // Tens of gigabytes from a few bytes: the room up front is a small part of
  // the claim and does not grow with it.
  const uint64_t forLie = reservableSize(entryOf(40 * GiB, 100));
  EXPECT_LT(forLie, 40 * GiB / 1000);
  EXPECT_EQ(reservableSize(entryOf(40 * 1024 * GiB, 100)), forLie);
  // More compressed data can become more, so it earns more room.
  EXPECT_GT(reservableSize(entryOf(40 * GiB, 1 * GiB)), forLie);
  // No wrap-around in the bound itself.
  EXPECT_EQ(reservableSize(entryOf(UINT64_MAX, UINT64_MAX / 2)), UINT64_MAX);
}

}  // namespace
}  // namespace unzip32
