// Runs the engine over archives from a terminal, one call per archive, with
// the option values the program's batch pass uses unless options choose
// others. Its callbacks are its own: existing files are replaced unless -n
// keeps them, passwords come from the terminal, a file or the environment,
// and it does not look at the batch before extracting as the program does.
// Or lists or tests an archive. SIGINT and SIGTERM cancel cleanly:
// the entry being written leaves nothing.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "EntryListing.h"
#include "PasswordSource.h"
#include "ProgressLine.h"
#include "TerminalText.h"
#include "ToolCommandLine.h"
#include "UnZip32.h"

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
  stopSignal = signal;
}

// What the callbacks work with; the engine passes them no context of their own.
struct Session {
  const ToolCommand &command;
  ProgressLine progress;
  PasswordSource passwords;
  EntryListing listing;
  bool toldPasswordTooLong = false;
};
Session *session = nullptr;

int32_t printNothing(char *, uint32_t length) {
  return static_cast<int32_t>(length);
}

int32_t printOnStandardError(char *text, uint32_t length) {
  session->progress.clear();
  const std::string shown = printable(std::string_view(text, length), true);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  return static_cast<int32_t>(length);
}

// Asked only with UZ_OVERWRITE_ASK, the default: existing files are replaced.
int32_t replaceCallback(const char *) {
  return UZ_REPLACE_YES;
}

int32_t passwordCallback(char *buffer, int32_t bufferSize, const char *prompt,
                         const char *entryName) {
  session->progress.clear();
  const std::optional<std::string> password = session->passwords.passwordFor(entryName, prompt);
  if (!password) return UZ_PASSWORD_NONE;
  if (password->size() >= static_cast<size_t>(bufferSize)) {
    if (!session->toldPasswordTooLong)
      std::fprintf(stderr, "orbisk-unzip: the password is longer than the %d bytes taken\n",
                   bufferSize - 1);
    session->toldPasswordTooLong = true;
    return UZ_PASSWORD_NONE;
  }
  std::memcpy(buffer, password->c_str(), password->size() + 1);
  return UZ_PASSWORD_ENTERED;
}

void listCallback(uint64_t size, uint64_t compressedSize, uint32_t ratio, uint32_t month,
                  uint32_t day, uint32_t year, uint32_t hour, uint32_t minute, char flag,
                  const char *entryName, const char *methodName, uint32_t crc, char encrypted) {
  session->listing.add({size, compressedSize, ratio, year, month, day, hour, minute, flag,
                        entryName, methodName, crc, encrypted != 0});
}

// The program's service answer is 0; here a stop signal cancels as well.
int32_t serviceCallback(const char *, uint64_t) {
  return stopSignal != 0 ? 1 : 0;
}

int32_t progressCallback(void *, uint64_t done, uint64_t total, const char *entryName) {
  if (stopSignal != 0) return 1;
  session->progress.update(done, total, entryName);
  return 0;
}

// The password given before the run, if any; `error` says why a file failed.
std::optional<std::string> givenPassword(const ToolCommand &command, std::string &error) {
  if (command.password) {
    std::fputs(
        "orbisk-unzip: warning: other users of this system can read a password given on the\n"
        "command line; --password-file, ORBISK_PASSWORD or the prompt keep it to you\n",
        stderr);
    return command.password;
  }
  if (command.passwordFile) return readPasswordFile(*command.passwordFile, error);
  if (const char *password = std::getenv("ORBISK_PASSWORD")) return std::string(password);
  return std::nullopt;
}

DCL optionsFor(const ToolCommand &command) {
  DCL options{};
  options.ListOnly = command.mode == ToolMode::List ? 1 : 0;
  options.TestOnly = command.mode == ToolMode::Test ? 1 : 0;
  options.JunkFolders = command.junkFolders ? 1 : 0;
  options.OverwriteMode = command.overwrite;
  options.Quiet = command.quiet;
  options.Threads = command.threads;
  options.RestorePermissions = 1;
  if (command.mode == ToolMode::Extract)
    options.ExtractDir = const_cast<char *>(command.destination.c_str());
  return options;
}

std::vector<char *> patternList(const std::vector<std::string> &patterns) {
  std::vector<char *> list;
  for (const std::string &pattern : patterns) list.push_back(const_cast<char *>(pattern.c_str()));
  return list;
}

// Whether the archive was read, so that a listing has a total.
bool wasRead(int32_t result) {
  return result < UZ_BAD_DESTINATION || result == UZ_DAMAGED_ARCHIVE;
}

bool showsResult(const ToolCommand &command, int32_t result) {
  if (command.quiet >= 2) return false;
  if (command.quiet == 1 || command.mode == ToolMode::List) return result != UZ_OK;
  return true;
}

const char *resultText(ToolMode mode, int32_t result) {
  // The engine's sentence for 0 says "extracted".
  if (mode == ToolMode::Test && result == UZ_OK) return "All entries were decoded and verified.";
  return Wiz_ResultMessage(result);
}

std::string progressLabel(size_t archive, size_t archives) {
  if (archives < 2) return {};
  std::string label(1, '[');
  label += std::to_string(archive + 1) + '/' + std::to_string(archives) + "] ";
  return label;
}

// One engine call per archive; returns how many gave a result other than 0.
int runArchives(Session &current) {
  const ToolCommand &command = current.command;
  USERFUNCTIONS callbacks{};
  callbacks.print = command.verbose ? printOnStandardError : printNothing;
  callbacks.sound = nullptr;
  callbacks.replace = replaceCallback;
  callbacks.password = passwordCallback;
  callbacks.message = listCallback;
  callbacks.service = serviceCallback;
  DCL options = optionsFor(command);
  std::vector<char *> includes = patternList(command.includes);
  std::vector<char *> excludes = patternList(command.excludes);
  UZ_EXTENSION extension = UZ_EXTENSION_INIT;
  extension.Progress = progressCallback;

  int failed = 0;
  for (size_t i = 0; i < command.archives.size() && stopSignal == 0; ++i) {
    const std::string &archive = command.archives[i];
    options.ArchivePath = const_cast<char *>(archive.c_str());
    current.progress.start(progressLabel(i, command.archives.size()));
    current.listing.begin();
    const int32_t result = Wiz_SingleEntryUnzipEx(
        static_cast<int32_t>(includes.size()), includes.data(),
        static_cast<int32_t>(excludes.size()), excludes.data(), &options, &callbacks, &extension);
    current.progress.clear();
    if (command.mode == ToolMode::List && wasRead(result)) current.listing.end();
    if (showsResult(command, result))
      std::printf("%d\t%s\t%s\n", result, resultText(command.mode, result), archive.c_str());
    if (result != UZ_OK) ++failed;
  }
  return failed;
}

}  // namespace

int main(int argc, char **argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::Help:
      printHelp(stdout);
      return 0;
    case ParsedCommandLine::Outcome::Version:
      std::printf("orbisk-unzip %s\n", ORBISK_VERSION);
      return 0;
    case ParsedCommandLine::Outcome::Wrong:
      std::fprintf(stderr, "orbisk-unzip: %s\n", parsed.error.c_str());
      if (parsed.showHelp)
        printHelp(stderr);
      else
        std::fputs("Try 'orbisk-unzip --help'.\n", stderr);
      return 2;
    case ParsedCommandLine::Outcome::Run:
      break;
  }
  const ToolCommand &command = parsed.command;
  std::string error;
  std::optional<std::string> password = givenPassword(command, error);
  if (!error.empty()) {
    std::fprintf(stderr, "orbisk-unzip: %s\n", error.c_str());
    return 2;
  }

  // A listing is printed at once, so it is not drawn over.
  const bool progress = command.quiet == 0 && command.mode != ToolMode::List;
  Session current{command, ProgressLine(STDERR_FILENO, progress),
                  PasswordSource(std::move(password)), EntryListing(stdout, command.quiet > 0)};
  session = &current;

  // No SA_RESTART: a signal also ends a password prompt.
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);

  const int failed = runArchives(current);
  session = nullptr;
  // Stopped by a signal: the shell's usual status for it.
  if (stopSignal != 0) return 128 + stopSignal;
  return failed == 0 ? 0 : 1;
}
