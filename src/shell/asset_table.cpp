/*
 * Looks up the page's embedded files by path and inflates their Brotli data into a string when one
 * is served.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace awf::shell {

// Linear scan by exact path; an unknown path gives nullptr.
const EmbeddedAsset* find_asset(std::string_view path) {
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (path == asset.path) return &asset;
  }
  return nullptr;
}

std::optional<std::string> decode_asset(const EmbeddedAsset& asset) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = asset.compressed;
  std::size_t avail_in = asset.compressed_size;
  char buffer[16384];
  // Each round drains up to 16 KiB into out; a full buffer returns needs-more-output, which loops
  // again.
  for (;;) {
    auto* next_out = reinterpret_cast<std::uint8_t*>(buffer);
    std::size_t avail_out = sizeof buffer;
    const BrotliDecoderResult rc =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - avail_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // All compressed input is given at the start, so needing more input means the stored stream is
    // truncated.
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;
  }
}

}  // namespace awf::shell
