// The PPMd archives in data/ppmd: what each entry holds and the parameters
// 7-Zip was asked for, which its stream's header must declare.
// `ppmd_fixture_writer <folder>` remakes them.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TestData.h"

namespace codecs_test {

struct PpmdFixture {
  const char *name;  // the test row; the archive is data/ppmd/<file>
  const char *file;
  std::function<Bytes()> content;
  unsigned order;
  unsigned memoryMiB;
  unsigned restoration;  // 0 restart, 1 cut off
};

inline void PrintTo(const PpmdFixture &f, std::ostream *os) {
  *os << f.name;
}

const std::vector<PpmdFixture> &ppmdFixtures();

// The 7zz options that make the fixture's one entry. The data comes through
// a pipe, so 7-Zip cannot shrink the model's memory to the size of the data.
std::string sevenZipPpmdOptions(const PpmdFixture &fixture);

}  // namespace codecs_test
