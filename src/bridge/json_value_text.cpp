/*
 * Turns a JSON value into the short phrase that argument errors use for it: its kind, plus its
 * value for scalars.
 */
#include "bridge/json_value_text.hpp"

#include <fmt/format.h>

#include "core/number_format.hpp"
#include "core/text.hpp"

namespace awf::bridge {

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Signed and unsigned storage both read as "integer", so the message does not depend on how
    // the parser stored the number.
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", core::shortest_float_text(value.get<double>()));
    case nlohmann::json::value_t::string:
      return "string " + core::quote_for_message(value.get_ref<const std::string&>());
    // Arrays and objects are named only by kind; their contents are never printed.
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    // Any other kind, such as binary, is reported as bytes.
    default: return "bytes";
  }
}

}  // namespace awf::bridge
