// Whole-document reading: what a well-formed document reads to, in every accepted shape, and
// the faults of the document's records with their exact positions.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "common/backup_records.hpp"
#include "json/record_reader.hpp"
#include "support/backup_documents.hpp"

namespace awf::backup {
namespace {

using json::InputKind;
using json::JsonCursor;

// A document in the form the exporter writes: two-space indentation, line feeds only, no
// final line feed.
constexpr std::string_view kPretty = R"({
  "format": "amberwickfold-desktop-backup",
  "version": 1,
  "exported_at": "2026-03-01T10:00:00+00:00",
  "church_name": "St. Ren\u00e9's \"Chapel\"",
  "checksum_sha256": "0000000000000000000000000000000000000000000000000000000000000000",
  "data": {
    "households": [
      {
        "id": "h1",
        "name": "Åberg\tHouse\\",
        "created_at": "2026-01-01T00:00:00+00:00",
        "updated_at": "2026-01-02T00:00:00+00:00"
      }
    ],
    "members": [
      {
        "id": "m1",
        "household_id": "h1",
        "first_name": "Ann",
        "last_name": "Lee",
        "email": "ann@example.org",
        "phone": null,
        "active": true,
        "created_at": "c",
        "updated_at": "u"
      },
      {
        "id": "m2",
        "household_id": null,
        "first_name": "Bo",
        "last_name": "",
        "email": null,
        "phone": "555\u001b",
        "active": false,
        "created_at": "c",
        "updated_at": "u"
      }
    ],
    "funds": [
      {
        "id": "f1",
        "name": "General",
        "sort_order": -9223372036854775808
      }
    ],
    "pledges": [
      {
        "id": "p1",
        "member_id": "m1",
        "fund_id": "f1",
        "label": "2026",
        "target_cents": 0,
        "start_date": "2026-01-01",
        "end_date": null,
        "created_at": "c",
        "updated_at": "u"
      }
    ],
    "contributions": [
      {
        "id": "g1",
        "member_id": "m1",
        "fund_id": "f1",
        "pledge_id": "p1",
        "amount_cents": 9223372036854775807,
        "gift_date": "2026-02-01",
        "method": "CASH",
        "memo": "",
        "status": "VOIDED",
        "voided_at": null,
        "void_reason": null,
        "created_at": "c",
        "updated_at": "u"
      }
    ],
    "contribution_audit": [
      {
        "id": "a1",
        "contribution_id": "g1",
        "action": "CREATE",
        "actor": "admin",
        "detail_json": "{\"amount_cents\":500,\"gift_date\":\"2026-02-01\"}",
        "created_at": "c"
      }
    ]
  }
})";

DesktopBackup expected_backup() {
  DesktopBackup b;
  b.format = "amberwickfold-desktop-backup";
  b.version = 1;
  b.exported_at = "2026-03-01T10:00:00+00:00";
  b.church_name = "St. Ren\xC3\xA9's \"Chapel\"";
  b.checksum_sha256 = std::string(64, '0');
  // The literal is split because a \x escape takes every following hex digit, and the "b" and "e"
  // of "berg" would otherwise join the escape.
  b.data.households = {{"h1",
                        "\xC3\x85"
                        "berg\tHouse\\",
                        "2026-01-01T00:00:00+00:00", "2026-01-02T00:00:00+00:00"}};
  b.data.members = {
      {"m1", "h1", "Ann", "Lee", "ann@example.org", std::nullopt, true, "c", "u"},
      {"m2", std::nullopt, "Bo", "", std::nullopt, "555\x1b", false, "c", "u"},
  };
  // sort_order and amount_cents hold the two ends of the 64-bit range, which kPretty writes out in
  // full and the reader must take exactly.
  b.data.funds = {{"f1", "General", INT64_MIN}};
  b.data.pledges = {{"p1", "m1", "f1", "2026", 0, "2026-01-01", std::nullopt, "c", "u"}};
  b.data.contributions = {
      {"g1", "m1", "f1", "p1", INT64_MAX, "2026-02-01", "CASH", "", "VOIDED", std::nullopt, std::nullopt, "c", "u"}};
  b.data.contribution_audit = {
      {"a1", "g1", "CREATE", "admin", R"({"amount_cents":500,"gift_date":"2026-02-01"})", "c"}};
  return b;
}

// Replaces only the first occurrence; if from is absent the test fails through EXPECT_NE and the
// text comes back unchanged, so a stale pattern cannot pass unnoticed.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

// A document that unexpectedly reads shows up as "accepted" in the mismatch instead of calling
// error() on a success.
std::string error_of(const Result<DesktopBackup>& r) { return r.ok() ? "accepted" : r.error(); }

// Text and Bytes readings must agree on kPretty; its raw non-ASCII bytes in the household name are
// valid UTF-8, so the Bytes check passes.
TEST(BackupReader, ReadsTheExportedFormFromTextAndBytesAlike) {
  const auto text = read_backup_text(kPretty);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, expected_backup());
  const auto bytes = read_backup_bytes(kPretty);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, expected_backup());
}

// What the exporter writes, in either form, reads back to the records it was written from.
TEST(BackupReader, ReadsWhatTheWriterWrites) {
  DesktopBackup backup = expected_backup();
  // Control bytes, DEL, quote, backslash, slash, the short escapes and a NUL; the explicit length
  // 11 keeps the final NUL, which the const char* constructor would stop before.
  backup.data.households.push_back({"h2", std::string("\x01\x7F\"\\/\b\f\n\r\t\0", 11), "", ""});
  const auto pretty = read_backup_bytes(write_backup_pretty(backup));
  ASSERT_TRUE(pretty.ok()) << pretty.error();
  EXPECT_EQ(*pretty, backup);

  // The compact form is read with the record reader directly, as Bytes, and the offset check shows
  // the reader stopped exactly at the end of the text.
  const std::string compact = awf::testing::compact_text(backup.data);
  JsonCursor cur(compact, InputKind::Bytes);
  BackupData data;
  ASSERT_TRUE(json::read_record(cur, json::description_of<BackupData>(), data)) << cur.fault_text();
  EXPECT_EQ(cur.offset(), compact.size());
  EXPECT_EQ(data, backup.data);
}

// Other layouts of the same records read to the same record.
TEST(BackupReader, AcceptsEveryEquivalentShape) {
  const std::string positional_rows =
      replaced(replaced(kPretty,
                        R"({
        "id": "f1",
        "name": "General",
        "sort_order": -9223372036854775808
      })",
                        R"(["f1","General",-9223372036854775808])"),
               R"({
        "id": "h1",
        "name": "Åberg\tHouse\\",
        "created_at": "2026-01-01T00:00:00+00:00",
        "updated_at": "2026-01-02T00:00:00+00:00"
      })",
               R"({ "updated_at": "2026-01-02T00:00:00+00:00", "\u0069d": "h1", "ID": 1, "Id": [],
           "extra": {"a": [1, 2.5e3, -0, "\ud800", "\udc00", null, true, false, {}, [[]]]}, "extra": 7,
           "name": "\u00c5berg\u0009House\\", "created_at": "2026-01-01T00:00:00+00:00"})");
  // Leaving the null optional keys out gives the same nullopt fields as writing them null.
  const std::string without_optionals =
      replaced(replaced(kPretty, R"("phone": null,)", ""), R"("end_date": null,)", "");
  const std::string crlf = [] {
    std::string out;
    for (char c : kPretty) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  }();
  const std::string trailing_space = std::string(kPretty) + " \t\r\n";
  // data becomes a positional record: its opening brace becomes a bracket and the final "\n  }\n}"
  // becomes "]}", closing the data list and the document together; the six keys are dropped below.
  const std::string positional_data = replaced(replaced(kPretty, R"("data": {)", R"("data": [)"), "\n  }\n}", "]}");

  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"rows in positional form, escaped and unknown keys", positional_rows},
      {"optional keys left out", without_optionals},
      {"carriage return line ends", crlf},
      {"whitespace after the document", trailing_space},
      {"data as an array of the six lists", ""},
  };
  // Filled in after the table because it needs six chained replacements on positional_data.
  cases[4].input = replaced(positional_data, R"("households": )", "");
  // the positional data record takes the lists without their keys
  for (const char* key :
       {R"("members": )", R"("funds": )", R"("pledges": )", R"("contributions": )", R"("contribution_audit": )"}) {
    cases[4].input = replaced(cases[4].input, key, "");
  }
  for (const Case& c : cases) {
    const auto r = read_backup_text(c.input);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_EQ(*r, expected_backup()) << c.what;
  }
}

// The skipper must not recurse per level: 200000 arrays wrap an object whose skipped string holds
// a lone surrogate, and the document still reads to expected_backup().
TEST(BackupReader, SkipsUnknownValuesNestedThousandsDeep) {
  constexpr int kDepth = 200000;
  std::string deep = std::string(kDepth, '[') + R"({"k":[{"x":"\udc00"}]})" + std::string(kDepth, ']');
  const std::string doc = replaced(kPretty, R"("version": 1,)", R"("version": 1, "junk": )" + deep + ",");
  const auto r = read_backup_text(doc);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, expected_backup());

  // Unterminated at the end: the fault, not the stack, runs out.
  std::string objects = R"({"format":"f","junk":)";
  for (int i = 0; i < kDepth; ++i) objects += R"({"a":[)";
  objects += "1";
  // Everything is on one line, so the EOF column equals objects.size(), the last byte read.
  EXPECT_EQ(error_of(read_backup_text(objects)),
            fmt::format("EOF while parsing a list at line 1 column {}", objects.size()));
}

// Faults of the pretty document, at the line and column of the exported layout.
TEST(BackupReader, PositionsFaultsInThePrettyDocument) {
  // Columns mark the last byte of a scalar: 4294967296 ends at column 23, -1 at 15, 1.0 at 16,
  // null after "active" at 22. A map or sequence is placed before its opening bracket, so
  // ["General"] faults at the space in column 16. An integer that fits u64 but not the target
  // gives "invalid value", as 9223372036854775808 does for i64; -9223372036854775809 and
  // 18446744073709551616 fit no integer type and are read as floating point, while 1e400 is out of
  // range even for that. "01" faults at its second digit.
  struct Case {
    std::string input;
    const char* want;
  } cases[] = {
      // The household row lacks updated_at: the fault sits after the row's closing brace.
      {replaced(kPretty, ",\n        \"updated_at\": \"2026-01-02T00:00:00+00:00\"", ""),
       "missing field `updated_at` at line 13 column 7"},
      {replaced(kPretty, R"("version": 1)", R"("version": 4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 3 column 23"},
      {replaced(kPretty, R"("version": 1)", R"("version": -1)"),
       "invalid value: integer `-1`, expected u32 at line 3 column 15"},
      {replaced(kPretty, R"("version": 1)", R"("version": 1.0)"),
       "invalid type: floating point `1.0`, expected u32 at line 3 column 16"},
      {replaced(kPretty, R"("active": true)", R"("active": 1)"),
       "invalid type: integer `1`, expected a boolean at line 24 column 19"},
      {replaced(kPretty, R"("active": true)", R"("active": null)"),
       "invalid type: null, expected a boolean at line 24 column 22"},
      {replaced(kPretty, R"("households": [)", R"("households": null)"),
       "invalid type: null, expected a sequence at line 8 column 22"},
      {replaced(kPretty, R"("name": "General")", R"("name": ["General"])"),
       "invalid type: sequence, expected a string at line 43 column 16"},
      {replaced(kPretty, R"("detail_json": "{\"amount_cents\":500,\"gift_date\":\"2026-02-01\"}")",
                R"("detail_json": {"amount_cents": 500})"),
       "invalid type: map, expected a string at line 83 column 23"},
      {replaced(kPretty, R"("sort_order": -9223372036854775808)", R"("sort_order": 9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 44 column 41"},
      {replaced(kPretty, R"("sort_order": -9223372036854775808)", R"("sort_order": -9223372036854775809)"),
       "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 44 column 42"},
      {replaced(kPretty, R"("target_cents": 0)", R"("target_cents": -0)"),
       "invalid type: floating point `-0.0`, expected i64 at line 53 column 26"},
      {replaced(kPretty, R"("target_cents": 0)", R"("target_cents": 1e2)"),
       "invalid type: floating point `100.0`, expected i64 at line 53 column 27"},
      {replaced(kPretty, R"("target_cents": 0)", R"("target_cents": 01)"), "invalid number at line 53 column 26"},
      {replaced(kPretty, R"("target_cents": 0)", R"("target_cents": "5")"),
       "invalid type: string \"5\", expected i64 at line 53 column 27"},
      {replaced(kPretty, R"("amount_cents": 9223372036854775807)", R"("amount_cents": 1e400)"),
       "number out of range at line 66 column 29"},
      {replaced(kPretty, R"("amount_cents": 9223372036854775807)", R"("amount_cents": 18446744073709551616)"),
       "invalid type: floating point `18446744073709552000.0`, expected i64 at line 66 column 44"},
      {replaced(kPretty, "      }\n    ],\n    \"members\"", "      },\n    ],\n    \"members\""),
       "trailing comma at line 15 column 5"},
      {replaced(kPretty, R"("id": "a1",)", R"("id": "a1", "unknown": [1,],)"), "expected value at line 79 column 35"},
      {replaced(kPretty, R"("id": "a1",)", R"("id": "a1", "unknown": {"a": 1,},)"),
       "key must be a string at line 79 column 40"},
      {replaced(kPretty, R"("id": "a1",)", R"("id": "a1", "id": null,)"), "duplicate field `id` at line 79 column 24"},
      {replaced(kPretty, R"("phone": null,)", R"("phone": null, "phone": "x",)"),
       "duplicate field `phone` at line 23 column 30"},
      {replaced(kPretty, R"("church_name": "St. Ren\u00e9's)", R"("church_name": "St. René's"x)"),
       "expected `,` or `}` at line 5 column 31"},
      {std::string(kPretty) + "{}", "trailing characters at line 88 column 2"},
      {"\xEF\xBB\xBF" + std::string(kPretty), "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(read_backup_text(c.input)), c.want);
}

// Carriage returns count as bytes on their line but never start one.
TEST(BackupReader, CarriageReturnsAndMultiByteCharactersMoveTheColumn) {
  const std::string bad = replaced(kPretty, R"("id": "m2")", R"("id": 2)");
  std::string crlf;
  for (char c : bad) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(error_of(read_backup_text(bad)), "invalid type: integer `2`, expected a string at line 29 column 15");
  EXPECT_EQ(error_of(read_backup_text(crlf)), "invalid type: integer `2`, expected a string at line 29 column 15");

  // "é" is two bytes in UTF-8, so the same fault after "tru" lands one column later: columns count
  // bytes, not characters.
  const std::string one_byte = replaced(kPretty, R"("first_name": "Bo")", R"("first_name": "x", "n": tru)");
  const std::string two_bytes = replaced(kPretty, R"("first_name": "Bo")", R"("first_name": "é", "n": tru)");
  EXPECT_EQ(error_of(read_backup_text(one_byte)), "expected ident at line 31 column 36");
  EXPECT_EQ(error_of(read_backup_text(two_bytes)), "expected ident at line 31 column 37");
}

TEST(BackupReader, RefusesDocumentsOfTheWrongShape) {
  struct Case {
    std::string_view input;
    const char* want;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"{}", "missing field `format` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct DesktopBackup with 6 elements at line 1 column 2"},
      {"\"abcd\"", "invalid type: string \"abcd\", expected struct DesktopBackup at line 1 column 6"},
      {"null", "invalid type: null, expected struct DesktopBackup at line 1 column 4"},
      {"7 ", "invalid type: integer `7`, expected struct DesktopBackup at line 1 column 1"},
      {"{\"format\":\"x\"", "EOF while parsing an object at line 1 column 13"},
      {"{\"format\":", "EOF while parsing a value at line 1 column 10"},
      {"{\"format\" \"x\"}", "expected `:` at line 1 column 11"},
      {"{\"format\":\"x\",}", "trailing comma at line 1 column 15"},
      {"{\"format\":\"x\",", "EOF while parsing a value at line 1 column 14"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"format\":\"x\" \"version\":1}", "expected `,` or `}` at line 1 column 15"},
      // A repeated key is reported before its colon; a closing brace right after it is read first.
      {"{\"format\":\"x\",\"format\"  :\"y\"}", "duplicate field `format` at line 1 column 24"},
      {"{\"format\":\"x\",\"format\"}", "duplicate field `format` at line 1 column 23"},
      {"{\"format\":\"x\",\"ID\":1,\"data\":[[],[],[],[],[],[]]}", "missing field `version` at line 1 column 48"},
      {"{\"version\":4294967295,\"format\":5}", "invalid type: integer `5`, expected a string at line 1 column 32"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]],1]", "trailing characters at line 1 column 40"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]],]", "trailing comma at line 1 column 40"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]],", "trailing characters at line 1 column 39"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]] x", "trailing characters at line 1 column 40"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]]", "EOF while parsing a list at line 1 column 38"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[]]]",
       "invalid length 5, expected struct BackupData with 6 elements at line 1 column 35"},
      {"[\"f\",1,\"e\",\"c\",\"s\",[[],[],[],[],[],[]]] {}", "trailing characters at line 1 column 41"},
      {"[\"f\" 1]", "expected `,` or `]` at line 1 column 6"},
      {"[\"f\",", "EOF while parsing a value at line 1 column 5"},
      {"[\"f\"", "EOF while parsing a list at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_backup_text(c.input)), c.want) << c.input;
  // 4294967295, the largest u32, is taken, the strings "f", "e", "c" and "s" are accepted as they
  // are, and a CRLF after the document counts as whitespace.
  ASSERT_TRUE(read_backup_text("[\"f\",4294967295,\"e\",\"c\",\"s\",[[],[],[],[],[],[]]]\r\n").ok());
}

TEST(BackupReader, ChecksUtf8OnlyForByteInputAndOnlyInStringsItReads) {
  // Only Bytes input checks UTF-8: the invalid byte faults at the string's closing quote, column
  // 22, while Text input takes the same document.
  const std::string bad_name = replaced(kPretty, R"("name": "General")", "\"name\": \"Gen\xFF\"");
  EXPECT_EQ(error_of(read_backup_bytes(bad_name)), "invalid unicode code point at line 43 column 22");
  EXPECT_TRUE(read_backup_text(bad_name).ok());

  // Keys read for matching are checked too, faulting at the key's closing quote in column 31.
  const std::string bad_key = replaced(kPretty, R"("name": "General")", "\"name\": \"General\", \"n\xFF\": 1");
  EXPECT_EQ(error_of(read_backup_bytes(bad_key)), "invalid unicode code point at line 43 column 31");

  // Bytes inside an unknown key's skipped value are not checked, so this document reads.
  const std::string skipped = replaced(kPretty, R"("name": "General")", "\"name\": \"General\", \"n\": [\"\xFF\xC0\"]");
  EXPECT_TRUE(read_backup_bytes(skipped).ok());
}

}  // namespace
}  // namespace awf::backup
