#include "shell/navigation.hpp"

#include <string_view>

#include "shell/config.hpp"

namespace awf::shell {
namespace {

// blob: and data: are what the page's downloads point at (links with a download attribute,
// which WebKit turns into downloads before any document loads).
bool is_download_target(std::string_view uri) { return uri.starts_with("blob:") || uri.starts_with("data:"); }

std::string_view request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string_view uri = request_uri(webkit_navigation_action_get_request(action));
      if (uri.starts_with(kAppOrigin) || is_download_target(uri)) return FALSE;  // WebKit's own handling
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // A document of any other origin, a data: or blob: one included, would have no content
      // security policy and would share the page bridge; it is saved or refused, never shown.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const std::string_view uri = request_uri(webkit_response_policy_decision_get_request(response));
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || uri.starts_with(kAppOrigin)) {
        return FALSE;
      }
      if (is_download_target(uri)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      break;
    }
    default: break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_to_embedded_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace awf::shell
