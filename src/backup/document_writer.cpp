/*
 * Writes the backup document pretty into one returned string, or compact in chunks to a sink while
 * counting their bytes.
 */
#include "backup/document_writer.hpp"

#include "json/record_writer.hpp"

namespace awf::backup {

std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint) {
  json::JsonWriter w(/*pretty=*/true);
  w.reserve(size_hint);
  json::write_record(w, backup);
  return w.take();
}

std::size_t write_backup_data_compact(const BackupData& data, const json::JsonWriter::Sink& sink) {
  std::size_t total = 0;
  json::JsonWriter w(/*pretty=*/false);
  w.stream_to([&](std::string_view chunk) {
    total += chunk.size();
    sink(chunk);
  });
  json::write_record(w, data);
  // Pushes the writer's last buffered text through the counting lambda.
  w.flush();
  return total;
}

}  // namespace awf::backup
