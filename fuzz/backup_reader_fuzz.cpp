// libFuzzer target for the two whole-document backup readers. Any byte sequence must give a
// record or a positioned fault text; beyond not crashing, the two entries must agree wherever
// their inputs agree, and the import's reading a row at a time must agree with both.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "backup/document_reader.hpp"
#include "backup/import_check.hpp"
#include "common/backup_records.hpp"
#include "core/text.hpp"

namespace {

void require(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace awf;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto text = backup::read_backup_text(input);
  const auto bytes = backup::read_backup_bytes(input);

  for (const auto* r : {&text, &bytes}) {
    if (r->ok()) continue;
    // Every fault carries its position, and the text stays valid UTF-8 for the page.
    require(r->error().find(" at line ") != std::string::npos);
    require(core::is_valid_utf8(r->error()));
  }
  // Byte input only adds the UTF-8 check: what it accepts, text input reads the same way.
  if (bytes.ok()) require(text.ok() && *text == *bytes);
  // On UTF-8 input the check never fires, so both entries give the same outcome.
  if (core::is_valid_utf8(input)) {
    require(text.ok() == bytes.ok());
    if (!text.ok()) require(text.error() == bytes.error());
  }
  // The import's first reading holds no row, yet meets the same fault or finds the same
  // header and the checksum of the same data.
  for (const auto kind : {json::InputKind::Text, json::InputKind::Bytes}) {
    const auto& whole = kind == json::InputKind::Text ? text : bytes;
    const auto checked = backup::check_backup_document(input, kind);
    require(checked.ok() == whole.ok());
    if (!whole.ok()) {
      require(checked.error() == whole.error());
      continue;
    }
    const backup::BackupHeader& header = checked->header;
    require(header.format == whole->format && header.version == whole->version &&
            header.exported_at == whole->exported_at && header.church_name == whole->church_name &&
            header.checksum_sha256 == whole->checksum_sha256);
    require(checked->data_checksum == backup::backup_data_checksum(whole->data));
  }
  return 0;
}
