// Remakes the PPMd fixtures with 7zz: `ppmd_fixture_writer <folder>` writes
// each archive of PpmdFixtures.h into the folder (tests/codecs/data/ppmd).
#include <cstdio>

#include "PpmdFixtures.h"

using namespace codecs_test;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  TempDir scratch;
  for (const PpmdFixture &fixture : ppmdFixtures()) {
    const std::filesystem::path data = scratch.path() / "data.bin";
    const std::filesystem::path zip = folder / fixture.file;
    writeFile(data, fixture.content());
    std::filesystem::remove(zip);
    // Through a pipe: 7-Zip sizes a redirected file and would shrink the model.
    const std::string command = "cat " + quoted(data) + " | 7zz a " + sevenZipPpmdOptions(fixture) +
                                " -bso0 -bsp0 -sidata.bin " + quoted(zip);
    if (run(command) != 0) {
      std::fprintf(stderr, "7zz failed for %s\n", fixture.file);
      return 1;
    }
  }
  return 0;
}
