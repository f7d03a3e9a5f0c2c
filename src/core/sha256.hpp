#pragma once
#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace awf::core {

// SHA-256 over text fed in pieces, so a large text need never be held whole.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // 64 lower-case hexadecimal digits; call once, after the last update.
  std::string hex_digest();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const;
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

std::string to_hex(std::string_view bytes);

}  // namespace awf::core
