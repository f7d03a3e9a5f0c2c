/*
 * Checks the backup's cryptographic building blocks against fixed expected outputs. Argon2id key
 * derivation must reproduce a reference key and refuse salts under eight bytes. Its key type must
 * zero the source it is moved from. AES-256-GCM sealing must produce known bytes from fixed
 * inputs, and opening must fail on any altered byte, key, nonce or length.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "backup/aes_gcm.hpp"
#include "backup/key_derivation.hpp"
#include "common/aes_gcm_seal.hpp"
#include "core/sha256.hpp"

namespace awf::backup {
namespace {

// Reference values computed independently (Python's cryptography package).
TEST(BackupKeyDerivation, MatchesArgon2idAtTheBackupParameters) {
  // The salt is sixteen bytes, twice the minimum, and the key is compared as lowercase hex so that
  // any change to the derivation parameters changes the expected string.
  auto key = derive_backup_key("correct horse", "saltsaltsaltsalt");
  ASSERT_TRUE(key.ok()) << key.error();
  const auto b = key->bytes();
  EXPECT_EQ(core::to_hex(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())),
            "01dc1e04bc1c7e59cd5f61d55bc8b532dbbb7ebae7e0a8bb87fad8486b94ec8b");
}

TEST(BackupKeyDerivation, RefusesASaltUnderEightBytes) {
  // Lengths 0, 4 and 7 are all refused with one message, so the check is a single length test on
  // the salt.
  for (const char* salt : {"", "1234", "1234567"}) {
    auto key = derive_backup_key("password", salt);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error(), "salt is too short");
  }
  // Eight bytes is the boundary that passes, even with an empty password, so only the salt's
  // length is checked.
  EXPECT_TRUE(derive_backup_key("", "12345678").ok());
}

TEST(BackupKeyDerivation, KeyWipesItselfWhenMovedFrom) {
  BackupKey a;
  a.bytes()[0] = 0x5a;
  // A defaulted move of a byte array would copy and leave 0x5a behind in a; this proves the move
  // constructor zeroes its source.
  BackupKey b(std::move(a));
  EXPECT_EQ(b.bytes()[0], 0x5a);
  EXPECT_EQ(a.bytes()[0], 0);  // NOLINT(bugprone-use-after-move): the wipe is what is tested
}

class AesGcm : public ::testing::Test {
 protected:
  // Fixed key and nonce bytes, counting up from 0 and from 100, make the sealed output
  // deterministic so it can be compared to fixed hex.
  AesGcm() {
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(100 + i);
  }
  std::array<std::uint8_t, kGcmKeyBytes> key{};
  std::array<std::uint8_t, kGcmNonceBytes> nonce{};
};

TEST_F(AesGcm, SealsToKnownCiphertextAndTag) {
  auto sealed = aes256_gcm_seal(key, nonce, "hello, giving records");
  ASSERT_TRUE(sealed.has_value());
  // The output is ciphertext then tag: 21 plaintext bytes give 74 hex digits, 37 bytes, so the tag
  // takes 16.
  EXPECT_EQ(core::to_hex(*sealed), "207eb20a16c576f957143686bd45189821ad746ef8734a8310a38517b385afade01b437c77");
  auto empty = aes256_gcm_seal(key, nonce, "");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(core::to_hex(*empty), "609bd50f6ad76df665f048ba8c5fd706");  // the tag alone
}

TEST_F(AesGcm, OpensWhatItSealedAndNothingAltered) {
  const std::string plaintext = "{\"format\": \"x\"}";
  const std::string sealed = *aes256_gcm_seal(key, nonce, plaintext);
  EXPECT_EQ(aes256_gcm_open(key, nonce, sealed), plaintext);

  // Each byte is flipped on its own, ciphertext and tag alike, and every flip must make opening
  // fail.
  for (std::size_t byte = 0; byte < sealed.size(); ++byte) {
    std::string flipped = sealed;
    flipped[byte] = static_cast<char>(flipped[byte] ^ 0x01);
    EXPECT_FALSE(aes256_gcm_open(key, nonce, flipped).has_value()) << "byte " << byte;
  }
  auto other_key = key;
  other_key[31] ^= 0x80;
  EXPECT_FALSE(aes256_gcm_open(other_key, nonce, sealed).has_value());
  auto other_nonce = nonce;
  other_nonce[0] ^= 0x01;
  EXPECT_FALSE(aes256_gcm_open(key, other_nonce, sealed).has_value());
  // Input one byte short, empty, or 15 zero bytes (shorter than the tag alone) must each fail
  // rather than return text.
  EXPECT_FALSE(aes256_gcm_open(key, nonce, sealed.substr(0, sealed.size() - 1)).has_value());
  EXPECT_FALSE(aes256_gcm_open(key, nonce, "").has_value());
  EXPECT_FALSE(aes256_gcm_open(key, nonce, std::string(15, '\0')).has_value());
}

}  // namespace
}  // namespace awf::backup
