/*
 * Turns argv into a ParsedCommandLine and prints the help text. parseCommandLine() first collects
 * all options with getopt_long, then rejects pairs that contradict each other, and last lets
 * readOperands() give the remaining words their meaning, which depends on the mode and on whether
 * -d was given. Errors are returned, not printed, so the caller decides where they go. getopt
 * keeps its position in global variables, so two parses must not run at the same time.
 */
#include "ToolCommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Codes of the options that have no short form.
enum LongOnly : int { kVersion = 256, kPasswordFile };

// The last field is what getopt_long returns, so --list and -l reach the same case of the switch.
// A new option needs its entry here, its letter in kShortOptions if it has one, a case in the
// switch and its lines in printHelp(). The row of zeros ends the table and must stay last.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"list", no_argument, nullptr, 'l'},
    {"test", no_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"exclude", required_argument, nullptr, 'x'},
    {"keep-existing", no_argument, nullptr, 'n'},
    {"overwrite", no_argument, nullptr, 'o'},
    {"flat", no_argument, nullptr, 'e'},
    {"destination", required_argument, nullptr, 'd'},
    {"password", required_argument, nullptr, 'p'},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {nullptr, 0, nullptr, 0},
};
// Options may also follow the operands, as in `-l a.zip -x '*.log'`; after
// "--" everything is an operand. ':' tells a missing value from an unknown
// option.
constexpr const char *kShortOptions = ":hvj:ltqx:nod:ep:";

// The command in the result keeps its defaults and is not meant to be run; callers look at the
// outcome first.
ParsedCommandLine wrong(std::string error, bool showHelp = false) {
  ParsedCommandLine parsed;
  parsed.outcome = ParsedCommandLine::Outcome::Wrong;
  parsed.error = std::move(error);
  parsed.showHelp = showHelp;
  return parsed;
}

// The option getopt stopped at, as the user wrote it.
std::string offendingOption(char **argv) {
  // getopt leaves the option's code in optopt. Codes below 256 are letters, as the 'x' of an -x
  // without its value; 0, for an unknown long option, and the codes of LongOnly cannot be shown as
  // a letter.
  if (optopt != 0 && optopt < kVersion) return std::string("-") + static_cast<char>(optopt);
  // optind has already moved past the long option: for --bogus as the first argument it is 2, and
  // argv[1] is the word to show.
  return argv[optind - 1];
}

// Splits what follows the options: ARCHIVE [NAME...] or DESTINATION ARCHIVE...
ParsedCommandLine readOperands(ToolCommand command, const std::vector<std::string> &operands,
                               const std::optional<std::string> &destination) {
  ParsedCommandLine parsed;
  // Listing, testing and -d all take a single archive, and the words after it are NAMEs. So "-d
  // out a.zip x.txt" extracts x.txt from a.zip into out, while "out a.zip b.zip" extracts two
  // archives into out.
  if (command.mode != ToolMode::Extract || destination) {
    if (command.mode != ToolMode::Extract && destination)
      return wrong("-l and -t write nothing and take no DESTINATION");
    // Must come before front() and begin() + 1 below, which need at least one operand.
    if (operands.empty()) return wrong("an ARCHIVE is needed");
    // Empty when listing or testing, since a destination was refused for them above.
    command.destination = destination.value_or("");
    command.archives = {operands.front()};
    command.includes.assign(operands.begin() + 1, operands.end());
  } else {
    // This is also where a call without any arguments ends, which is why the whole help follows
    // this error and no other.
    if (operands.size() < 2)
      return wrong("a DESTINATION and at least one ARCHIVE are needed", true);
    command.destination = operands.front();
    command.archives.assign(operands.begin() + 1, operands.end());
  }
  // The outcome stays at its default, Run.
  parsed.command = std::move(command);
  return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char **argv) {
  ToolCommand command;
  bool listing = false, testing = false, keep = false, replace = false;
  std::optional<std::string> destination;
  // Keeps getopt from printing messages of its own; the error text is made here instead.
  opterr = 0;
  // getopt's position is global, so it is set back to the first argument in case something was
  // parsed before.
  optind = 1;
  for (;;) {
    const int option = ::getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      // Help and version return at once, before the checks after the loop: "-l -t --help" prints
      // the help. A wrong option that stands before them still wins, as the words are read in
      // order.
      case 'h': {
        ParsedCommandLine parsed;
        parsed.outcome = ParsedCommandLine::Outcome::Help;
        return parsed;
      }
      case kVersion: {
        ParsedCommandLine parsed;
        parsed.outcome = ParsedCommandLine::Outcome::Version;
        return parsed;
      }
      // Stands for verbose, not version, which has only its long form.
      case 'v':
        command.verbose = true;
        break;
      case 'j':
        command.threads = static_cast<int32_t>(std::atoi(optarg));
        break;
      case 'l':
        listing = true;
        break;
      case 't':
        testing = true;
        break;
      case 'q':
        // -qq arrives as two separate options, and a third one changes nothing.
        command.quiet = std::min(command.quiet + 1, 2);
        break;
      case 'x':
        // Each -x adds a pattern, unlike -d or -p, where the last value replaces the ones before.
        command.excludes.emplace_back(optarg);
        break;
      case 'n':
        keep = true;
        break;
      case 'o':
        replace = true;
        break;
      case 'd':
        destination = optarg;
        break;
      case 'e':
        command.junkFolders = true;
        break;
      case 'p':
        // An empty value still counts as given: the optional is set, so neither the environment
        // nor the terminal is asked later.
        command.password = optarg;
        break;
      case kPasswordFile:
        command.passwordFile = optarg;
        break;
      case ':':
        return wrong("option " + offendingOption(argv) + " needs a value");
      default:
        return wrong("unknown option " + offendingOption(argv));
    }
  }
  // Checked after the loop so that the order of the options does not matter. The flags only record
  // that an option came, so giving the same one twice is no conflict.
  if (listing && testing) return wrong("-l and -t exclude each other");
  if (keep && replace) return wrong("-n and -o exclude each other");
  if (command.password && command.passwordFile)
    return wrong("-p and --password-file exclude each other");
  // The checks above leave at most one flag of each pair set, so it makes no difference which is
  // tested first here and in the next line.
  command.mode = listing ? ToolMode::List : testing ? ToolMode::Test : ToolMode::Extract;
  command.overwrite = keep ? UZ_OVERWRITE_NEVER : replace ? UZ_OVERWRITE_ALWAYS : UZ_OVERWRITE_ASK;
  // getopt_long has moved the operands behind the options by now, so the words from optind on are
  // exactly the operands, even for "a.zip -l".
  return readOperands(std::move(command), std::vector<std::string>(argv + optind, argv + argc),
                      destination);
}

// The text is written in two parts around a loop, so that the table of result codes comes from the
// engine's own messages and cannot drift from them.
void printHelp(std::FILE *out) {
  std::fputs(
      "Usage: orbisk-unzip [OPTION...] DESTINATION ARCHIVE...\n"
      "  or:  orbisk-unzip [OPTION...] -d DESTINATION ARCHIVE [NAME...]\n"
      "  or:  orbisk-unzip -l [OPTION...] ARCHIVE [NAME...]\n"
      "  or:  orbisk-unzip -t [OPTION...] ARCHIVE [NAME...]\n"
      "Extracts each zip ARCHIVE into the folder DESTINATION, one after another, as the\n"
      "OK button of Orbisk does: existing files are replaced and no password is given,\n"
      "unless the options below say otherwise. With -d, extracts the one ARCHIVE that\n"
      "follows, only the entries that match a NAME when NAMEs follow it. -l lists the\n"
      "entries and -t decodes and checks them; neither writes anything.\n"
      "Prints one line per archive: the result code, its meaning and the archive,\n"
      "separated by tabs; with -l only when the archive could not be listed.\n"
      "\n"
      "A NAME or PATTERN is matched against the whole name of an entry as the archive\n"
      "stores it, with the wildcards *, ? and [...], which also match '/'. An entry is\n"
      "taken when it matches a NAME (or no NAME is given) and no -x PATTERN.\n"
      "\n"
      "Options:\n"
      "  -l, --list             list the entries: size, compressed size, share saved,\n"
      "                         method, time, CRC-32 and name, then their total\n"
      "  -t, --test             decode every entry and check its size and CRC-32\n"
      "  -d, --destination=DIR  extract into DIR; the ARCHIVE and NAMEs follow\n"
      "  -x, --exclude=PATTERN  leave out the entries that match PATTERN; repeatable\n"
      "  -n, --keep-existing    keep files that exist and skip their entries (result 1)\n"
      "  -o, --overwrite        replace existing files, also those that appear while\n"
      "                         the archive is extracted\n"
      "  -e, --flat             write every file into DESTINATION itself, without the\n"
      "                         folders it is in\n"
      "  -q, --quiet            print result lines only for archives that failed, and\n"
      "                         no progress line; -qq prints no result lines either\n"
      "  -v                     print what the engine reports on standard error (with\n"
      "                         -q only the problems, with -qq nothing)\n"
      "  -j THREADS             worker threads (1: all on one thread); by default one per core\n"
      "  -p, --password=PASSWORD\n"
      "                         the password of encrypted entries; other users of the\n"
      "                         system can read a command line, so this warns\n"
      "      --password-file=FILE\n"
      "                         the password is the first line of FILE\n"
      "  -h, --help             print this help and exit\n"
      "      --version          print the version and exit\n"
      "  --                     end of options: what follows is DESTINATION and ARCHIVE...\n"
      "Options may also follow DESTINATION, ARCHIVE and NAME.\n"
      "\n"
      "Without -p or --password-file the password is that of the environment variable\n"
      "ORBISK_PASSWORD; without either, orbisk-unzip asks for it on the terminal, with\n"
      "no echo, when an encrypted entry needs it, and tries it on the next encrypted\n"
      "entries before it asks again. With no terminal such an entry fails (result 4).\n"
      "\n"
      "On a terminal, standard error shows one line that is redrawn as the work goes\n"
      "on: the bytes done of the archive's total, the rate and the entry being\n"
      "written. Nothing is shown when standard error is not a terminal, or with -q.\n"
      "\n"
      "SIGINT or SIGTERM stops at once and leaves no partial file.\n"
      "\n"
      "Result codes:\n",
      out);
  // Relies on the codes being consecutive from UZ_OK to UZ_DAMAGED_ARCHIVE; a gap would print a
  // line for a code that does not exist.
  for (int32_t code = UZ_OK; code <= UZ_DAMAGED_ARCHIVE; ++code)
    std::fprintf(out, "  %2d  %s\n", code, Wiz_ResultMessage(code));
  // These ranges are written out by hand, unlike the table above, so they must be changed along
  // with the result codes. The exit statuses likewise repeat what main() returns.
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
