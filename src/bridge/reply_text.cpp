/*
 * Turns a finished Reply into what one reply sink receives. A streamed string only needs its
 * closing from the sink. Every other answer becomes a whole envelope: a Written answer's text as
 * it stands, a rejection under "error", and a string value under "ok", escaped directly when its
 * bytes are valid UTF-8. Any other value is dumped by nlohmann, which replaces bytes that are not
 * UTF-8. EnvelopeText writes the "{\"ok\":\"" prefix on first use, so a sink that only ever gets
 * an envelope never holds it.
 */
#include "bridge/reply_sink.hpp"
#include "core/text.hpp"
#include "json/escapes.hpp"

namespace awf::bridge {
namespace {

// {"<key>":"<text>"}, escaped as nlohmann's compact dump escapes it.
std::string string_envelope(std::string_view key, std::string_view text) {
  std::string out;
  out.reserve(key.size() + 4 + json::json_string_size(text));
  out += "{\"";
  out += key;
  out += "\":";
  json::append_json_string(out, text);
  out += '}';
  return out;
}

// Compact dump (indent -1) without ensure_ascii, so non-ASCII stays raw, and with
// error_handler_t::replace, so bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string dumped_envelope(std::string_view key, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json envelope;
  envelope[std::string(key)] = value;
  return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Text in valid UTF-8 (every backup document, every rejection but a few) is escaped once,
// straight into the envelope; anything else takes nlohmann's dump with its replacement of bytes
// that are not UTF-8.
std::string text_envelope(std::string_view key, std::string_view text) {
  // Only text that is not UTF-8 pays for a copy into a JSON value and a dump.
  if (core::is_valid_utf8(text)) return string_envelope(key, text);
  return dumped_envelope(key, std::string(text));
}

}  // namespace

// Any answer but a rejection gets a reference to a function-local static empty string, which lives
// to the end of the program, so a caller may keep the reference.
const std::string& Reply::error() const {
  static const std::string kNone;
  const auto* rejection = std::get_if<Rejection>(&answer_);
  return rejection != nullptr ? rejection->text : kNone;
}

std::string ok_string_envelope(std::string_view text) { return text_envelope("ok", text); }

std::string reply_envelope_text(const Reply& reply) {
  if (const auto* written = std::get_if<Reply::Written>(&reply.answer())) return written->text;
  if (const auto* rejection = std::get_if<Reply::Rejection>(&reply.answer())) {
    return text_envelope("error", rejection->text);
  }
  // A Streamed answer's text went out through a sink, so on this path it leaves only {"ok":null}.
  if (std::holds_alternative<Reply::Streamed>(reply.answer())) return std::string(kOkOpen) + "null}";
  // Any other answer is read as a JSON value; std::get throws std::bad_variant_access if it holds
  // something else.
  const auto& value = std::get<nlohmann::ordered_json>(reply.answer());
  // A string value goes the same way as ok_string_envelope, so both give the same bytes for the
  // same text.
  if (value.is_string()) return text_envelope("ok", value.get_ref<const std::string&>());
  std::string out(kOkOpen);
  out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out.append(kOkClose);
  return out;
}

std::string reply_envelope_text(Reply&& reply) {
  // The rvalue overload moves a Written text out instead of copying it; every other answer is
  // built by the const overload.
  if (auto* written = std::get_if<Reply::Written>(&reply.answer())) return std::move(written->text);
  return reply_envelope_text(static_cast<const Reply&>(reply));
}

void finish_reply(Reply&& reply, ReplySink& sink) {
  if (std::holds_alternative<Reply::Streamed>(reply.answer())) {
    // The string's bytes already reached the sink through its StringSink side; only its close
    // remains.
    sink.end_string();
  } else {
    sink.envelope(reply_envelope_text(std::move(reply)));
  }
}

// Opens the string envelope on the first call only. With no write before end_string the text is
// {"ok":""}; writing "ab" first gives {"ok":"ab"}.
std::string* EnvelopeText::whole() {
  if (!open_) {
    text_.assign(kOkStringOpen);
    open_ = true;
  }
  return &text_;
}

// Replaces any string already begun, as when a rejection follows a string's first bytes. Clearing
// open_ makes a later write start a fresh envelope.
void EnvelopeText::envelope(std::string text) {
  text_ = std::move(text);
  open_ = false;
}

}  // namespace awf::bridge
