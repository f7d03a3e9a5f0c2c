#pragma once
// The bridge's answers as the tests, fuzz targets and benchmarks look at them.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/reply.hpp"

namespace awf {

// answer_request_text with nothing to release: the request text stays the caller's.
std::string answer_request_text(AppState& state, std::string_view request_json);

}  // namespace awf

namespace awf::bridge {

// The reply's value, read back from its envelope when the body wrote one.
nlohmann::ordered_json reply_value(const Reply& reply);

}  // namespace awf::bridge
