// The engine's C entry points: argument checks and the fault barrier that
// keeps C++ exceptions inside the library.
#include <cstddef>
#include <new>
#include <string>

#include "UnZip32.h"
#include "api/OptionChecks.h"
#include "call/Extraction.h"
#include "common/EngineError.h"
#include "common/Result.h"

namespace {

using unzip32::EngineError;

void tell(USERFUNCTIONS *callbacks, const DCL *options, const std::string &reason) {
  if (!callbacks || !callbacks->print || (options && options->Quiet == 2)) return;
  std::string text =
      (options && options->ArchivePath ? std::string(options->ArchivePath) + ": " : "") + reason +
      "\n";
  callbacks->print(text.data(), static_cast<uint32_t>(text.size()));
}

bool readPatterns(int32_t count, char **list, std::vector<std::string> &patterns) {
  if (count < 0 || (count > 0 && !list)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!list[i]) return false;
    patterns.emplace_back(list[i]);
  }
  return true;
}

// The size of the first version of the extension record, which every
// caller's record must at least have: a smaller one (a StructSize left 0)
// would silently lose the caller's functions.
constexpr size_t kFirstExtensionSize =
    offsetof(UZ_EXTENSION, EntryResult) + sizeof(EntryResultCallbackFn);

// The extension's fields that the caller's record holds; fields of later
// versions that the record does not reach stay null.
UZ_EXTENSION readExtension(const UZ_EXTENSION *given) {
  UZ_EXTENSION extension{};
  if (!given) return extension;
  extension.Context = given->Context;
  extension.Progress = given->Progress;
  extension.EntryResult = given->EntryResult;
  return extension;
}

// Tells the caller why the archive as a whole failed, and returns its code.
int32_t archiveFailed(USERFUNCTIONS *callbacks, const DCL *options, const UZ_EXTENSION &extension,
                      int32_t result, const std::string &reason) {
  tell(callbacks, options, reason);
  if (extension.EntryResult)
    extension.EntryResult(extension.Context, nullptr, result, reason.c_str());
  return result;
}

int32_t singleEntryUnzip(int32_t includeCount, char **includeList, int32_t excludeCount,
                         char **excludeList, LPDCL options, LPUSERFUNCTIONS callbacks,
                         const UZ_EXTENSION &extension) {
  if (!options || !callbacks || !options->ArchivePath) return UZ_BAD_ARGUMENTS;
  try {
    std::string invalid = unzip32::invalidOptions(*options);
    if (invalid.empty() && !options->ListOnly && !options->TestOnly && !options->ExtractDir)
      invalid = "no destination folder was given";
    unzip32::ExtractionRequest request;
    if (invalid.empty() && (!readPatterns(includeCount, includeList, request.include) ||
                            !readPatterns(excludeCount, excludeList, request.exclude)))
      invalid = "the include or exclude list is invalid";
    if (!invalid.empty())
      return archiveFailed(callbacks, options, extension, UZ_BAD_ARGUMENTS, invalid);
    request.options = *options;
    request.callbacks = callbacks;
    request.extension = extension;
    return unzip32::extractArchive(request);
  } catch (const EngineError &e) {
    return archiveFailed(callbacks, options, extension, e.result(), e.what());
  } catch (const std::bad_alloc &) {
    return archiveFailed(callbacks, options, extension, UZ_NO_MEMORY, "out of memory");
  } catch (const std::exception &e) {
    return archiveFailed(callbacks, options, extension, UZ_INTERNAL_ERROR,
                         std::string("unexpected fault: ") + e.what());
  } catch (...) {
    // A callback's own exception, or a fault nobody named: the call stops
    // where it was, and says so as no other result would.
    return archiveFailed(callbacks, options, extension, UZ_INTERNAL_ERROR, "unexpected fault");
  }
}

}  // namespace

extern "C" UNZIP32_API int32_t Wiz_SingleEntryUnzip(int32_t includeCount, char **includeList,
                                                    int32_t excludeCount, char **excludeList,
                                                    LPDCL options, LPUSERFUNCTIONS callbacks) {
  return singleEntryUnzip(includeCount, includeList, excludeCount, excludeList, options, callbacks,
                          UZ_EXTENSION{});
}

extern "C" UNZIP32_API int32_t Wiz_SingleEntryUnzipEx(int32_t includeCount, char **includeList,
                                                      int32_t excludeCount, char **excludeList,
                                                      LPDCL options, LPUSERFUNCTIONS callbacks,
                                                      const UZ_EXTENSION *extension) {
  if (extension && extension->StructSize < kFirstExtensionSize) {
    tell(callbacks, options,
         "the extension record's StructSize is " + std::to_string(extension->StructSize) +
             "; a record holds at least " + std::to_string(kFirstExtensionSize) +
             " bytes (UZ_EXTENSION_INIT sets it)");
    return UZ_BAD_ARGUMENTS;
  }
  return singleEntryUnzip(includeCount, includeList, excludeCount, excludeList, options, callbacks,
                          readExtension(extension));
}

extern "C" UNZIP32_API const char *Wiz_ResultMessage(int32_t result) {
  return unzip32::resultMessage(result);
}

extern "C" UNZIP32_API int32_t Wiz_Version(void) {
  return UZ_VERSION;
}
