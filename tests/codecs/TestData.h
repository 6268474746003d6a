// Generated data, temporary folders and files for the decoder tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace codecs_test {

using Bytes = std::vector<uint8_t>;

// Deterministic data of `size` bytes.
Bytes randomBytes(size_t size, uint32_t seed);
Bytes words(size_t size, uint32_t seed);  // text from a small vocabulary
Bytes run(size_t size, uint8_t value);
// 'a' and 'b' at random: one bit a byte, but every long context is new.
Bytes coinFlips(size_t size, uint32_t seed);
// Text with random blocks that come back 40 to 64 KiB later, so matches reach
// past 32 KiB.
Bytes farRepeats(size_t size, uint32_t seed);
Bytes concat(std::initializer_list<Bytes> parts);

// A folder of its own, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const Bytes &bytes);

// Runs a command line; returns its exit status.
int run(const std::string &command);
std::string quoted(const std::filesystem::path &path);

}  // namespace codecs_test
