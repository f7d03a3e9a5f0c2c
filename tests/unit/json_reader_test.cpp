// The strict JSON layer: strings, numbers, literals, the naming of refused
// values, skipping and the nesting budget. Inputs are single values, so a column is a byte
// count from the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "json/cursor.hpp"
#include "json/skip.hpp"
#include "json/value_names.hpp"
#include "json/values.hpp"

namespace awf::json {
namespace {

// The value read (through the field reader for T), or "fault: " and the fault text.
template <class T>
std::string read_as(std::string_view input, InputKind kind = InputKind::Text) {
  // Reads exactly one value through the read_value overload chosen by T and never looks past it,
  // so each case holds a single value; a fault is reported as "fault: " plus the cursor's message
  // with its line and column.
  JsonCursor cur(input, kind);
  // Value-initialised, so every T starts as zero, false, empty or absent; after a failed read the
  // value is not used.
  T value{};
  if (!read_value(cur, value)) return "fault: " + cur.fault_text();
  // Each kind gets a rendering that keeps the cases apart: an optional shows "absent" for null and
  // "text " plus its contents otherwise, so the empty string becomes "text " and not "absent";
  // integers go through std::to_string, so the i64 minimum prints in full.
  if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return value ? "text " + *value : "absent";
  else if constexpr (std::is_same_v<T, std::string>)
    return value;
  else if constexpr (std::is_same_v<T, bool>)
    return value ? "true" : "false";
  else
    return std::to_string(value);
}

// Reports how far skip_value moved the cursor, counting leading white space but not anything after
// the value: the input " {...} " in the skipping test is 60 bytes and reports 59, with the leading
// space counted and the trailing one not.
std::string skipped(std::string_view input) {
  JsonCursor cur(input, InputKind::Text);
  if (!skip_value(cur)) return "fault: " + cur.fault_text();
  return fmt::format("skipped {} bytes", cur.offset());
}

// One table row: the input text, and either the rendered value or the expected "fault: " text.
struct Case {
  std::string input;
  std::string want;
};

TEST(JsonStrings, DecodeEscapesAndRefuseMalformedStrings) {
  const Case cases[] = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC\u0000")", std::string("\xC3\xA9\xE2\x82\xAC\0", 6)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"raw \x7F \xC3\xA9 /\"", "raw \x7F \xC3\xA9 /"},
      {"  \"\"", ""},
      {R"("\ud83d")", "fault: unexpected end of hex escape at line 1 column 8"},
      {R"("\ud83d\n")", "fault: unexpected end of hex escape at line 1 column 9"},
      {R"("\ude00")", "fault: lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud83d\u0041")", "fault: lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud83d\ud83d")", "fault: lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud83d)", "fault: EOF while parsing a string at line 1 column 7"},
      {R"("\x")", "fault: invalid escape at line 1 column 3"},
      {R"("\u12G4")", "fault: invalid escape at line 1 column 7"},
      {R"("\u12)", "fault: EOF while parsing a string at line 1 column 5"},
      {R"("\)", "fault: EOF while parsing a string at line 1 column 2"},
      {R"("ab)", "fault: EOF while parsing a string at line 1 column 3"},
      {"\"a\x01z\"", "fault: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nz\"", "fault: control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"", "fault: EOF while parsing a value at line 1 column 0"},
      {"x", "fault: expected value at line 1 column 1"},
      {"nul", "fault: EOF while parsing a value at line 1 column 3"},
      {"5", "fault: invalid type: integer `5`, expected a string at line 1 column 1"},
      {"{\"a\":1}", "fault: invalid type: map, expected a string at line 1 column 0"},
      {" [1]", "fault: invalid type: sequence, expected a string at line 1 column 1"},
  };
  // The input is streamed into any failure so the failing row can be found.
  for (const Case& c : cases) EXPECT_EQ(read_as<std::string>(c.input), c.want) << c.input;
}

// Byte input is checked as UTF-8 only when the closing quote is reached. The fault's column is
// therefore that of the quote, byte 5 in both refused inputs, and not the place of the bad byte.
// Text input takes the same bytes unchanged.
TEST(JsonStrings, ByteInputRequiresUtf8AtTheClosingQuote) {
  EXPECT_EQ(read_as<std::string>("\"ab\xFF\"", InputKind::Bytes),
            "fault: invalid unicode code point at line 1 column 5");
  EXPECT_EQ(read_as<std::string>("\"\xED\xA0\x80\"", InputKind::Bytes),
            "fault: invalid unicode code point at line 1 column 5");
  EXPECT_EQ(read_as<std::string>("\"ab\xFF\"", InputKind::Text), "ab\xFF");
  // Escapes, surrogate pairs included, are turned into UTF-8 before the check, so they pass in
  // byte input.
  EXPECT_EQ(read_as<std::string>(R"("\ud83d\ude00 \u00e9")", InputKind::Bytes), "\xF0\x9F\x98\x80 \xC3\xA9");
  // A string named in a fault is read too, so byte input checks it first.
  EXPECT_EQ(read_as<std::int64_t>("\"\xFF\"", InputKind::Bytes),
            "fault: invalid unicode code point at line 1 column 3");
}

// Plain runs and white space are passed over a word at a time: whatever byte ends them, at any
// place within a word, the text and the fault's place are those of the byte-by-byte reading.
TEST(JsonStrings, LongRunsEndAtTheSameByteWhereverItFalls) {
  // Every run length from 0 to 19 is tried, so the byte that ends a run falls at each place within
  // a word. Each expectation is the one a byte-by-byte reading gives.
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string run(k, 'a');
    const std::string spaces(k, ' ');
    // The quote is byte 1 and the run fills bytes 2 to k+1, so a control byte right after the run
    // is at k+2; for k=3 the fault is at column 5.
    const std::string column = std::to_string(k + 2);
    // The escape in the middle ends the first run and starts a second, and the result must join
    // both runs around the decoded line feed.
    EXPECT_EQ(read_as<std::string>("\"" + run + "\\n" + run + "\""), run + "\n" + run) << k;
    // Bytes above 0x7F and DEL are not control characters, so they are copied as they are.
    EXPECT_EQ(read_as<std::string>("\"" + run + "\xC3\xA9\x7F\""), run + "\xC3\xA9\x7F") << k;
    EXPECT_EQ(read_as<std::string>("\"" + run + "\x01\""),
              "fault: control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column)
        << k;
    // The bad byte sits at k+2, but the fault does not land there: byte input is checked at the
    // closing quote, at 1 + k + 1 + k + 1 = 2k+3, so k=4 gives column 11.
    EXPECT_EQ(read_as<std::string>("\"" + run + "\xFF" + run + "\"", InputKind::Bytes),
              "fault: invalid unicode code point at line 1 column " + std::to_string(2 * k + 3))
        << k;
    // With no closing quote, the fault sits at the last byte, k+1.
    EXPECT_EQ(read_as<std::string>("\"" + run),
              "fault: EOF while parsing a string at line 1 column " + std::to_string(k + 1));
    // The escaped quote does not end the string, so 1 + k + 2 + k + 1 = 2k+4 bytes are skipped,
    // which is 12 for k=4.
    EXPECT_EQ(skipped("\"" + run + "\\\"" + run + "\""), fmt::format("skipped {} bytes", 2 * k + 4)) << k;
    // A skipped string places a raw control byte before it.
    EXPECT_EQ(skipped("\"" + run + "\x1F\""),
              "fault: control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(k + 1))
        << k;
    // A tab between runs of spaces is skipped like the spaces before the string starts.
    EXPECT_EQ(read_as<std::string>(spaces + "\t" + spaces + "\"x\""), "x") << k;
    // A control byte where a value must start is "expected value" at its own byte, k+1, not a
    // string fault.
    EXPECT_EQ(read_as<std::string>(spaces + "\x01"), "fault: expected value at line 1 column " + std::to_string(k + 1))
        << k;
    // Input of only white space reaches its end at byte k, so the column equals the number of
    // spaces.
    EXPECT_EQ(read_as<std::string>(spaces), "fault: EOF while parsing a value at line 1 column " + std::to_string(k))
        << k;
  }
}

// Only the literal null makes the field absent. A misspelt literal faults at the first byte that
// differs, byte 4 in "nulL", and a cut-off one faults at its end. A boolean is read whole, so its
// type fault is at column 5.
TEST(JsonOptionalText, NullIsAbsentAndTheEmptyStringIsText) {
  const Case cases[] = {
      {"null", "absent"},
      {" \"\"", "text "},
      {"\"x\"", "text x"},
      {"nulL", "fault: expected ident at line 1 column 4"},
      {"nu", "fault: EOF while parsing a value at line 1 column 2"},
      {"", "fault: EOF while parsing a value at line 1 column 0"},
      {"false", "fault: invalid type: boolean `false`, expected a string at line 1 column 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_as<std::optional<std::string>>(c.input), c.want) << c.input;
}

// An integer that fits u64 but not i64 is an "invalid value". One beyond u64, or below the i64
// minimum, becomes a floating point number and is an "invalid type", shown with 17 significant
// digits as 18446744073709552000.0. "-0", any fraction and any exponent are floating point, even
// 1e2 = 100.0. 1e-400 underflows to 0.0, while 1e400 is out of range. A leading zero, a sign
// without digits, and a "+" or "." start are refused.
TEST(JsonNumbers, SignedFieldsTakeOnlyIntegersInRange) {
  const Case cases[] = {
      {"0", "0"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775807", "9223372036854775807"},
      {" -5", "-5"},
      {"9223372036854775808", "fault: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"18446744073709551615",
       "fault: invalid value: integer `18446744073709551615`, expected i64 at line 1 column 20"},
      {"18446744073709551616",
       "fault: invalid type: floating point `18446744073709552000.0`, expected i64 at line 1 column 20"},
      {"-9223372036854775809",
       "fault: invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20"},
      {"-0", "fault: invalid type: floating point `-0.0`, expected i64 at line 1 column 2"},
      {"1.0", "fault: invalid type: floating point `1.0`, expected i64 at line 1 column 3"},
      {"1e2", "fault: invalid type: floating point `100.0`, expected i64 at line 1 column 3"},
      {"2.5E-1", "fault: invalid type: floating point `0.25`, expected i64 at line 1 column 6"},
      {"0.1", "fault: invalid type: floating point `0.1`, expected i64 at line 1 column 3"},
      {"1e-400", "fault: invalid type: floating point `0.0`, expected i64 at line 1 column 6"},
      {"-1e-400", "fault: invalid type: floating point `-0.0`, expected i64 at line 1 column 7"},
      {"1e400", "fault: number out of range at line 1 column 5"},
      {"-17976931348623159e292", "fault: number out of range at line 1 column 22"},
      {"01", "fault: invalid number at line 1 column 2"},
      {"-x", "fault: invalid number at line 1 column 2"},
      {"- 1", "fault: invalid number at line 1 column 2"},
      {"1.x", "fault: invalid number at line 1 column 3"},
      {"1e+x", "fault: invalid number at line 1 column 4"},
      {"-", "fault: EOF while parsing a value at line 1 column 1"},
      {"1.", "fault: EOF while parsing a value at line 1 column 2"},
      {"1e-", "fault: EOF while parsing a value at line 1 column 3"},
      {"\"5\"", "fault: invalid type: string \"5\", expected i64 at line 1 column 3"},
      {"true", "fault: invalid type: boolean `true`, expected i64 at line 1 column 4"},
      {"+1", "fault: expected value at line 1 column 1"},
      {".5", "fault: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_as<std::int64_t>(c.input), c.want) << c.input;
}

// A negative integer is a value fault here, not a type fault, while "-0" still counts as floating
// point. Null is a type fault reported after the literal, at column 4.
TEST(JsonNumbers, VersionTakesUnsigned32BitIntegers) {
  const Case cases[] = {
      {"0", "0"},
      {"4294967295", "4294967295"},
      {"4294967296", "fault: invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "fault: invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"-0", "fault: invalid type: floating point `-0.0`, expected u32 at line 1 column 2"},
      {"1e0", "fault: invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"null", "fault: invalid type: null, expected u32 at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_as<std::uint32_t>(c.input), c.want) << c.input;
}

// Only the two literals are booleans; integers, strings and null are type faults. For "nope" the
// fault is at byte 2, because "n" starts the null literal and "o" is the first byte that does not
// match it.
TEST(JsonLiterals, BooleansAreOnlyTrueAndFalse) {
  const Case cases[] = {
      {"true", "true"},
      {"\tfalse", "false"},
      {"1", "fault: invalid type: integer `1`, expected a boolean at line 1 column 1"},
      {"0", "fault: invalid type: integer `0`, expected a boolean at line 1 column 1"},
      {"\"true\"", "fault: invalid type: string \"true\", expected a boolean at line 1 column 6"},
      {"null", "fault: invalid type: null, expected a boolean at line 1 column 4"},
      {"trUe", "fault: expected ident at line 1 column 3"},
      {"fals", "fault: EOF while parsing a value at line 1 column 4"},
      {"nope", "fault: expected ident at line 1 column 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_as<bool>(c.input), c.want) << c.input;
}

TEST(JsonNaming, StringsAreQuotedWithUnprintableCharactersEscaped) {
  EXPECT_EQ(name_string("a\"b\\c"), R"(string "a\"b\\c")");
  EXPECT_EQ(name_string(std::string("\t\r\n\0", 4)), R"(string "\t\r\n\0")");
  EXPECT_EQ(name_string("\x1B\x7F\xC2\x85\xE2\x80\x8B"), R"(string "\u{1b}\u{7f}\u{85}\u{200b}")");
  EXPECT_EQ(name_string("Ren\xC3\xA9 \xF0\x9F\x98\x80 /'"), "string \"Ren\xC3\xA9 \xF0\x9F\x98\x80 /'\"");
  // Text input is not checked, so a name must survive bytes that are not UTF-8.
  EXPECT_EQ(name_string("a\xFF\xC3"), "string \"a\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// Skipping checks structure, escape syntax and raw control bytes, but not surrogate pairing, UTF-8
// or number range, so a lone surrogate, a 0xFF byte and 1e999 all pass. Faults inside a container
// name the byte where the grammar broke, such as column 4 at the "]" after a trailing comma.
TEST(JsonSkip, ScansAnyValueWithoutTheReadRules) {
  const Case cases[] = {
      {R"("\ud83d")", "skipped 8 bytes"},
      {R"("\ude00")", "skipped 8 bytes"},
      {"\"\xFF\"", "skipped 3 bytes"},
      {R"( {"a": [1, -2.5e-3, true, false, null, {}, [], {"b": "c"}]} )", "skipped 59 bytes"},
      {"1e999", "skipped 5 bytes"},
      {"[1,]", "fault: expected value at line 1 column 4"},
      {R"({"a":1,})", "fault: key must be a string at line 1 column 8"},
      {"[1 2]", "fault: expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "fault: expected `,` or `}` at line 1 column 8"},
      {R"({"a" 1})", "fault: expected `:` at line 1 column 6"},
      {R"({5:1})", "fault: key must be a string at line 1 column 2"},
      {"[", "fault: EOF while parsing a list at line 1 column 1"},
      {"{", "fault: EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "fault: EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "fault: EOF while parsing a value at line 1 column 5"},
      {"[1,", "fault: EOF while parsing a value at line 1 column 3"},
      {"\"a\x01\"", "fault: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {R"("\q")", "fault: invalid escape at line 1 column 3"},
      {R"("\u00zz")", "fault: invalid escape at line 1 column 7"},
      {"trux", "fault: expected ident at line 1 column 4"},
      {"01", "fault: invalid number at line 1 column 2"},
      {"-", "fault: EOF while parsing a value at line 1 column 1"},
      {"]", "fault: expected value at line 1 column 1"},
      {"", "fault: EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(skipped(c.input), c.want) << c.input;
}

// Each level needs enter_nesting before the cursor moves on. The budget lets 127 levels in and
// refuses the 128th, whose fault is placed at column 128, the byte that would have opened it.
TEST(JsonCursor, NestingBudgetAllowsOneHundredAndTwentySevenLevels) {
  // 200 brackets leave input beyond the budget, so the refusal comes from the budget and not from
  // the end of input.
  const std::string input(200, '[');
  JsonCursor cur(input, InputKind::Text);
  for (int i = 0; i < 127; ++i) {
    ASSERT_TRUE(cur.enter_nesting()) << i;
    cur.advance();
  }
  EXPECT_FALSE(cur.enter_nesting());
  EXPECT_EQ(cur.fault_text(), "recursion limit exceeded at line 1 column 128");
  cur.leave_nesting();
}

// Only line feeds start a new line, at column 0. A carriage return is an ordinary byte, so after
// "a\r" the column is 2. Columns count bytes, so the two-byte é followed by x ends at column 3.
TEST(JsonCursor, PositionsCountLineFeedsAndBytes) {
  EXPECT_EQ(position_of("", 0).line, 1u);
  EXPECT_EQ(position_of("ab\ncd", 5).line, 2u);
  EXPECT_EQ(position_of("ab\ncd", 5).column, 2u);
  EXPECT_EQ(position_of("ab\r\ncd", 4).column, 0u);
  EXPECT_EQ(position_of("a\r", 2).column, 2u);
  EXPECT_EQ(position_of("\xC3\xA9x", 3).column, 3u);
}

}  // namespace
}  // namespace awf::json
