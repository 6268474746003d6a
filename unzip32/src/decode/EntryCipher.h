// Decrypting an encrypted entry's data as it is read: traditional zip
// encryption and WinZip AES (128, 192 and 256 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/EntryInfo.h"

namespace unzip32 {

class EntryCipher {
 public:
  virtual ~EntryCipher() = default;

  // Bytes the encryption adds before the compressed data (a check header,
  // or a salt and a password verifier) and after it (an authentication code).
  virtual size_t headerSize() const = 0;
  virtual size_t trailerSize() const = 0;
  // Derives the keys from `password` and checks them against the header;
  // false means the password is wrong.
  virtual bool open(const uint8_t *header, const char *password) = 0;
  // Decrypts the next bytes of the data in place.
  virtual void decrypt(uint8_t *data, size_t length) = 0;
  // Whether the trailer authenticates all the data decrypted; always true
  // for traditional encryption, which only the CRC-32 checks.
  virtual bool authentic(const uint8_t *trailer) = 0;
};

// The cipher the entry was encrypted with. Raises UZ_UNSUPPORTED_METHOD for
// an AES key strength that does not exist.
std::unique_ptr<EntryCipher> makeEntryCipher(const EntryInfo &entry);

}  // namespace unzip32
