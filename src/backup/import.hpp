#pragma once
// The plain backup import: checks a document and writes its rows in one transaction, either
// over emptied giving-record tables (replace) or row by row over the existing ones (merge).
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::backup {

struct CheckedBackup;  // backup/import_check.hpp

inline constexpr const char* kImportLockedText = "Unlock with admin PIN to import.";
inline constexpr const char* kUnsupportedFormatText = "Unsupported backup format.";
inline constexpr const char* kUnsupportedVersionText = "Unsupported backup version.";
inline constexpr const char* kChecksumMismatchText = "Backup checksum mismatch \u2014 file may be corrupted.";

// Reads, checks and writes the document on a connection the caller has locked (the session
// test is the caller's). Either the whole document is stored or nothing changes, and no record is
// held. A replace built in a new file reads the text once, checking it and writing each row into
// that file as it is read; the live file is only replaced once the whole document has passed.
// Otherwise the text is read twice: once to check it whole and take its checksum
// (check_backup_document), then again to write each row as it is read.
Status import_backup_json(db::Connection& conn, std::string_view text, bool replace);

// The rest of import_backup_json once the first reading is done: the format, version and
// checksum tests, then the writing. `text` holds the records that `checked` was read from.
Status restore_checked_backup(db::Connection& conn, std::string_view text, const CheckedBackup& checked, bool replace);

// Command body: the session test under both locks, then the import under the database lock.
Status import_backup(AppState& state, const std::string& backup_json, bool replace);

}  // namespace awf::backup
