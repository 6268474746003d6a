// orbisk-bench-cancel: how long our engine takes to return once a cancel is
// requested in the middle of an archive, and whether it leaves a partial file.
// Prints one JSON object with the figures of every run.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "CancelRun.h"
#include "Leftovers.h"
#include "NumberArguments.h"
#include "UnZip32.h"

namespace {

struct Options {
  std::string archive;
  std::string work;
  unsigned runs = 5;
  double afterMin = 1.0;  // seconds from the call's start to the cancel, first run
  double afterMax = 1.5;  // and last run; the runs between are spread evenly
};

constexpr const char *usage =
    "usage: orbisk-bench-cancel --archive FILE --work DIR [--runs N] [--after-min S]"
    " [--after-max S]\n"
    "  Extracts FILE into DIR/dest, made afresh for every run (one warm-up run, then N),\n"
    "  and requests a cancel S seconds after each call started.\n";

Options parseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
    const char *value = argv[++i];
    if (arg == "--archive")
      options.archive = value;
    else if (arg == "--work")
      options.work = value;
    else if (arg == "--runs")
      options.runs = parseCount(value, "--runs");
    else if (arg == "--after-min")
      options.afterMin = parseSeconds(value, "--after-min");
    else if (arg == "--after-max")
      options.afterMax = parseSeconds(value, "--after-max");
    else
      throw std::invalid_argument("unknown option " + arg);
  }
  if (options.archive.empty() || options.work.empty())
    throw std::invalid_argument("--archive and --work are required");
  if (options.afterMax < options.afterMin)
    throw std::invalid_argument("--after-max is below --after-min");
  return options;
}

// The delay of timed run `run` (1 to runs); the warm-up run (0) takes the middle one.
double delayOf(const Options &options, unsigned run) {
  const double span = options.afterMax - options.afterMin;
  if (run == 0 || options.runs == 1) return options.afterMin + span / 2;
  return options.afterMin + span * (run - 1) / (options.runs - 1);
}

std::string jsonString(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

void printRun(unsigned run, double after, const bench::CancelFigures &f,
              const bench::Leftovers &left) {
  std::cout << (run ? ",\n  " : "\n  ") << "{\"warm_up\": " << (run == 0 ? "true" : "false")
            << ", \"after_s\": " << number(after) << ", \"result\": " << f.result
            << ", \"message\": " << jsonString(Wiz_ResultMessage(f.result))
            << ", \"requested\": " << (f.requested ? "true" : "false")
            << ", \"answered\": " << (f.answered ? "true" : "false")
            << ", \"call_s\": " << number(f.callSeconds)
            << ", \"latency_s\": " << number(f.latencySeconds)
            << ", \"seen_s\": " << number(f.seenSeconds)
            << ", \"largest_gap_s\": " << number(f.largestGapSeconds)
            << ", \"progress_calls\": " << f.progressCalls << ", \"bytes_done\": " << f.bytesDone
            << ", \"bytes_total\": " << f.bytesTotal << ", \"left_folders\": " << left.folders
            << ", \"left_files\": [";
  for (std::size_t i = 0; i < left.files.size(); ++i)
    std::cout << (i ? ", " : "") << jsonString(left.files[i]);
  std::cout << "]}";
}

int run(const Options &options) {
  namespace fs = std::filesystem;
  const std::string dest = (fs::path(options.work) / "dest").string();
  std::cout << "{\"archive\": " << jsonString(options.archive) << ", \"runs\": [";
  for (unsigned run = 0; run <= options.runs; ++run) {
    // A fresh destination with nothing of the last run left to write back.
    fs::remove_all(dest);
    fs::create_directories(dest);
    ::sync();
    const double after = delayOf(options, run);
    const auto figures =
        bench::runCancelled(options.archive, dest, std::chrono::duration<double>(after));
    printRun(run, after, figures, bench::findLeftovers(dest));
    std::cout.flush();
  }
  fs::remove_all(dest);
  std::cout << "\n]}\n";
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(parseOptions(argc, argv));
  } catch (const std::invalid_argument &error) {
    std::cerr << "orbisk-bench-cancel: " << error.what() << "\n" << usage;
    return 2;
  } catch (const std::exception &error) {
    std::cerr << "orbisk-bench-cancel: " << error.what() << "\n";
    return 1;
  }
}
