// One call of the engine: one archive, its entries, the callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UnZip32.h"

namespace unzip32 {

struct ExtractionRequest {
  DCL options{};
  USERFUNCTIONS *callbacks = nullptr;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  UZ_EXTENSION extension{};  // fields the caller did not give are null
};

// Returns the worst result of the archive's entries (see UnZip32.h).
int32_t extractArchive(const ExtractionRequest &request);

}  // namespace unzip32
