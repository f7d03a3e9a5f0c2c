#pragma once
#include <string>

namespace awf::core {

// A float as the shortest decimal that reads back to the same double, laid out as JavaScript
// writes numbers (so the page's own JSON reads the same): positional from 1e-6 up to below 1e21
// ("2.5", "0.000001", "123456789012345680000"), a whole value with ".0" added ("100.0",
// "-0.0"); beyond that one digit before the point and a signed exponent ("1e+21", "1e-7",
// "-1.7976931348623157e+308", "5e-324"). "inf", "-inf" and "NaN" for the non-finite ones.
// Used wherever an error message names a floating-point value.
std::string shortest_float_text(double value);

}  // namespace awf::core
