// libFuzzer target: any bytes as a web-edition backup text must give a preview or an error
// text, never a crash, and a preview must be self-consistent. The reader must refuse as
// "Invalid JSON." exactly what nlohmann's strict parser refuses, plus a byte-order mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "db/connection.hpp"
#include "db/schema.hpp"
#include "online_import/preview.hpp"

namespace {

using nlohmann::json;

bool strictly_valid(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  // nlohmann's lexer takes a NUL byte for the end of the input; JSON has no place for one.
  if (text.find('\0') != std::string_view::npos) return false;
  return json::accept(text.begin(), text.end());
}

awf::db::Connection& database() {
  static awf::db::Connection conn = [] {
    auto opened = awf::db::Connection::open(":memory:");
    if (!opened || !awf::db::migrate(*opened)) std::abort();
    return std::move(opened).value();
  }();
  return conn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto preview = awf::online_import::preview_online_backup_json(database(), text);
  if (preview) {
    if (preview->source_hash.size() != 64 || preview->duplicate) std::abort();
    if (preview->households < 0 || preview->people < 0 || preview->funds < 0 || preview->contributions < 0 ||
        preview->pledges < 0 || preview->unsupported_fields.size() > awf::online_import::kUnsupportedSections.size())
      std::abort();
    nlohmann::ordered_json j = *preview;
    (void)j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } else if (preview.error().empty()) {
    std::abort();
  }
  const bool refused_as_invalid = !preview && preview.error() == awf::online_import::kInvalidJsonText;
  if (refused_as_invalid == strictly_valid(text)) std::abort();
  return 0;
}
