// Runs the engine through its C entry point and records every callback call,
// with the thread it arrived on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UnZip32.h"

namespace ziptest {

enum class CallKind { Print, Sound, Replace, Password, Message, Service };

// The figures of one message-callback call.
struct Listing {
  uint64_t size = 0;
  uint64_t compressedSize = 0;
  uint32_t ratio = 0;
  uint32_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
  char flag = 0;
  std::string entryName;
  std::string methodName;
  uint32_t crc = 0;
  char encrypted = 0;
};

struct CallbackCall {
  CallKind kind = CallKind::Print;
  std::string text;    // the printed line, the replace query's file name, or the entry's name
  uint64_t size = 0;   // the service call's size
  std::string prompt;  // the password query's prompt
  Listing listing;     // a message call's figures
  std::thread::id thread;
};

// One call of the extension's progress function.
struct ProgressCall {
  uint64_t done = 0;
  uint64_t total = 0;
  std::string entryName;
  std::thread::id thread;
};

// One call of the extension's entry-result function; `entryName` is empty
// for the archive as a whole.
struct EntryResultCall {
  std::string entryName;
  int32_t result = 0;
  std::string reason;  // "<null>" for a null reason
  std::thread::id thread;
};

struct PasswordAnswer {
  int32_t code = UZ_PASSWORD_NONE;
  std::string password;  // copied into the engine's buffer when code is UZ_PASSWORD_ENTERED
};

struct Answers {
  std::function<int32_t(const std::string &fileName)> replace;  // default: UZ_REPLACE_YES
  // `attempt` counts from 0 for each entry name. Default: UZ_PASSWORD_NONE.
  std::function<PasswordAnswer(const std::string &entryName, int attempt)> password;
  // `index` counts service calls from 0. Default: 0 (go on).
  std::function<int32_t(const std::string &entryName, uint64_t size, size_t index)> service;
  // The extension's progress function. Default: 0 (go on).
  std::function<int32_t(const ProgressCall &call)> progress;
};

// Which callback slots are filled; an empty slot is passed as null.
struct Slots {
  bool print = true, sound = true, replace = true, password = true, message = true, service = true;
  static Slots none() { return {false, false, false, false, false, false}; }
};

struct RunRequest {
  std::filesystem::path archive;
  std::filesystem::path destination;
  DCL options = defaultOptions();
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  Answers answers;
  Slots slots;
  // Calls Wiz_SingleEntryUnzipEx with progress and entry results recorded.
  bool extension = false;

  // What the program passes: fields 1 to 14 zero, field 15 one.
  static DCL defaultOptions();
};

struct RunOutcome {
  int32_t result = -1;
  std::vector<CallbackCall> calls;
  USERFUNCTIONS summary{};
  std::thread::id caller;
  std::vector<ProgressCall> progress;         // with the extension
  std::vector<EntryResultCall> entryResults;  // with the extension

  std::vector<CallbackCall> callsOf(CallKind kind) const;
  std::vector<std::string> lines() const;  // the printed lines
  std::vector<std::string> linesMentioning(const std::string &text) const;
  std::vector<std::string> serviceNames() const;
  std::vector<std::thread::id> foreignThreads() const;  // calls not on the caller's thread
};

RunOutcome runEngine(const RunRequest &request);

// "UZ_BAD_DATA (5)" and the like, for failure messages.
std::string resultName(int32_t result);

}  // namespace ziptest
