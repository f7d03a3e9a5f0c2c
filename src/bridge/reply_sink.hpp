#pragma once
// Where one reply goes, whole: a string result's body writes the text into it through its
// json::StringSink side, and the bridge then ends the string; any other reply (a rejection too,
// also one that follows a string's first bytes) reaches it as its whole envelope text. The
// bridge alone writes the envelope, {"ok":…} or {"error":…}.
#include <string>
#include <string_view>

#include "bridge/reply.hpp"
#include "json/string_sink.hpp"

namespace awf::bridge {

class ReplySink : public json::StringSink {
 public:
  using json::StringSink::StringSink;
  // The string result streamed into the sink is complete (it may be empty: nothing written).
  virtual void end_string() = 0;
  // The reply's whole envelope, for every reply but a streamed string.
  virtual void envelope(std::string text) = 0;
};

// {"ok":"TEXT"}: the envelope of a string result, escaped as nlohmann's compact dump escapes it.
std::string ok_string_envelope(std::string_view text);

// Ends `reply` in `sink`: the end of the string streamed into it, or the reply's envelope.
void finish_reply(Reply&& reply, ReplySink& sink);

// The reply as one envelope text, a string result escaped straight into it as it comes.
class EnvelopeText final : public ReplySink {
 public:
  EnvelopeText() : ReplySink(json::StringForm::Escaped) {}
  std::string* whole() override;
  void write(std::string_view bytes) override { whole()->append(bytes); }
  void end_string() override { whole()->append(kOkStringClose); }
  void envelope(std::string text) override;
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool open_ = false;
};

// A string result as its own text, for a reader that takes it as it is; any other reply as its
// envelope.
class StringOrEnvelope final : public ReplySink {
 public:
  StringOrEnvelope() : ReplySink(json::StringForm::Raw) {}
  std::string* whole() override { return &text_; }
  void write(std::string_view bytes) override { text_.append(bytes); }
  void end_string() override { is_string_ = true; }
  void envelope(std::string text) override {
    text_ = std::move(text);
    is_string_ = false;
  }
  // True when text() is a string result's own text, false when it is an envelope.
  bool is_string() const { return is_string_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool is_string_ = false;
};

}  // namespace awf::bridge
