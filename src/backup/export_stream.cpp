#include "backup/export_stream.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "backup/document.hpp"
#include "backup/export.hpp"
#include "core/json_string.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "db/row_columns.hpp"

namespace awf::backup {
namespace {

constexpr std::size_t kHashChunk = std::size_t{1} << 16;
constexpr std::size_t kChecksumDigits = 64;

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

constexpr bool any_byte_below(std::uint64_t w, unsigned char n) { return ((w - n * kOnes) & ~w & kHighs) != 0; }
constexpr bool any_byte_is(std::uint64_t w, unsigned char b) { return any_byte_below(w ^ (b * kOnes), 1); }

constexpr bool is_escaped(unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; }

struct TextScan {
  bool utf8;
  bool escapes;  // its literal holds an escape
};

// One look at a value. ASCII without escapes, most stored text, goes eight bytes at a time; the
// rest from the first other byte is checked byte by byte.
TextScan scan_text(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kHighs) != 0 || any_byte_below(w, 0x20) || any_byte_is(w, '"') || any_byte_is(w, '\\')) break;
  }
  const std::string_view rest = text.substr(i);
  bool escapes = false;
  for (const char c : rest) {
    if (is_escaped(static_cast<unsigned char>(c))) {
      escapes = true;
      break;
    }
  }
  return {core::is_valid_utf8(rest), escapes};
}

// The pretty document going into `out` in its form, and the compact text of the records going
// into the checksum, written side by side.
class DocumentStream {
 public:
  DocumentStream(DocumentForm form, std::string& out) : form_(form), out_(out) { compact_.reserve(2 * kHashChunk); }

  // `bytes` of the pretty document in the stream's form.
  std::string in_form(std::string_view bytes) const {
    std::string s;
    append_in_form(s, bytes, form_);
    return s;
  }
  // Pretty bytes already in the stream's form.
  void formed(std::string_view bytes) { out_.append(bytes); }
  void pretty(std::string_view bytes) { append_in_form(out_, bytes, form_); }
  void compact(std::string_view bytes) { compact_.append(bytes); }
  // A value alike in both forms: null, true, false or a number.
  void both(std::string_view bytes) {
    out_.append(bytes);
    compact_.append(bytes);
  }

  // A value known to be UTF-8, as a string literal.
  void text(std::string_view value, bool escapes) {
    if (!escapes) {
      compact_ += '"';
      compact_.append(value);
      compact_ += '"';
      const std::string_view quote = form_ == DocumentForm::Plain ? "\"" : "\\\"";
      out_.append(quote);
      out_.append(value);
      out_.append(quote);
      return;
    }
    const std::size_t literal_at = compact_.size();
    core::append_json_string(compact_, value);
    pretty(std::string_view(compact_).substr(literal_at));
  }

  void number(std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    both(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  }

  // Hands the compact text to the hash in large pieces.
  void end_row() {
    if (compact_.size() < kHashChunk) return;
    hash_.update(compact_);
    compact_.clear();
  }

  std::string checksum() {
    hash_.update(compact_);
    compact_.clear();
    return hash_.hex_digest();
  }

  std::size_t written() const { return out_.size(); }
  char* at(std::size_t offset) { return out_.data() + offset; }

 private:
  DocumentForm form_;
  std::string& out_;
  std::string compact_;
  core::Sha256 hash_;
};

// The failure the record read gives for a column the stream cannot take as it is.
template <class T>
Error column_failure(const db::Statement& row, int col) {
  T unread{};
  Status status = db::read_column(row, col, unread, db::TextCheck::kUtf8);
  if (!status.ok()) return std::move(status).take_error();
  return fail("Invalid column type at index: " + std::to_string(col));
}

// A TEXT column in UTF-8, read in place and written as a literal.
Status write_text_column(DocumentStream& s, const db::Statement& row, int col) {
  if (row.column_type(col) != SQLITE_TEXT) return column_failure<std::string>(row, col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), col));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), col));
  const std::string_view value(p ? p : "", n);
  const TextScan scan = scan_text(value);
  if (!scan.utf8) return column_failure<std::string>(row, col);
  s.text(value, scan.escapes);
  return {};
}

template <class T>
Status write_column(DocumentStream& s, const db::Statement& row, int col) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
    if (core::kIsOptional<T> && row.column_type(col) == SQLITE_NULL) {
      s.both("null");
      return {};
    }
    return write_text_column(s, row, col);
  } else {
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>);
    if (row.column_type(col) != SQLITE_INTEGER) return column_failure<T>(row, col);
    const std::int64_t value = sqlite3_column_int64(row.raw(), col);
    if constexpr (std::is_same_v<T, bool>) {
      s.both(value != 0 ? "true" : "false");
    } else {
      s.number(value);
    }
  }
  return {};
}

// One field's separator, line break, indentation and key, in the stream's pretty form and in
// the compact form. Rows sit at depth three (document, data, table), their fields at four.
struct KeyTokens {
  std::string pretty;
  std::string compact;
};

template <class Row>
std::array<KeyTokens, core::kFieldCount<Row>> key_tokens(const DocumentStream& s) {
  std::array<KeyTokens, core::kFieldCount<Row>> keys;
  core::all_fields<Row>([&](const auto& f, int col) {
    const std::string key = '"' + std::string(f.name) + '"';
    const std::string sep = col == 0 ? "" : ",";
    keys[static_cast<std::size_t>(col)] = {s.in_form(sep + "\n        " + key + ": "), sep + key + ":"};
    return true;
  });
  return keys;
}

template <class Row>
Status write_table(DocumentStream& s, db::Connection& conn, std::string_view sql) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(sql));
  const auto keys = key_tokens<Row>(s);
  const std::string first_row = s.in_form("\n      {");
  const std::string next_row = s.in_form(",\n      {");
  const std::string row_end = s.in_form("\n      }");
  bool first = true;
  for (;;) {
    AWF_TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    s.formed(first ? first_row : next_row);
    s.compact(first ? "{" : ",{");
    first = false;
    Status status;
    core::all_fields<Row>([&](const auto& f, int col) {
      const KeyTokens& key = keys[static_cast<std::size_t>(col)];
      s.formed(key.pretty);
      s.compact(key.compact);
      using T = typename std::remove_cvref_t<decltype(f)>::Type;
      status = write_column<T>(s, stmt, col);
      return status.ok();
    });
    if (!status.ok()) return status;
    s.formed(row_end);
    s.compact("}");
    s.end_row();
  }
  // An empty array closes on its key's line.
  if (!first) s.pretty("\n    ");
  s.both("]");
  return {};
}

Status write_document(DocumentStream& s, db::Connection& conn, std::string_view church_name,
                      std::string_view exported_at) {
  std::string head = "{\n  \"format\": ";
  core::append_json_string(head, kBackupFormat);
  head += ",\n  \"version\": " + std::to_string(kBackupVersion) + ",\n  \"exported_at\": ";
  core::append_json_string(head, exported_at);
  head += ",\n  \"church_name\": ";
  core::append_json_string(head, church_name);
  head += ",\n  \"checksum_sha256\": \"";
  s.pretty(head);
  const std::size_t checksum_at = s.written();
  s.formed(std::string(kChecksumDigits, '0'));
  s.pretty("\",\n  \"data\": {");
  s.compact("{");

  // The tables in the order and under the names of the records' description.
  Status status;
  core::all_fields<BackupData>([&](const auto& f, int t) {
    using Row = typename std::remove_cvref_t<decltype(f)>::Type::value_type;
    const std::string sep = t == 0 ? "" : ",";
    const std::string key = '"' + std::string(f.name) + '"';
    s.pretty(sep + "\n    " + key + ": [");
    s.compact(sep + key + ":[");
    status = write_table<Row>(s, conn, kExportQueries[static_cast<std::size_t>(t)]);
    return status.ok();
  });
  if (!status.ok()) return status;
  s.pretty("\n  }\n}");
  s.compact("}");

  const std::string checksum = s.checksum();
  std::memcpy(s.at(checksum_at), checksum.data(), kChecksumDigits);
  return {};
}

}  // namespace

void append_in_form(std::string& out, std::string_view bytes, DocumentForm form) {
  if (form == DocumentForm::Plain) {
    out.append(bytes);
  } else {
    core::append_json_escaped(out, bytes);
  }
}

Status write_backup_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                             DocumentForm form, std::string& out) {
  const std::size_t start = out.size();
  DocumentStream stream(form, out);
  Status status = write_document(stream, conn, church_name, exported_at);
  if (!status.ok()) out.resize(start);
  return status;
}

std::size_t document_size_guess(db::Connection& conn) {
  auto pragma = [&](std::string_view sql) -> std::int64_t {
    auto stmt = conn.prepare(sql);
    if (!stmt.ok()) return 0;
    const Result<bool> has_row = stmt->step();
    if (!has_row.ok() || !*has_row || stmt->column_type(0) != SQLITE_INTEGER) return 0;
    return sqlite3_column_int64(stmt->raw(), 0);
  };
  const std::int64_t used_pages = pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count");
  const std::int64_t bytes = used_pages * pragma("PRAGMA page_size");
  // Key names, indentation and escapes make the document larger than its rows' stored bytes,
  // indexes make it smaller: twice the used pages covered every church measured.
  return static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0)) * 2 + (std::size_t{1} << 16);
}

}  // namespace awf::backup
