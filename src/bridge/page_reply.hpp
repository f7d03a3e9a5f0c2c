#pragma once
// A reply envelope whose result is one string (a backup document of many megabytes) can reach
// the page as that string's own text, which the page takes as it is instead of parsing it out of
// the envelope again.
#include <optional>
#include <string>
#include <string_view>

namespace awf::bridge {

// The result's text when `envelope` is {"ok":"…"} as reply_envelope_text writes it; std::nullopt
// for any other reply, and for a string with no UTF-8 form (a lone surrogate escape).
std::optional<std::string> ok_string_text(std::string_view envelope);

}  // namespace awf::bridge
