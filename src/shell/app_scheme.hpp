#pragma once
// Serves the embedded page under app://localhost/ with the content security policy header.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/held_replies.hpp"

namespace awf::shell {

// Registers the scheme on the context and marks it secure and CORS-enabled, so the page's
// module script (loaded with crossorigin) is accepted. `policy` must outlive the context. Besides
// the page's files it serves each of `replies` once, to the page's bridge script, and answers
// a request posted to kPostedRequestPath with what `answer_posted` returns (a reply envelope).
using PostedAnswer = std::function<std::string(WebKitURISchemeRequest*)>;
void register_app_scheme(WebKitWebContext* context, const std::string& policy, std::shared_ptr<HeldReplies> replies,
                         PostedAnswer answer_posted);

inline constexpr std::string_view kPostedRequestPath = "__request";

}  // namespace awf::shell
