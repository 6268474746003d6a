#include "decode/EntryCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "UnZip32.h"
#include "common/EngineError.h"

namespace unzip32 {

namespace {

// Traditional zip encryption: three keys stirred by CRC-32 steps.
class TraditionalCipher final : public EntryCipher {
 public:
  explicit TraditionalCipher(const EntryInfo &entry) : entry_(entry) {}

  size_t headerSize() const override { return kHeader; }
  size_t trailerSize() const override { return 0; }

  bool open(const uint8_t *header, const char *password) override {
    keys_ = {0x12345678u, 0x23456789u, 0x34567890u};
    for (const char *p = password; *p; ++p) update(static_cast<uint8_t>(*p));
    uint8_t plain[kHeader];
    std::memcpy(plain, header, kHeader);
    decrypt(plain, kHeader);
    // The last header byte repeats the CRC's high byte; an entry whose CRC
    // follows its data repeats the high byte of its time instead, and some
    // tools use the CRC there too.
    const uint8_t check = plain[kHeader - 1];
    if (check == static_cast<uint8_t>(entry_.crc >> 24)) return true;
    return entry_.hasDataDescriptor() && check == static_cast<uint8_t>(entry_.dosTime >> 8);
  }

  void decrypt(uint8_t *data, size_t length) override {
    for (size_t i = 0; i < length; ++i) {
      const uint32_t temp = (keys_[2] | 2) & 0xFFFF;
      data[i] ^= static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
      update(data[i]);
    }
  }

  bool authentic(const uint8_t *) override { return true; }

 private:
  static constexpr size_t kHeader = 12;

  static uint32_t crcStep(uint32_t crc, uint8_t byte) {
    static const std::array<uint32_t, 256> table = [] {
      std::array<uint32_t, 256> t{};
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
      }
      return t;
    }();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }

  void update(uint8_t plain) {
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }

  const EntryInfo &entry_;
  std::array<uint32_t, 3> keys_{};
};

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacContextDeleter {
  void operator()(EVP_MAC_CTX *c) const { EVP_MAC_CTX_free(c); }
};
struct MacDeleter {
  void operator()(EVP_MAC *m) const { EVP_MAC_free(m); }
};

[[noreturn]] void cryptoFailed() {
  throw EngineError(UZ_NO_MEMORY, "the decryption could not be set up");
}

// WinZip AES: keys from PBKDF2-HMAC-SHA1, AES in counter mode with a
// little-endian counter from 1, and HMAC-SHA1 over the encrypted bytes.
class AesCipher final : public EntryCipher {
 public:
  explicit AesCipher(unsigned strength) : keyLength_(8 + 8 * strength) {}
  ~AesCipher() override { OPENSSL_cleanse(keystream_.data(), keystream_.size()); }

  size_t headerSize() const override { return saltLength() + kVerifier; }
  size_t trailerSize() const override { return kAuthentication; }

  bool open(const uint8_t *header, const char *password) override {
    std::vector<uint8_t> keys(2 * keyLength_ + kVerifier);
    if (PKCS5_PBKDF2_HMAC_SHA1(password, static_cast<int>(std::strlen(password)), header,
                               static_cast<int>(saltLength()), kIterations,
                               static_cast<int>(keys.size()), keys.data()) != 1)
      cryptoFailed();
    const bool right = std::memcmp(keys.data() + 2 * keyLength_, header + saltLength(), 2) == 0;
    if (right) start(keys.data(), keys.data() + keyLength_);
    OPENSSL_cleanse(keys.data(), keys.size());
    return right;
  }

  void decrypt(uint8_t *data, size_t length) override {
    if (EVP_MAC_update(mac_.get(), data, length) != 1) cryptoFailed();
    while (length > 0) {
      if (used_ == filled_) refill();
      const size_t n = std::min(length, filled_ - used_);
      for (size_t i = 0; i < n; ++i) data[i] ^= keystream_[used_ + i];
      used_ += n, data += n, length -= n;
    }
  }

  bool authentic(const uint8_t *trailer) override {
    uint8_t code[EVP_MAX_MD_SIZE];
    size_t length = 0;
    if (EVP_MAC_final(mac_.get(), code, &length, sizeof code) != 1) cryptoFailed();
    return length >= kAuthentication && CRYPTO_memcmp(code, trailer, kAuthentication) == 0;
  }

 private:
  static constexpr size_t kVerifier = 2;
  static constexpr size_t kAuthentication = 10;
  static constexpr int kIterations = 1000;
  static constexpr size_t kBlock = 16;
  static constexpr size_t kKeystreamBlocks = 4096;

  size_t saltLength() const { return keyLength_ / 2; }

  void start(const uint8_t *encryptionKey, const uint8_t *macKey) {
    const EVP_CIPHER *ecb = keyLength_ == 16   ? EVP_aes_128_ecb()
                            : keyLength_ == 24 ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
    cipher_.reset(EVP_CIPHER_CTX_new());
    if (!cipher_ || EVP_EncryptInit_ex(cipher_.get(), ecb, nullptr, encryptionKey, nullptr) != 1)
      cryptoFailed();
    EVP_CIPHER_CTX_set_padding(cipher_.get(), 0);
    macAlgorithm_.reset(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!macAlgorithm_) cryptoFailed();
    mac_.reset(EVP_MAC_CTX_new(macAlgorithm_.get()));
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (!mac_ || EVP_MAC_init(mac_.get(), macKey, keyLength_, params) != 1) cryptoFailed();
    counter_ = 0;
    used_ = filled_ = 0;
  }

  // Encrypts the next counter values in one call: AES per block costs
  // less in bulk.
  void refill() {
    std::vector<uint8_t> counters(kKeystreamBlocks * kBlock, 0);
    for (size_t b = 0; b < kKeystreamBlocks; ++b) {
      ++counter_;
      for (size_t i = 0; i < 8; ++i)
        counters[b * kBlock + i] = static_cast<uint8_t>(counter_ >> (8 * i));
    }
    keystream_.resize(counters.size());
    int made = 0;
    if (EVP_EncryptUpdate(cipher_.get(), keystream_.data(), &made, counters.data(),
                          static_cast<int>(counters.size())) != 1 ||
        static_cast<size_t>(made) != counters.size())
      cryptoFailed();
    used_ = 0;
    filled_ = keystream_.size();
  }

  size_t keyLength_;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> cipher_;
  std::unique_ptr<EVP_MAC, MacDeleter> macAlgorithm_;
  std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> mac_;
  uint64_t counter_ = 0;
  std::vector<uint8_t> keystream_;
  size_t used_ = 0, filled_ = 0;
};

}  // namespace

std::unique_ptr<EntryCipher> makeEntryCipher(const EntryInfo &entry) {
  if (!entry.aes) return std::make_unique<TraditionalCipher>(entry);
  if (entry.aesStrength < 1 || entry.aesStrength > 3)
    throw EngineError(UZ_UNSUPPORTED_METHOD,
                      "AES key strength " + std::to_string(entry.aesStrength) + " is unknown");
  return std::make_unique<AesCipher>(entry.aesStrength);
}

}  // namespace unzip32
