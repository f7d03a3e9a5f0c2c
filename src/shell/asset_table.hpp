#pragma once
// The page's files as stored in the program: Brotli-compressed, decoded when served.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace awf::shell {

struct EmbeddedAsset {
  const char* path;  // relative to the page root, e.g. "index.html", "assets/app.js"
  const char* mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
};

const std::vector<EmbeddedAsset>& embedded_assets();

const EmbeddedAsset* find_asset(std::string_view path);

// The decoded bytes, or nullopt if the stored stream is corrupt.
std::optional<std::string> decode_asset(const EmbeddedAsset& asset);

}  // namespace awf::shell
