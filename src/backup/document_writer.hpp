#pragma once
// The two written forms of the plain backup document: the pretty document text and the compact
// text the checksum is taken over.
#include <cstddef>
#include <string>

#include "backup/document.hpp"
#include "json/writer.hpp"

namespace awf::backup {

// Two-space indentation, line feeds only, empty arrays as [] on their key's line, and no line
// feed after the last brace. `size_hint`: the expected length, reserved up front so that a large
// document is not copied at every doubling of its buffer.
std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint = 0);

// No whitespace outside strings, handed to `sink` in pieces; returns its length.
std::size_t write_backup_data_compact(const BackupData& data, const json::JsonWriter::Sink& sink);

}  // namespace awf::backup
