// The compact text handed over in pieces (as the checksum reads it) must be exactly the text
// written whole, and so must the checksum and the pretty text with or without a size hint.
#include <gtest/gtest.h>

#include <string>

#include "common/backup_records.hpp"
#include "core/sha256.hpp"
#include "json/record_writer.hpp"

namespace awf::backup {
namespace {

BackupData many_rows() {
  BackupData data;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    data.households.push_back(
        {"h" + n, "The \"" + n + "\"\\ household\t\x01", "2026-01-01T00:00:00+00:00", "2026-01-02T00:00:00+00:00"});
    ContributionRow gift;
    gift.id = "c" + n;
    gift.member_id = "m" + n;
    gift.fund_id = "fund_tithe";
    gift.amount_cents = i - 1500;
    gift.gift_date = "2026-02-01";
    gift.method = "CASH";
    gift.memo = i % 3 ? std::optional<std::string>("caf\xC3\xA9 \n") : std::nullopt;
    gift.status = "POSTED";
    gift.created_at = gift.updated_at = "2026-02-01T10:00:00.5+00:00";
    data.contributions.push_back(gift);
  }
  return data;
}

// The compact text written into one buffer, never handed out in pieces.
std::string unstreamed_compact(const BackupData& data) {
  json::JsonWriter w(/*pretty=*/false);
  json::write_record(w, data);
  return w.take();
}

TEST(BackupWriterStream, PiecesJoinToTheWholeCompactText) {
  const BackupData data = many_rows();
  const std::string whole = unstreamed_compact(data);
  ASSERT_GT(whole.size(), std::size_t{1} << 17) << "the text must span several pieces";
  std::string joined;
  int pieces = 0;
  const std::size_t length = write_backup_data_compact(data, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
  });
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(length, whole.size());
  EXPECT_EQ(joined, whole);

  const DataDigest digest = backup_data_digest(data);
  EXPECT_EQ(digest.checksum, core::sha256_hex(whole));
  EXPECT_EQ(digest.compact_bytes, whole.size());
  EXPECT_EQ(backup_data_checksum(data), digest.checksum);
}

TEST(BackupWriterStream, EmptyDataStreamsTheSameText) {
  const BackupData empty;
  std::string joined;
  EXPECT_EQ(write_backup_data_compact(empty, [&](std::string_view piece) { joined += piece; }), std::size_t{97});
  EXPECT_EQ(joined, unstreamed_compact(empty));
}

TEST(BackupWriterStream, SizeHintDoesNotChangeThePrettyText) {
  DesktopBackup doc;
  doc.format = "amberwickfold-desktop-backup";
  doc.version = 1;
  doc.data = many_rows();
  const std::string plain = write_backup_pretty(doc);
  for (std::size_t hint : {std::size_t{1}, plain.size(), plain.size() * 2})
    EXPECT_EQ(write_backup_pretty(doc, hint), plain);
}

}  // namespace
}  // namespace awf::backup
