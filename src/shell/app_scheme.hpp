#pragma once
// Serves the embedded page under app://localhost/ with the content security policy header.
#include <webkit2/webkit2.h>

#include <string>

namespace awf::shell {

// Registers the scheme on the context and marks it secure and CORS-enabled, so the page's
// module script (loaded with crossorigin) is accepted. `policy` must outlive the context.
void register_app_scheme(WebKitWebContext* context, const std::string& policy);

}  // namespace awf::shell
