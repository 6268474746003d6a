#include "PpmdFixtures.h"

namespace codecs_test {

const std::vector<PpmdFixture> &ppmdFixtures() {
  // Random two-letter text: with order 16 every new byte opens new contexts,
  // so 80,000 bytes fill the smallest model (1 MiB) and it must restart or
  // be cut down, yet the archive stays near 12 KB.
  static const std::vector<PpmdFixture> fixtures = {
      {"Order2Text", "order2-text.zip", [] { return words(6000, 1); }, 2, 1, 0},
      {"Order6Text16MiB", "order6-text-16mib.zip", [] { return words(6000, 2); }, 6, 16, 0},
      {"Order16Text", "order16-text.zip", [] { return words(6000, 3); }, 16, 1, 0},
      {"Order6Binary", "order6-binary.zip",
       [] {
         return concat({randomBytes(2000, 4), words(2000, 5), run(1000, 0), randomBytes(500, 6)});
       },
       6, 1, 1},
      {"Order16Random256MiB", "order16-random-256mib.zip", [] { return randomBytes(3000, 7); }, 16,
       256, 0},
      {"Empty", "empty.zip", [] { return Bytes{}; }, 6, 16, 0},
      {"RestartWhenMemoryFills", "restart-when-memory-fills.zip",
       [] { return coinFlips(80000, 8); }, 16, 1, 0},
      {"CutOffWhenMemoryFills", "cut-off-when-memory-fills.zip", [] { return coinFlips(80000, 9); },
       16, 1, 1},
  };
  return fixtures;
}

std::string sevenZipPpmdOptions(const PpmdFixture &fixture) {
  return "-tzip -mm=PPMd -mo=" + std::to_string(fixture.order) +
         " -mmem=" + std::to_string(fixture.memoryMiB) +
         "m -ma=" + std::to_string(fixture.restoration);
}

}  // namespace codecs_test
