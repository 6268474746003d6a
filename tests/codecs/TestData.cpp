#include "TestData.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

namespace codecs_test {

Bytes randomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto &b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Bytes words(size_t size, uint32_t seed) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "archive ", "folder ", "extract ", "window ", "zip ",    "entry ",   "name ",  "size ",
      "method ",  "data ",   "stream ",  "bytes ",  "header ", "central ", "local ", "\n"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const std::string_view w = kWords[rng() % kWords.size()];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

Bytes run(size_t size, uint8_t value) {
  return Bytes(size, value);
}

Bytes coinFlips(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto &b : out) b = static_cast<uint8_t>('a' + (rng() & 1));
  return out;
}

Bytes farRepeats(size_t size, uint32_t seed) {
  // Segments of a random kilobyte and some text; each segment also repeats the
  // random kilobyte of the segment six back, about 50 KiB earlier.
  constexpr size_t kBlock = 1024;
  constexpr size_t kSegmentsBack = 6;
  std::mt19937 rng(seed);
  std::vector<size_t> blockStarts;
  Bytes out;
  auto append = [&out](const Bytes &part) { out.insert(out.end(), part.begin(), part.end()); };
  while (out.size() < size) {
    blockStarts.push_back(out.size());
    append(randomBytes(kBlock, static_cast<uint32_t>(rng())));
    append(words(5000 + rng() % 1000, static_cast<uint32_t>(rng())));
    if (blockStarts.size() > kSegmentsBack) {
      const size_t from = blockStarts[blockStarts.size() - 1 - kSegmentsBack];
      append(Bytes(out.begin() + static_cast<std::ptrdiff_t>(from),
                   out.begin() + static_cast<std::ptrdiff_t>(from + kBlock)));
    }
  }
  out.resize(size);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TempDir::TempDir() {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("orbisk-codecs-" + std::to_string(entropy()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int run(const std::string &command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::filesystem::path &path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace codecs_test
