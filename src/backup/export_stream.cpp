#include "backup/export_stream.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "backup/data_checksum.hpp"
#include "backup/document.hpp"
#include "backup/document_reader.hpp"
#include "backup/export.hpp"
#include "core/text.hpp"
#include "db/row_columns.hpp"
#include "json/escapes.hpp"
#include "json/layout.hpp"
#include "json/row_stream.hpp"
#include "json/writer.hpp"

namespace awf::backup {
namespace {

constexpr std::size_t kChecksumDigits = 64;
constexpr const char* kChecksumNotWrittenText = "The backup's checksum could not be written.";

constexpr bool is_escaped(unsigned char b) { return b < 0x20 || b == '"' || b == '\\'; }

struct TextScan {
  bool utf8;
  bool escapes;  // its literal holds an escape
};

// One look at a value. ASCII without escapes, most stored text, goes eight bytes at a time; the
// rest from the first other byte is checked byte by byte. A pass over rows that an earlier pass
// under the same lock has checked (CheckUtf8 false) looks only for escapes.
template <bool CheckUtf8>
TextScan scan_text(std::string_view text) {
  constexpr std::uint64_t kAsciiOnly = CheckUtf8 ? json::kEveryByteHigh : 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if ((w & kAsciiOnly) != 0 || json::any_byte_escaped(w)) break;
  }
  const std::string_view rest = text.substr(i);
  bool escapes = false;
  for (const char c : rest) {
    if (is_escaped(static_cast<unsigned char>(c))) {
      escapes = true;
      break;
    }
  }
  return {!CheckUtf8 || core::is_valid_utf8(rest), escapes};
}

// The pretty document going into `out` in its form, and the compact text of the records going
// into the checksum, side by side. A pass that only checks and hashes the rows leaves out the
// document (Write false); a pass whose checksum is already known leaves out the hashing (Hash
// false).
template <bool Write, bool Hash>
class DocumentStream {
 public:
  static constexpr bool kWrites = Write;
  static constexpr bool kHashes = Hash;

  DocumentStream(json::StringForm form, std::string& out) : form_(form), out_(out) {}

  // `bytes` of the pretty document in the stream's form.
  std::string in_form(std::string_view bytes) const {
    std::string s;
    append_in_form(s, bytes, form_);
    return s;
  }
  // Pretty bytes already in the stream's form.
  void formed(std::string_view bytes) {
    if constexpr (Write) out_.append(bytes);
  }
  void pretty(std::string_view bytes) {
    if constexpr (Write) append_in_form(out_, bytes, form_);
  }
  // A value alike in both forms: null, true, false or a number.
  void both(std::string_view bytes) {
    if constexpr (Write) out_.append(bytes);
    if constexpr (Hash) checksum_.written(bytes);
  }

  // A value known to be UTF-8, as a string literal.
  void text(std::string_view value, bool escapes) {
    if (escapes) {
      if constexpr (Hash) {
        const std::string_view literal = checksum_.text(value, escapes);
        pretty(literal);
      } else {
        literal_.clear();
        json::append_json_string(literal_, value);
        pretty(literal_);
      }
      return;
    }
    if constexpr (Hash) checksum_.text(value, escapes);
    if constexpr (Write) {
      const std::string_view quote = form_ == json::StringForm::Raw ? "\"" : "\\\"";
      out_.append(quote);
      out_.append(value);
      out_.append(quote);
    }
  }

  void number(std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    both(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  }

  // The checksum's side; its calls do nothing in a pass that does not hash.
  void begin_table(std::size_t table) {
    if constexpr (Hash) checksum_.begin_table(table);
  }
  template <class Row>
  void begin_row() {
    if constexpr (Hash) checksum_.template begin_row<Row>();
  }
  void key(std::size_t col) {
    if constexpr (Hash) checksum_.key(col);
  }
  void end_row() {
    if constexpr (Hash) checksum_.end_row();
  }
  void end_table() {
    if constexpr (Hash) checksum_.end_table();
  }
  std::string hex_digest() { return checksum_.hex_digest(); }

  std::size_t written() const { return out_.size(); }
  char* at(std::size_t offset) { return out_.data() + offset; }

 private:
  json::StringForm form_;
  std::string& out_;
  DataChecksum checksum_;
  std::string literal_;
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
template <class Stream>
Status write_text_column(Stream& s, const db::Statement& row, int col) {
  if (row.column_type(col) != SQLITE_TEXT) return column_failure<std::string>(row, col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), col));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), col));
  const std::string_view value(p ? p : "", n);
  const TextScan scan = scan_text<Stream::kHashes>(value);
  if (!scan.utf8) return column_failure<std::string>(row, col);
  s.text(value, scan.escapes);
  return {};
}

template <class T, class Stream>
Status write_column(Stream& s, const db::Statement& row, int col) {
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

// Tables stand inside the document and its data.
constexpr std::size_t kTableDepth = 2;

// Each table's rows, and after each row `row_done()`, where a sink that passes its bytes on
// takes them.
template <class Row, class Stream, class RowDone>
Status write_table(Stream& s, db::Connection& conn, std::size_t table, RowDone& row_done) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kExportQueries[table]));
  std::array<std::string, core::kFieldCount<Row>> keys = field_keys<Row>(json::Layout::Pretty);
  for (std::string& key : keys) key = s.in_form(key);
  const auto row_start = [&](bool first) {
    std::string bytes;
    json::append_item_start(bytes, json::Layout::Pretty, first, kRowDepth);
    return s.in_form(bytes + '{');
  };
  const std::string first_row = row_start(true);
  const std::string next_row = row_start(false);
  std::string row_end;
  json::append_close(row_end, json::Layout::Pretty, false, kRowDepth, '}');
  row_end = s.in_form(row_end);

  std::string list_start;
  json::append_item_start(list_start, json::Layout::Pretty, table == 0, kTableDepth);
  json::append_key(list_start, json::Layout::Pretty, kBackupTableNames[table]);
  s.pretty(list_start + '[');
  s.begin_table(table);
  bool first = true;
  for (;;) {
    AWF_TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) break;
    s.formed(first ? first_row : next_row);
    s.template begin_row<Row>();
    first = false;
    Status status;
    core::all_fields<Row>([&](const auto& f, int col) {
      s.formed(keys[static_cast<std::size_t>(col)]);
      s.key(static_cast<std::size_t>(col));
      using T = typename std::remove_cvref_t<decltype(f)>::Type;
      status = write_column<T>(s, stmt, col);
      return status.ok();
    });
    if (!status.ok()) return status;
    s.formed(row_end);
    s.end_row();
    row_done();
  }
  std::string list_end;
  json::append_close(list_end, json::Layout::Pretty, first, kTableDepth, ']');
  s.pretty(list_end);
  s.end_table();
  return {};
}

template <class Stream, class RowDone>
Status write_tables(Stream& s, db::Connection& conn, RowDone& row_done) {
  // The tables in the order and under the names of the records' description.
  Status status;
  core::all_fields<BackupTables<json::RowStream>>([&](const auto& f, int t) {
    using Row = typename std::remove_cvref_t<decltype(f)>::Type::row_type;
    status = write_table<Row>(s, conn, static_cast<std::size_t>(t), row_done);
    return status.ok();
  });
  return status;
}

// The header up to the checksum's digits, and from them to the first table.
struct Head {
  std::string before_digits;
  std::string from_digits;  // starts with the digits kept for the checksum
};
Head document_head(std::string_view church_name, std::string_view exported_at) {
  json::JsonWriter head(/*pretty=*/true);
  head.begin_object();
  head.member("format", std::string_view(kBackupFormat));
  head.member("version", kBackupVersion);
  head.member("exported_at", exported_at);
  head.member("church_name", church_name);
  head.member("checksum_sha256", std::string_view(std::string(kChecksumDigits, '0')));
  head.key("data");
  head.begin_object();
  const std::string bytes = head.take();
  const std::size_t digits_from = bytes.rfind(std::string(kChecksumDigits, '0'));
  return {bytes.substr(0, digits_from), bytes.substr(digits_from)};
}

std::string document_tail() {
  std::string tail;
  json::append_close(tail, json::Layout::Pretty, false, 1, '}');
  json::append_close(tail, json::Layout::Pretty, false, 0, '}');
  return tail;
}

// One pass into a buffer that holds the whole document: the checksum is known once the rows have
// gone by, and its digits are written over the place kept for them.
Status write_in_one_pass(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                         json::StringForm form, std::string& out) {
  DocumentStream<true, true> s(form, out);
  const Head head = document_head(church_name, exported_at);
  s.pretty(head.before_digits);
  const std::size_t checksum_at = s.written();
  s.pretty(head.from_digits);
  const auto nothing = [] {};
  AWF_TRY(write_tables(s, conn, nothing));
  s.pretty(document_tail());
  const std::string checksum = s.hex_digest();
  std::memcpy(s.at(checksum_at), checksum.data(), kChecksumDigits);
  return {};
}

// Reads copied page by page for as long as it lives, the connection's map of the file put back
// after. A reading of every row runs faster through the page cache than through the map, whose
// faults on this kind of machine cost more than the copies.
class UnmappedReads {
 public:
  explicit UnmappedReads(db::Connection& conn) : conn_(conn) {
    auto stmt = conn_.prepare("PRAGMA mmap_size");
    if (!stmt.ok()) return;
    const Result<bool> has_row = stmt->step();
    if (!has_row.ok() || !*has_row || stmt->column_type(0) != SQLITE_INTEGER) return;
    mapped_ = sqlite3_column_int64(stmt->raw(), 0);
    if (mapped_ > 0 && !conn_.execute_batch("PRAGMA mmap_size = 0").ok()) mapped_ = 0;
  }
  UnmappedReads(const UnmappedReads&) = delete;
  UnmappedReads& operator=(const UnmappedReads&) = delete;
  ~UnmappedReads() {
    if (mapped_ > 0) (void)conn_.execute_batch("PRAGMA mmap_size = " + std::to_string(mapped_));
  }

 private:
  db::Connection& conn_;
  std::int64_t mapped_ = 0;
};

// The pieces a sink that passes its bytes on is given: large enough to cost one call per
// hundreds of rows, small enough to stay in the cache.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

}  // namespace

void append_in_form(std::string& out, std::string_view bytes, json::StringForm form) {
  if (form == json::StringForm::Raw) {
    out.append(bytes);
  } else {
    json::append_json_escaped(out, bytes);
  }
}

Result<std::string> backup_document_checksum(db::Connection& conn) {
  std::string unused;
  DocumentStream<false, true> s(json::StringForm::Raw, unused);
  const auto nothing = [] {};
  AWF_TRY(write_tables(s, conn, nothing));
  return s.hex_digest();
}

Status write_checked_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                              std::string_view checksum, json::StringSink& sink) {
  std::string piece;
  piece.reserve(kPieceBytes + (std::size_t{1} << 12));
  DocumentStream<true, false> s(sink.form(), piece);
  const Head head = document_head(church_name, exported_at);
  s.pretty(head.before_digits);
  s.pretty(checksum);
  s.pretty(std::string_view(head.from_digits).substr(kChecksumDigits));
  const auto pass_on = [&] {
    if (piece.size() < kPieceBytes) return;
    sink.write(piece);
    piece.clear();
  };
  AWF_TRY(write_tables(s, conn, pass_on));
  s.pretty(document_tail());
  sink.write(piece);
  return {};
}

namespace {

// One reading into a sink that can mend what it was given: the rows go out in pieces as they
// are read and hashed, and the checksum's digits, known at the end, are written over the place
// kept for them. A row that cannot be read takes back everything given.
Status write_mended_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                             json::StringSink& sink) {
  std::string piece;
  piece.reserve(kPieceBytes + (std::size_t{1} << 12));
  DocumentStream<true, true> s(sink.form(), piece);
  const Head head = document_head(church_name, exported_at);
  s.pretty(head.before_digits);
  // The digits' escaped form is their raw form: the offset holds in either.
  const std::size_t checksum_at = piece.size();
  s.pretty(head.from_digits);
  const auto pass_on = [&] {
    if (piece.size() < kPieceBytes) return;
    sink.write(piece);
    piece.clear();
  };
  if (Status status = write_tables(s, conn, pass_on); !status.ok()) {
    // When the sink cannot take its bytes back, the reply it carries breaks off (its failure
    // reaches it after the first bytes), which no reader takes for a whole reply.
    (void)sink.take_back();
    return status;
  }
  s.pretty(document_tail());
  sink.write(piece);
  if (!sink.mend(checksum_at, s.hex_digest())) return fail(kChecksumNotWrittenText);
  return {};
}

}  // namespace

Status write_backup_document(db::Connection& conn, std::string_view church_name, std::string_view exported_at,
                             json::StringSink& sink) {
  if (std::string* out = sink.whole()) {
    const std::size_t start = out->size();
    out->reserve(start + document_size_guess(conn));
    Status status = write_in_one_pass(conn, church_name, exported_at, sink.form(), *out);
    if (!status.ok()) out->resize(start);
    return status;
  }
  const UnmappedReads unmapped(conn);
  if (sink.can_mend()) return write_mended_document(conn, church_name, exported_at, sink);
  // The checksum comes before the rows, so any other sink that passes the bytes on gets them
  // from a second reading, made once the first has read, checked and hashed every row: nothing
  // is given before every row is known to be writable.
  AWF_TRY_ASSIGN(const std::string checksum, backup_document_checksum(conn));
  return write_checked_document(conn, church_name, exported_at, checksum, sink);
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
