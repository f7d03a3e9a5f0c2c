#pragma once
// Serves the embedded page under app://localhost/ with the content security policy header.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/held_replies.hpp"

namespace awf::shell {

// Registers the scheme on the context and marks it secure and CORS-enabled, so the page's
// module script (loaded with crossorigin) is accepted. `policy` must outlive the context. Besides
// the page's files it serves each of `replies` once, to the page's bridge script.
void register_app_scheme(WebKitWebContext* context, const std::string& policy, std::shared_ptr<HeldReplies> replies);

}  // namespace awf::shell
