#pragma once
// Strict readers of a whole plain backup document. A document that cannot be read fails with
// the reader's message and its position suffix ("… at line L column C").
#include <string_view>

#include "backup/document.hpp"
#include "core/result.hpp"

namespace awf::backup {

// From text (the plain import).
Result<DesktopBackup> read_backup_text(std::string_view text);
// From bytes, which must also be valid UTF-8 (the check of a decrypted plaintext).
Result<DesktopBackup> read_backup_bytes(std::string_view bytes);

}  // namespace awf::backup
