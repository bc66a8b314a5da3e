// Toy ids of earlier versions and the toy types that replaced them, with the options and colours
// that reproduce each old toy on its replacement.
#pragma once

#include <string_view>

#include "support/json.hpp"

namespace tumblora {

// The embedded table: {"schemaVersion":1,"retired":{old id:{"id","options"?,"colors"?,"state"?}}}.
std::string_view retired_table_text();

// The table parsed anew; null when it does not parse.
Json parse_retired_table();

}  // namespace tumblora
