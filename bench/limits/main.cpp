// orbisk-bench-limits: what this machine can do at best on a corpus, so the
// extractors' times have a floor to be compared with. Prints one JSON object
// with the seconds of every run of every measure.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Inflate.h"
#include "Manifest.h"
#include "MappedFile.h"
#include "NumberArguments.h"
#include "RemoveTree.h"
#include "WriteTree.h"

namespace {

using bench::HeldContents;
using bench::Manifest;
using bench::MappedFile;
using bench::Method;

struct Options {
  std::string manifest;
  std::string dest;
  unsigned runs = 5;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::uint64_t holdLimit = 64ull << 20;        // held bytes per file
  std::uint64_t wholeBufferLimit = 1ull << 30;  // largest entry given to libdeflate
  bool replace = false;                         // also measure replacing a written tree
  std::string remove;                           // only remove this tree
};

constexpr const char *usage =
    "usage: orbisk-bench-limits --manifest FILE --dest DIR [--runs N] [--threads N] [--replace]\n"
    "       orbisk-bench-limits --remove DIR\n"
    "  DIR must not exist; it is made and removed for every write measure.\n"
    "  --replace also times writing the tree over itself, each old file unlinked first.\n"
    "  --remove removes DIR and everything in it on several threads, and measures nothing.\n";

Options parseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--replace") {
      options.replace = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
    const char *value = argv[++i];
    if (arg == "--manifest")
      options.manifest = value;
    else if (arg == "--dest")
      options.dest = value;
    else if (arg == "--runs")
      options.runs = parseCount(value, "--runs");
    else if (arg == "--threads")
      options.threads = parseCount(value, "--threads");
    else if (arg == "--remove")
      options.remove = value;
    else
      throw std::invalid_argument("unknown option " + arg);
  }
  if (options.remove.empty() && (options.manifest.empty() || options.dest.empty()))
    throw std::invalid_argument("--manifest and --dest are required");
  return options;
}

std::span<const unsigned char> dataOf(const bench::FileEntry &file,
                                      const std::vector<MappedFile> &maps) {
  const auto archive = maps[file.archive].bytes();
  if (file.dataOffset + file.compressedSize > archive.size())
    throw std::runtime_error(file.name + ": data lies beyond the end of its archive");
  return archive.subspan(file.dataOffset, file.compressedSize);
}

// Inflates each file once, keeping at most holdLimit bytes of it.
HeldContents holdContents(const Manifest &manifest, const std::vector<MappedFile> &maps,
                          std::uint64_t holdLimit) {
  HeldContents held(manifest.files.size());
  bench::ZlibInflater zlib;
  std::vector<unsigned char> chunk(256 << 10);
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const auto &file = manifest.files[i];
    const auto data = dataOf(file, maps);
    auto &out = held[i];
    const auto keep = static_cast<std::size_t>(std::min(file.size, holdLimit));
    out.reserve(keep);
    if (file.method == Method::Stored) {
      if (data.size() != file.size) throw std::runtime_error(file.name + ": stored size differs");
      out.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(keep));
    } else {
      zlib.inflate(data, chunk, [&](std::span<const unsigned char> part) {
        const std::size_t take = std::min(part.size(), keep - out.size());
        out.insert(out.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(take));
        return out.size() < keep;
      });
    }
    if (out.size() != keep) throw std::runtime_error(file.name + ": shorter than its size");
  }
  return held;
}

double secondsOf(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh destination with nothing of the last run left to write back.
void freshDest(const std::string &dest) {
  bench::removeTree(dest);
  ::sync();
}

struct Corpus {
  Manifest manifest;
  std::vector<MappedFile> maps;
  HeldContents held;
  std::uint64_t bytes = 0;
  std::uint64_t deflatedBytes = 0;
  std::uint64_t largestDeflated = 0;
};

// The decoders and buffers reused by every inflate run.
struct Decoders {
  bench::ZlibInflater zlib;
  bench::LibdeflateInflater libdeflate;
  std::vector<unsigned char> chunk = std::vector<unsigned char>(256 << 10);
  std::vector<unsigned char> whole;  // as large as the largest entry
};

void inflateAllZlib(const Corpus &corpus, Decoders &decoders) {
  for (const auto &file : corpus.manifest.files) {
    if (file.method != Method::Deflated) continue;
    const auto produced =
        decoders.zlib.inflate(dataOf(file, corpus.maps), decoders.chunk,
                              [](std::span<const unsigned char>) { return true; });
    if (produced != file.size) throw std::runtime_error(file.name + ": wrong inflated size");
  }
}

void inflateAllLibdeflate(const Corpus &corpus, Decoders &decoders) {
  for (const auto &file : corpus.manifest.files) {
    if (file.method != Method::Deflated) continue;
    decoders.libdeflate.inflate(
        dataOf(file, corpus.maps),
        std::span(decoders.whole).first(static_cast<std::size_t>(file.size)));
  }
}

void printJson(const Corpus &corpus, const Options &options,
               const std::map<std::string, std::vector<double>> &seconds) {
  std::cout << "{\"files\": " << corpus.manifest.files.size()
            << ", \"folders\": " << corpus.manifest.folders.size()
            << ", \"bytes\": " << corpus.bytes << ", \"deflated_bytes\": " << corpus.deflatedBytes
            << ", \"threads\": " << options.threads << ", \"seconds\": {";
  const char *separator = "";
  for (const auto &[name, runs] : seconds) {
    std::cout << separator << "\"" << name << "\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) {
      char number[32];
      std::snprintf(number, sizeof number, "%.6f", runs[i]);
      std::cout << (i ? ", " : "") << number;
    }
    std::cout << "]";
    separator = ", ";
  }
  std::cout << "}}\n";
}

int run(const Options &options) {
  if (!options.remove.empty()) {
    bench::removeTree(options.remove);
    return 0;
  }
  if (std::filesystem::exists(options.dest))
    throw std::invalid_argument(options.dest + " exists already");
  Corpus corpus;
  corpus.manifest = bench::readManifest(options.manifest);
  for (const auto &archive : corpus.manifest.archives) corpus.maps.emplace_back(archive);
  for (const auto &file : corpus.manifest.files) {
    corpus.bytes += file.size;
    if (file.method == Method::Deflated) {
      corpus.deflatedBytes += file.size;
      corpus.largestDeflated = std::max(corpus.largestDeflated, file.size);
    }
  }
  corpus.held = holdContents(corpus.manifest, corpus.maps, options.holdLimit);

  const bool anyDeflated = corpus.deflatedBytes > 0;
  const bool wholeBufferFits = corpus.largestDeflated <= options.wholeBufferLimit;
  Decoders decoders;
  if (anyDeflated && wholeBufferFits)
    decoders.whole.resize(static_cast<std::size_t>(corpus.largestDeflated));

  std::map<std::string, std::vector<double>> seconds;
  const auto measure = [&](bool warmUp, const std::string &name,
                           const std::function<void()> &work) {
    const double s = secondsOf(work);
    if (!warmUp) seconds[name].push_back(s);
  };
  for (unsigned round = 0; round <= options.runs; ++round) {
    const bool warmUp = round == 0;
    if (anyDeflated) {
      measure(warmUp, "inflate_zlib", [&] { inflateAllZlib(corpus, decoders); });
      if (wholeBufferFits)
        measure(warmUp, "inflate_libdeflate", [&] { inflateAllLibdeflate(corpus, decoders); });
    }
    freshDest(options.dest);
    measure(warmUp, "write_1", [&] { writeTree(options.dest, corpus.manifest, corpus.held, 1); });
    if (options.threads > 1) {
      freshDest(options.dest);
      measure(warmUp, "write_n",
              [&] { writeTree(options.dest, corpus.manifest, corpus.held, options.threads); });
    }
    if (options.replace) {
      // Over the tree the last write left, so every file has an old one to free,
      // as the tools replace the tree their first extraction wrote just before.
      // All cores go first: a replace run just before leaves the file system
      // quicker to replace in (about 15 % on an ext4 without a journal), a
      // head start the tools never get.
      if (options.threads > 1) {
        ::sync();
        measure(warmUp, "replace_n",
                [&] { replaceTree(options.dest, corpus.manifest, corpus.held, options.threads); });
      }
      ::sync();
      measure(warmUp, "replace_1",
              [&] { replaceTree(options.dest, corpus.manifest, corpus.held, 1); });
      if (options.threads > 1) {
        // Over a tree written afresh, with the same history as the first.
        freshDest(options.dest);
        writeTree(options.dest, corpus.manifest, corpus.held, options.threads);
        ::sync();
        measure(warmUp, "replace_safe_n", [&] {
          replaceTreeInOneStep(options.dest, corpus.manifest, corpus.held, options.threads);
        });
      }
    }
    freshDest(options.dest);
    measure(warmUp, "create_empty", [&] { createEmptyTree(options.dest, corpus.manifest); });
  }
  bench::removeTree(options.dest);
  printJson(corpus, options, seconds);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(parseOptions(argc, argv));
  } catch (const std::invalid_argument &error) {
    std::cerr << "orbisk-bench-limits: " << error.what() << "\n" << usage;
    return 2;
  } catch (const std::exception &error) {
    std::cerr << "orbisk-bench-limits: " << error.what() << "\n";
    return 1;
  }
}
