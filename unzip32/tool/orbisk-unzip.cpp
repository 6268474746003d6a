// Runs the engine over archives exactly as the program's batch pass does:
// same option values, same callback answers, one call per archive. SIGINT
// and SIGTERM cancel cleanly: the entry being written leaves nothing.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UnZip32.h"

namespace {

int32_t printCallback(char *, uint32_t length) {
  return static_cast<int32_t>(length);
}
int32_t replaceCallback(const char *) {
  return UZ_REPLACE_YES;
}
int32_t passwordCallback(char *, int32_t, const char *, const char *) {
  return UZ_PASSWORD_NONE;
}
void messageCallback(uint64_t, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                     char, const char *, const char *, uint32_t, char) {}
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
  stopSignal = signal;
}

// The program's service answer is 0; here a stop signal cancels as well.
int32_t serviceCallback(const char *, uint64_t) {
  return stopSignal != 0 ? 1 : 0;
}

int32_t progressCallback(void *, uint64_t, uint64_t, const char *) {
  return stopSignal != 0 ? 1 : 0;
}

int32_t verbosePrint(char *text, uint32_t length) {
  std::fwrite(text, 1, length, stderr);
  return static_cast<int32_t>(length);
}

// Usage, options, result codes and exit status; the manual page is made from this text.
void printHelp(std::FILE *out) {
  std::fputs(
      "Usage: orbisk-unzip [-v] [-j THREADS] DESTINATION ARCHIVE...\n"
      "Extracts each zip ARCHIVE into the folder DESTINATION, one after another, as the\n"
      "OK button of Orbisk does: existing files are replaced and no password is given.\n"
      "Prints one line per archive: the result code, its meaning and the archive,\n"
      "separated by tabs.\n"
      "\n"
      "Options:\n"
      "  -v             print what the engine reports on standard error\n"
      "  -j THREADS     worker threads (1: all on one thread); by default one per core\n"
      "  -h, --help     print this help and exit\n"
      "      --version  print the version and exit\n"
      "  --             end of options: what follows is DESTINATION and ARCHIVE...\n"
      "\n"
      "SIGINT or SIGTERM stops at once and leaves no partial file.\n"
      "\n"
      "Result codes:\n",
      out);
  for (int32_t code = UZ_OK; code <= UZ_DAMAGED_ARCHIVE; ++code)
    std::fprintf(out, "  %2d  %s\n", code, Wiz_ResultMessage(code));
  std::fputs(
      "Codes 1 to 6: some entries failed and the others were extracted; 7 to 10: the\n"
      "archive as a whole failed; 11 to 13: the call itself failed; 14: the archive\n"
      "was damaged and the entries that could be recovered were extracted.\n"
      "\n"
      "Exit status:\n"
      "  0      every archive gave result code 0\n"
      "  1      at least one archive gave another result code\n"
      "  2      the command line was wrong\n"
      "  128+N  stopped by signal N (130 for SIGINT, 143 for SIGTERM)\n",
      out);
}

}  // namespace

int main(int argc, char **argv) {
  bool verbose = false;
  int32_t threads = 0;  // as the program: one worker per core
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    const char *option = argv[first];
    if (std::strcmp(option, "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(option, "-h") == 0 || std::strcmp(option, "--help") == 0) {
      printHelp(stdout);
      return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
      std::printf("orbisk-unzip %s\n", ORBISK_VERSION);
      return 0;
    }
    if (std::strcmp(option, "-v") == 0) {
      verbose = true;
    } else if (std::strcmp(option, "-j") == 0 && first + 1 < argc) {
      threads = static_cast<int32_t>(std::atoi(argv[++first]));
    } else {
      std::fprintf(stderr, "orbisk-unzip: unknown option %s\nTry 'orbisk-unzip --help'.\n", option);
      return 2;
    }
  }
  if (argc - first < 2) {
    std::fputs("orbisk-unzip: a DESTINATION and at least one ARCHIVE are needed\n", stderr);
    printHelp(stderr);
    return 2;
  }
  USERFUNCTIONS callbacks{};
  callbacks.print = verbose ? verbosePrint : printCallback;
  callbacks.sound = nullptr;
  callbacks.replace = replaceCallback;
  callbacks.password = passwordCallback;
  callbacks.message = messageCallback;
  callbacks.service = serviceCallback;
  DCL options{};
  options.RestorePermissions = 1;
  options.Threads = threads;
  options.ExtractDir = argv[first];

  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);
  UZ_EXTENSION extension{sizeof(UZ_EXTENSION), nullptr, progressCallback, nullptr};

  int failed = 0;
  for (int i = first + 1; i < argc && stopSignal == 0; ++i) {
    options.ArchivePath = argv[i];
    int32_t result =
        Wiz_SingleEntryUnzipEx(0, nullptr, 0, nullptr, &options, &callbacks, &extension);
    std::printf("%d\t%s\t%s\n", result, Wiz_ResultMessage(result), argv[i]);
    if (result != UZ_OK) ++failed;
  }
  // Stopped by a signal: the shell's usual status for it.
  if (stopSignal != 0) return 128 + stopSignal;
  return failed == 0 ? 0 : 1;
}
