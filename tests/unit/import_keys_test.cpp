#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/import_keys.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using namespace std::string_literals;

// Texts are equal byte for byte only: no prefix, no shorter or longer twin, no text that stops at
// a zero byte counts; a key larger than the set's blocks is kept whole; growing keeps every key.
TEST(KeySet, HoldsExactlyTheTextsPutIn) {
  std::vector<std::string> keys = {""s, "a"s, "ab"s, "a\0b"s, std::string(3u << 20, 'x')};
  for (int i = 0; i < 5000; ++i) keys.push_back("gift-" + std::to_string(i));
  backup::KeySet set;
  EXPECT_FALSE(set.contains(""));
  for (const std::string& key : keys) set.insert(key);
  set.insert("ab");  // again: no harm

  for (const std::string& key : keys) EXPECT_TRUE(set.contains(key)) << key.substr(0, 20);
  for (const std::string& absent : {"b"s, "abc"s, "a\0"s, "a\0c"s, std::string(3u << 20, 'y'),
                                    std::string((3u << 20) - 1, 'x'), "gift-5000"s, "gift-"s, "gift-00"s}) {
    EXPECT_FALSE(set.contains(absent)) << absent.substr(0, 20);
  }
}

// The import tests the keys itself only on a file whose keys are the schema's own, each a TEXT
// column naming a TEXT id, compared byte for byte.
TEST(RecordKeys, KnownOnlyForTheSchemasOwnKeys) {
  struct Case {
    const char* name;
    const char* sql;
    bool known;
  };
  const Case cases[] = {
      {"the schema as made", "", true},
      {"a table of its own without keys", "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT)", true},
      {"a key of another table", "CREATE TABLE notes (id TEXT PRIMARY KEY, member_id TEXT REFERENCES members(id))",
       false},
      {"a collation", "CREATE TABLE notes (id TEXT COLLATE NOCASE PRIMARY KEY)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    if (*c.sql != '\0') app.exec(c.sql);
    const Result<bool> known = backup::record_keys_are_known(app.raw_db());
    ASSERT_TRUE(known.ok()) << known.error();
    EXPECT_EQ(*known, c.known);
  }
}

}  // namespace
}  // namespace awf::testing
