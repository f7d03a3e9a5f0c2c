#include "core/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace awf::core {

std::string format_float_display(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 400> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  std::string out(buf.data(), res.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace awf::core
