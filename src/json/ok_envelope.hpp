#pragma once
// A command result written straight into its whole reply text, {"ok":VALUE}, by the code that
// makes it: a large result (a backup document) is then escaped once, into the reply itself, and
// never held a second time as a value.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace awf::json {

inline constexpr std::string_view kOkEnvelopeOpen = "{\"ok\":";
inline constexpr std::string_view kOkEnvelopeClose = "}";

struct OkEnvelope {
  std::string text;  // the complete envelope, compact, as reply_envelope_text would write it
};

// {"ok":"…"} for a result that is one string: `write(out)` appends its content, already escaped
// for the inside of a string literal. `reserve` bytes are set aside for the whole envelope.
template <class Write>
Result<OkEnvelope> string_envelope(std::size_t reserve, Write&& write) {
  OkEnvelope reply;
  reply.text.reserve(reserve);
  reply.text.append(kOkEnvelopeOpen);
  reply.text += '"';
  AWF_TRY(write(reply.text));
  reply.text += '"';
  reply.text.append(kOkEnvelopeClose);
  return reply;
}

}  // namespace awf::json
