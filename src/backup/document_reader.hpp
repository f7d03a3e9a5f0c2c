#pragma once
// Strict readers of a whole plain backup document. A document that cannot be read fails with
// the reader's message and its position suffix ("… at line L column C").
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "backup/document.hpp"
#include "core/result.hpp"
#include "json/cursor.hpp"
#include "json/record_reader.hpp"
#include "json/row_stream.hpp"

namespace awf::backup {

// From text (the plain import).
Result<DesktopBackup> read_backup_text(std::string_view text);
// From bytes, which must also be valid UTF-8 (the check of a decrypted plaintext).
Result<DesktopBackup> read_backup_bytes(std::string_view bytes);

// The document read a row at a time, with no row kept.
using BackupRowStreams = BackupTables<json::RowStream>;
using StreamedBackup = BackupDocument<BackupRowStreams>;

// Everything of a document but its rows.
struct BackupHeader {
  std::string format;
  std::uint32_t version = 0;
  std::string exported_at;
  std::string church_name;
  std::string checksum_sha256;
};

inline constexpr std::size_t kBackupTableCount = core::kFieldCount<BackupRowStreams>;
// The tables' names, in the tables' order; each is also the name of its list in a document.
inline constexpr std::array<std::string_view, kBackupTableCount> kBackupTableNames = [] {
  std::array<std::string_view, kBackupTableCount> names{};
  std::size_t index = 0;
  core::for_each_field<BackupRowStreams>([&](const auto& field) { names[index++] = field.name; });
  return names;
}();

// Reads the document at `input` and hands every row to `visitor`, table by table in the tables'
// order (households, members, funds, pledges, contributions, contribution_audit), each table's
// rows in the document's order: visitor.begin(table, name), visitor.row(row) for each of its
// rows, visitor.end(table), each returning false to stop. The lists of a document may come in
// any order; in the tables' order, as every export writes them, one reading does, and each list
// that comes before one it follows costs one more. True once every table has been visited, with
// `header` set; false when the visitor stopped; the reader's fault text otherwise (only the
// first reading can meet one: the others read the same input).
template <class Visitor>
Result<bool> read_tables_in_order(std::string_view input, json::InputKind kind, Visitor& visitor,
                                  BackupHeader& header) {
  std::size_t next = 0;  // the first table not yet visited
  // Each reading visits at least the table `next`, wherever its list stands.
  for (std::size_t reading = 0; reading < kBackupTableCount && next < kBackupTableCount; ++reading) {
    bool visiting = false;  // within the list of table `next`
    StreamedBackup document;
    std::size_t index = 0;
    core::for_each_field<BackupRowStreams>([&](const auto& field) {
      auto& stream = field.of(document.data);
      using Row = typename std::remove_cvref_t<decltype(stream)>::row_type;
      const std::size_t table = index++;
      const std::string_view name = field.name;
      stream.on_begin = [&, table, name] {
        visiting = table == next;
        return !visiting || visitor.begin(table, name);
      };
      stream.on_row = [&](Row& row) { return !visiting || visitor.row(std::as_const(row)); };
      stream.on_end = [&, table] {
        if (!visiting) return true;
        visiting = false;
        ++next;
        return visitor.end(table);
      };
    });
    AWF_TRY_ASSIGN(const bool finished, json::read_streamed_document(input, kind, document));
    if (!finished) return false;
    if (reading == 0) {
      header = BackupHeader{std::move(document.format), document.version, std::move(document.exported_at),
                            std::move(document.church_name), std::move(document.checksum_sha256)};
    }
  }
  return true;
}

}  // namespace awf::backup
