#pragma once
// The window shows only the embedded page: navigations elsewhere (a link, a dropped file, a
// data: or blob: document) are refused, so no other document ever sits next to the page
// bridge; navigations to data: and blob: become downloads, which is how the page saves files.
#include <webkit2/webkit2.h>

namespace awf::shell {

void keep_to_embedded_page(WebKitWebView* view);

}  // namespace awf::shell
