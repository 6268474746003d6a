#include "EngineRun.h"

#include <cstring>
#include <map>
#include <mutex>

namespace ziptest {
namespace {

// The callbacks carry no user pointer, so the run in progress is global.
struct Recorder {
  const Answers *answers = nullptr;
  std::vector<CallbackCall> calls;
  std::map<std::string, int> passwordAttempts;
  size_t serviceCalls = 0;
};

std::mutex gMutex;
Recorder *gRecorder = nullptr;

CallbackCall &record(CallKind kind, std::string text) {
  CallbackCall call;
  call.kind = kind;
  call.text = std::move(text);
  call.thread = std::this_thread::get_id();
  gRecorder->calls.push_back(std::move(call));
  return gRecorder->calls.back();
}

std::string safeString(const char *text) {
  return text ? std::string(text) : std::string("<null>");
}

int32_t onPrint(char *text, uint32_t length) {
  std::lock_guard lock(gMutex);
  std::string line = text ? std::string(text, length) : std::string("<null>");
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  record(CallKind::Print, std::move(line));
  return static_cast<int32_t>(length);
}

void onSound() {
  std::lock_guard lock(gMutex);
  record(CallKind::Sound, {});
}

int32_t onReplace(const char *fileName) {
  std::lock_guard lock(gMutex);
  const std::string name = safeString(fileName);
  record(CallKind::Replace, name);
  return gRecorder->answers->replace ? gRecorder->answers->replace(name) : UZ_REPLACE_YES;
}

int32_t onPassword(char *buffer, int32_t bufferSize, const char *prompt, const char *entryName) {
  std::lock_guard lock(gMutex);
  const std::string name = safeString(entryName);
  record(CallKind::Password, name).prompt = safeString(prompt);
  const int attempt = gRecorder->passwordAttempts[name]++;
  if (!gRecorder->answers->password) return UZ_PASSWORD_NONE;
  const PasswordAnswer answer = gRecorder->answers->password(name, attempt);
  if (answer.code == UZ_PASSWORD_ENTERED && buffer && bufferSize > 0) {
    const size_t room = static_cast<size_t>(bufferSize) - 1;
    const size_t length = answer.password.size() < room ? answer.password.size() : room;
    std::memcpy(buffer, answer.password.data(), length);
    buffer[length] = '\0';
  }
  return answer.code;
}

void onMessage(uint64_t size, uint64_t compressedSize, uint32_t ratio, uint32_t month, uint32_t day,
               uint32_t year, uint32_t hour, uint32_t minute, char flag, const char *entryName,
               const char *methodName, uint32_t crc, char encrypted) {
  std::lock_guard lock(gMutex);
  Listing listing{size,
                  compressedSize,
                  ratio,
                  month,
                  day,
                  year,
                  hour,
                  minute,
                  flag,
                  safeString(entryName),
                  safeString(methodName),
                  crc,
                  encrypted};
  record(CallKind::Message, listing.entryName).listing = listing;
}

int32_t onService(const char *entryName, uint64_t size) {
  std::lock_guard lock(gMutex);
  const std::string name = safeString(entryName);
  record(CallKind::Service, name).size = size;
  const size_t index = gRecorder->serviceCalls++;
  return gRecorder->answers->service ? gRecorder->answers->service(name, size, index) : 0;
}

int32_t onProgress(void *context, uint64_t done, uint64_t total, const char *entryName) {
  std::lock_guard lock(gMutex);
  auto &outcome = *static_cast<RunOutcome *>(context);
  outcome.progress.push_back({done, total, safeString(entryName), std::this_thread::get_id()});
  return gRecorder->answers->progress ? gRecorder->answers->progress(outcome.progress.back()) : 0;
}

void onEntryResult(void *context, const char *entryName, int32_t result, const char *reason) {
  std::lock_guard lock(gMutex);
  auto &outcome = *static_cast<RunOutcome *>(context);
  outcome.entryResults.push_back({entryName ? std::string(entryName) : std::string(), result,
                                  safeString(reason), std::this_thread::get_id()});
}

}  // namespace

DCL RunRequest::defaultOptions() {
  DCL options{};
  options.RestorePermissions = 1;
  return options;
}

RunOutcome runEngine(const RunRequest &request) {
  std::string archive = request.archive.string();
  std::string destination = request.destination.string();
  DCL options = request.options;
  options.ArchivePath = archive.data();
  options.ExtractDir = destination.data();

  USERFUNCTIONS callbacks{};
  callbacks.print = request.slots.print ? onPrint : nullptr;
  callbacks.sound = request.slots.sound ? onSound : nullptr;
  callbacks.replace = request.slots.replace ? onReplace : nullptr;
  callbacks.password = request.slots.password ? onPassword : nullptr;
  callbacks.message = request.slots.message ? onMessage : nullptr;
  callbacks.service = request.slots.service ? onService : nullptr;

  std::vector<std::string> include = request.include, exclude = request.exclude;
  std::vector<char *> includeList, excludeList;
  for (std::string &pattern : include) includeList.push_back(pattern.data());
  for (std::string &pattern : exclude) excludeList.push_back(pattern.data());

  Recorder recorder;
  recorder.answers = &request.answers;
  {
    std::lock_guard lock(gMutex);
    gRecorder = &recorder;
  }
  RunOutcome outcome;
  outcome.caller = std::this_thread::get_id();
  const int32_t includeCount = static_cast<int32_t>(includeList.size());
  const int32_t excludeCount = static_cast<int32_t>(excludeList.size());
  char **includes = includeList.empty() ? nullptr : includeList.data();
  char **excludes = excludeList.empty() ? nullptr : excludeList.data();
  if (request.extension) {
    UZ_EXTENSION extension{sizeof(UZ_EXTENSION), &outcome, onProgress, onEntryResult};
    outcome.result = Wiz_SingleEntryUnzipEx(includeCount, includes, excludeCount, excludes,
                                            &options, &callbacks, &extension);
  } else {
    outcome.result =
        Wiz_SingleEntryUnzip(includeCount, includes, excludeCount, excludes, &options, &callbacks);
  }
  {
    std::lock_guard lock(gMutex);
    gRecorder = nullptr;
    outcome.calls = std::move(recorder.calls);
  }
  outcome.summary = callbacks;
  return outcome;
}

std::vector<CallbackCall> RunOutcome::callsOf(CallKind kind) const {
  std::vector<CallbackCall> out;
  for (const CallbackCall &call : calls)
    if (call.kind == kind) out.push_back(call);
  return out;
}

std::vector<std::string> RunOutcome::lines() const {
  std::vector<std::string> out;
  for (const CallbackCall &call : calls)
    if (call.kind == CallKind::Print) out.push_back(call.text);
  return out;
}

std::vector<std::string> RunOutcome::linesMentioning(const std::string &text) const {
  std::vector<std::string> out;
  for (const std::string &line : lines())
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

std::vector<std::string> RunOutcome::serviceNames() const {
  std::vector<std::string> out;
  for (const CallbackCall &call : calls)
    if (call.kind == CallKind::Service) out.push_back(call.text);
  return out;
}

std::vector<std::thread::id> RunOutcome::foreignThreads() const {
  std::vector<std::thread::id> out;
  for (const CallbackCall &call : calls)
    if (call.thread != caller) out.push_back(call.thread);
  for (const ProgressCall &call : progress)
    if (call.thread != caller) out.push_back(call.thread);
  for (const EntryResultCall &call : entryResults)
    if (call.thread != caller) out.push_back(call.thread);
  return out;
}

std::string resultName(int32_t result) {
  static const char *const names[] = {"UZ_OK",
                                      "UZ_SKIPPED",
                                      "UZ_UNSAFE_ENTRY",
                                      "UZ_UNSUPPORTED_METHOD",
                                      "UZ_PASSWORD",
                                      "UZ_BAD_DATA",
                                      "UZ_WRITE_ERROR",
                                      "UZ_BAD_DESTINATION",
                                      "UZ_NO_ARCHIVE",
                                      "UZ_BAD_ARCHIVE",
                                      "UZ_NO_MEMORY",
                                      "UZ_CANCELLED",
                                      "UZ_BAD_ARGUMENTS",
                                      "UZ_INTERNAL_ERROR",
                                      "UZ_DAMAGED_ARCHIVE"};
  const std::string name =
      result >= 0 && result <= UZ_DAMAGED_ARCHIVE ? names[result] : "unknown result";
  return name + " (" + std::to_string(result) + ")";
}

}  // namespace ziptest
