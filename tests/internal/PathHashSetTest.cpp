// The planner's set of path hashes: every hash inserted is found again,
// including those that land on the same slot and the 0 that marks an empty
// slot, across the table's growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plan/PathHashSet.h"

namespace unzip32 {
namespace {

// Hashes that differ only from bit 40 up reach the same slot in tables of
// up to 256 slots, as large as 190 hashes make one: they probe past each
// other.
std::vector<uint64_t> sameSlotHashes(size_t count) {
  std::vector<uint64_t> hashes;
  for (uint64_t i = 0; i < count; ++i) hashes.push_back(0x1234'5678ull + (i << 40));
  return hashes;
}

struct SetRow {
  const char *name;
  std::vector<uint64_t> hashes;
  size_t reserved;
};

class PathHashSetRows : public ::testing::TestWithParam<SetRow> {};

TEST_P(PathHashSetRows, FindsEveryHashInsertedAndNoOther) {
  const SetRow &row = GetParam();
  PathHashSet set;
  set.reserve(row.reserved);
  for (uint64_t hash : row.hashes) {
    EXPECT_FALSE(set.contains(hash)) << hash;
    EXPECT_TRUE(set.insert(hash)) << hash;
    EXPECT_FALSE(set.insert(hash)) << hash;
  }
  EXPECT_EQ(set.size(), row.hashes.size());
  for (uint64_t hash : row.hashes) EXPECT_TRUE(set.contains(hash)) << hash;
  for (uint64_t hash : row.hashes) EXPECT_FALSE(set.contains(hash ^ 0x8000'0000'0000'0000ull));
}

std::vector<uint64_t> counting(uint64_t from, size_t count) {
  std::vector<uint64_t> hashes;
  for (uint64_t i = 0; i < count; ++i) hashes.push_back(from + i);
  return hashes;
}

INSTANTIATE_TEST_SUITE_P(Hashes, PathHashSetRows,
                         ::testing::Values(SetRow{"Zero", {0, 1, 2}, 0},
                                           SetRow{"SameSlotAcrossGrowth", sameSlotHashes(190), 0},
                                           SetRow{"SameSlotReserved", sameSlotHashes(190), 190},
                                           SetRow{"ManyAcrossGrowth", counting(1, 5000), 0},
                                           SetRow{"ManyReserved", counting(0, 5000), 5000}),
                         [](const ::testing::TestParamInfo<SetRow> &row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace unzip32
