// The listing of ListOnly: one message callback per entry.
#pragma once

#include "UnZip32.h"
#include "archive/EntryInfo.h"

namespace unzip32 {

// Tells the message callback, when there is one, about the entry: sizes,
// ratio, local date and time, kind, name, method, CRC and encryption.
void listEntry(const USERFUNCTIONS &callbacks, const EntryInfo &entry);

}  // namespace unzip32
