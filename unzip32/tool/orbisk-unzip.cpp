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

}  // namespace

int main(int argc, char **argv) {
  bool verbose = false;
  int32_t threads = 0;  // as the program: one worker per core
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "-v") == 0)
      verbose = true;
    else if (std::strcmp(argv[first], "-j") == 0 && first + 1 < argc)
      threads = static_cast<int32_t>(std::atoi(argv[++first]));
    else
      break;
  }
  if (argc - first < 2) {
    std::fprintf(stderr,
                 "usage: %s [-v] [-j THREADS] DESTINATION ARCHIVE...\n"
                 "  -v  print what the engine reports on standard error\n"
                 "  -j  worker threads (1: all on one thread); by default one per core\n"
                 "SIGINT or SIGTERM stops at once and leaves no partial file.\n",
                 argv[0]);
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
