#include <gtest/gtest.h>

#include <string>

#include "core/base64.hpp"

namespace awf::core {
namespace {

TEST(Base64, EncodesWithStandardAlphabetAndPadding) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(c.in), c.want);
    EXPECT_EQ(base64_decode(c.want), c.in) << c.want;
  }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryRemainder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (std::size_t cut = 0; cut < 4; ++cut) {
    const std::string bytes = all.substr(cut);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
  }
}

TEST(Base64, RefusesEverythingButTheCanonicalPaddedForm) {
  const char* bad[] = {
      "Zg",              // padding missing
      "Zg=",             // padding short
      "Zg===",           // surplus padding
      "Zm9=v",           // not a multiple of four
      "Z===",            // a final group of one character
      "====",            // padding only
      "Zg==Zm8=",        // padding before the final group
      "Z=g=",            // padding inside a group
      "Zm 9v",           // space
      "Zm9v\n",          // line break
      "Zm\t9v",          // tab
      "Zm9v-_==",        // URL-safe alphabet
      "Zh==",            // unused bits set (one byte)
      "Zm9=",            // unused bits set (two bytes)
      "Zm9v\xc3\xa9==",  // a non-ASCII byte
  };
  for (const char* text : bad) EXPECT_FALSE(base64_decode(text).has_value()) << text;
}

}  // namespace
}  // namespace awf::core
