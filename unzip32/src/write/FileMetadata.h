// Setting the mode and modification time of an open file or folder: one
// implementation for the files the engine writes and the folders it makes.
#pragma once

#include <optional>
#include <string>

#include "archive/EntryInfo.h"
#include "platform/System.h"

namespace unzip32 {

// Sets what is given, leaving the access time alone. Raises UZ_WRITE_ERROR
// ("cannot set the mode of <kind>'<name>': ...") when a call fails; `kind`
// is "" for a file or "folder " for a folder.
void setModeAndTime(platform::Descriptor fd, const std::optional<uint32_t> &mode,
                    const std::optional<FileTime> &modified, const char *kind,
                    const std::string &name);

}  // namespace unzip32
