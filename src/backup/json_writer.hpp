#pragma once
// The two written forms of the backup records: the pretty document text and the compact text
// the checksum is taken over. Both escape only '"', '\' and the bytes 0x00-0x1F, so non-ASCII
// text stays raw UTF-8, and write every integer exactly over the whole signed 64-bit range.
#include <string>
#include <string_view>

#include "backup/document.hpp"

namespace awf::backup {

// Appends `text` as a JSON string with the document's escapes.
void append_json_string(std::string& out, std::string_view text);

// Two-space indentation, line feeds only, empty arrays as [] on their key's line, and no line
// feed after the last brace.
std::string write_backup_pretty(const DesktopBackup& backup);

// No whitespace outside strings.
std::string write_backup_compact(const DesktopBackup& backup);
std::string write_backup_data_compact(const BackupData& data);

}  // namespace awf::backup
