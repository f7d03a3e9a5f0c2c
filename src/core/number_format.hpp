#pragma once
#include <string>

namespace awf::core {

// A float in its shortest round-trip decimal form without exponent, with ".0" added to whole
// values (2.5 -> "2.5", 100.0 -> "100.0", 1e21 -> "1000000000000000000000.0"); "inf", "-inf", "NaN"
// for the non-finite ones. Used wherever an error message names a floating-point value.
std::string format_float_display(double value);

}  // namespace awf::core
