// The questions asked before a batch writes anything: when the archives would not fit in the
// destination's free space, and when they would replace files. No question when neither holds.
#pragma once

#include <cstdint>
#include <optional>

#include "QuestionMessage.h"
#include "batch/BatchLook.h"

enum class BatchChoice { Extract, KeepExisting, Cancel };

// Asks what the preview calls for and returns the user's choice: Extract replaces files as
// entries come, KeepExisting keeps every file already on disk.
BatchChoice AskBeforeExtracting(const BatchPreview &preview, std::optional<uint64_t> freeBytes);

// The questions themselves, for the times they are asked.
Question SpaceQuestion(uint64_t archiveBytes, uint64_t freeBytes);
Question ReplaceQuestion(const BatchPreview &preview);
