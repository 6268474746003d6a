// The command line of orbisk-unzip: what to do with which archives, and the
// options that map onto the engine's DCL record and callbacks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "UnZip32.h"

enum class ToolMode { Extract, List, Test };

struct ToolCommand {
  ToolMode mode = ToolMode::Extract;
  std::string destination;            // extraction only
  std::vector<std::string> archives;  // one, except for DESTINATION ARCHIVE...
  std::vector<std::string> includes;  // the NAMEs after the archive
  std::vector<std::string> excludes;  // the -x patterns
  int quiet = 0;                      // how often -q was given, at most 2
  bool verbose = false;
  int32_t threads = 0;                   // as the program: one worker per core
  int32_t overwrite = UZ_OVERWRITE_ASK;  // asking, the tool answers "replace"
  bool junkFolders = false;
  std::optional<std::string> password;      // given on the command line
  std::optional<std::string> passwordFile;  // --password-file
};

struct ParsedCommandLine {
  enum class Outcome { Run, Help, Version, Wrong };
  Outcome outcome = Outcome::Run;
  ToolCommand command;
  std::string error;      // for Wrong: what was wrong, without the program's name
  bool showHelp = false;  // for Wrong: the whole help follows the error
};

ParsedCommandLine parseCommandLine(int argc, char **argv);

// Usage, options, result codes and exit status; the manual page is made from this text.
void printHelp(std::FILE *out);
