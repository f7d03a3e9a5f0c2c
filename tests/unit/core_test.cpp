/*
 * Checks the core helpers against fixed tables: RFC 3339 time text, version 4 UUIDs, Unicode
 * white-space trimming, UTF-8 counting, validation and lossy repair, SHA-256 hex digests, and the
 * shortest float text. Each test runs its cases through one function and compares the whole output
 * string, so any change in layout, padding or case fails at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <set>

#include "core/number_format.hpp"
#include "core/random.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"

namespace awf::core {
namespace {

using namespace std::chrono;

// The fraction is written in groups of three digits (milli, micro, nano) and only as many groups
// as the instant needs: 120ms gives ".120", 1us needs six digits, 1ns needs nine, and a whole
// second gives no fraction at all.
TEST(Rfc3339, UsesFewestFractionGroupsThatKeepTheInstant) {
  const Instant base{sys_days(year{2026} / December / 16) + hours(5) + minutes(31) + seconds(5)};
  struct Case {
    nanoseconds add;
    const char* want;
  } cases[] = {
      {0ns, "2026-12-16T05:31:05+00:00"},
      {120ms, "2026-12-16T05:31:05.120+00:00"},
      {1us, "2026-12-16T05:31:05.000001+00:00"},
      {1ns, "2026-12-16T05:31:05.000000001+00:00"},
      {999'999'999ns, "2026-12-16T05:31:05.999999999+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rfc3339(base + c.add), c.want);
  // The default Instant is the Unix epoch, written with the same +00:00 offset as every other
  // case.
  EXPECT_EQ(format_rfc3339(Instant{}), "1970-01-01T00:00:00+00:00");
}

TEST(Uuid, IsVersionFourLowerCaseAndUnique) {
  // Lower-case hex only; the third group must start with the version digit 4, and the fourth group
  // with a variant digit 8, 9, a or b.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(id.ok());
    EXPECT_TRUE(std::regex_match(*id, shape)) << *id;
    seen.insert(*id);
  }
  // The set drops duplicates, so a size of 200 means no id repeated across the 200 draws.
  EXPECT_EQ(seen.size(), 200u);
}

// Only code points with the Unicode White_Space property are removed, and only at the two ends;
// inner spaces stay, and U+200B stays wherever it is.
TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  Grace  ", "Grace"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u00A0\u3000\u2028Ana\u205F\u0085", "Ana"},
      {"\u200B x \u200B", "\u200B x \u200B"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
      {"\u00E9\u00A0", "\u00E9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.want) << c.in;
}

TEST(Text, CountsScalarValuesAndChecksUtf8) {
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("abc"), 3u);
  // Scalar values are counted, not bytes: each U+00E9 takes two bytes, so five bytes count as
  // three, and each emoji takes four bytes but counts as one.
  EXPECT_EQ(count_chars("\u00E9t\u00E9"), 3u);
  EXPECT_EQ(count_chars("\U0001F600\U0001F600"), 2u);
  EXPECT_TRUE(is_valid_utf8("h\u00E9\U0001F600"));
  // A lone lead byte with no continuation bytes after it is a truncated sequence.
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

// Each maximal ill-formed part becomes one U+FFFD: a truncated sequence as a whole, a byte
// that cannot begin or continue one on its own.
TEST(Text, LossyTextReplacesEachMaximalIllFormedPart) {
  // The UTF-8 encoding of U+FFFD, which each ill-formed part turns into.
  constexpr const char* kR = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       std::string("a") + kR + kR + kR + "b" + kR + "c" + kR + kR + "d"},
      {"\xC0\xAF", std::string(kR) + kR},                    // overlong: no prefix can begin a sequence
      {"\xED\xA0\x80", std::string(kR) + kR + kR},           // surrogate
      {"\xF4\x90\x80\x80", std::string(kR) + kR + kR + kR},  // beyond U+10FFFF
      {"x\xE2\x82", std::string("x") + kR},                  // cut short at the end
      {std::string("\0\xFF", 2), std::string("\0", 1) + kR},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.want) << c.in;
}

TEST(Sha256, MatchesKnownDigest) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Digits are the shortest that parse back to the same double, laid out as JavaScript prints
// numbers, except that whole values get ".0". Fixed notation is used below 1e21 and down to 1e-6;
// beyond that an exponent with an explicit sign and no zero padding is used. For example, 2^64
// keeps 17 significant digits, 18446744073709552, and fills the rest with zeros.
TEST(FloatText, ShortestRoundTripFormInJavaScriptLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.5, "2.5"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {-7.0, "-7.0"},
      {-0.25, "-0.25"},
      {1e20, "100000000000000000000.0"},
      {18446744073709551616.0, "18446744073709552000.0"},  // 2^64: shortest digits, then zeros
      {-9223372036854775808.0, "-9223372036854776000.0"},
      {123456789012345678901.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {1e23, "1e+23"},  // not its binary expansion 99999999999999991611392
      {-1.5e300, "-1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.000001, "0.000001"},
      {-0.0000015, "-0.0000015"},
      {1e-7, "1e-7"},
      {-1.25e-10, "-1.25e-10"},
      {5e-324, "5e-324"},  // the smallest subnormal
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = shortest_float_text(c.value);
    EXPECT_EQ(text, c.text);
    // Each text must parse back with strtod to the very same double.
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(back, c.value);
    // Needed because EXPECT_EQ treats -0.0 and 0.0 as equal, so only the sign bit shows that
    // "-0.0" kept its sign.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
  }
  // Values that are not finite take these fixed texts and are left out of the round-trip loop.
  EXPECT_EQ(shortest_float_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(shortest_float_text(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(shortest_float_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
}

}  // namespace
}  // namespace awf::core
