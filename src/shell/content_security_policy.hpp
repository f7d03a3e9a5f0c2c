#pragma once
// The policy every response of the app scheme carries. The page tests read this literal from
// here, so the browser tests run the page under the program's own policy.
namespace awf::shell {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";

}  // namespace awf::shell
