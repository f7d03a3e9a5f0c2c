#pragma once
// A command result written straight into its whole reply text, {"ok":VALUE}, by the code that
// makes it: a large result (a backup document) is then escaped once, into the reply itself, and
// never held a second time as a value.
#include <string>
#include <string_view>

namespace awf::json {

inline constexpr std::string_view kOkEnvelopeOpen = "{\"ok\":";
inline constexpr std::string_view kOkEnvelopeClose = "}";

struct OkEnvelope {
  std::string text;  // the complete envelope, compact, as reply_envelope_text would write it
};

}  // namespace awf::json
