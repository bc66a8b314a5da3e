// A toy's `Look` as a design keeps it, whether it differs from the toy's defaults, and the short
// texts shown with a design. Pure functions: every JSON value, of any shape, gives a result.
#pragma once

#include <string>
#include <vector>

#include "support/json.hpp"

namespace tumblora {

// {"colors", "options", "rotation"}: the options and colours that differ from their defaults
// (colours compared and stored lower-cased) and the toy's rotation, or the identity rotation
// [0.0, 0.0, 0.0, 1.0] when the toy's is not a valid one.
Json look_from_toy(const Json& toy);

// Whether a look changes anything: an option, a colour, or a rotation by more than about 1.15°.
bool look_customized(const Json& look);

// One text per changed option, then "custom colors", then "turned", as they apply.
std::vector<std::string> design_summary(const Json& toy);

// A number as a summary shows it: whole numbers without a decimal point, others in the shortest
// plain decimal form that reads back as the same double (never with an exponent).
std::string summary_number(double value);

}  // namespace tumblora
