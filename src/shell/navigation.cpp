#include "shell/navigation.hpp"

#include <string_view>

#include "shell/config.hpp"

namespace awf::shell {
namespace {

bool allowed_target(std::string_view uri) {
  // blob: and data: are what the page's downloads navigate to; WebKit turns them into downloads.
  return uri.starts_with(kAppOrigin) || uri.starts_with("blob:") || uri.starts_with("data:") ||
         uri == "about:blank";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && allowed_target(uri)) return FALSE;  // WebKit's own handling
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_to_embedded_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace awf::shell
