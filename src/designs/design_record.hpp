// The rules of a stored design: the name rule, the record check, and the migration of records
// written by older versions. Pure functions: every JSON value, of any shape, gives a result.
#pragma once

#include <string>

#include "support/json.hpp"

namespace tumblora {

inline constexpr size_t kDesignNameLimit = 40;

// Words split at White_Space, joined by single spaces, cut to 40 scalar values; a name that is not
// a text counts as the empty text.
std::string normalize_design_name(const Json& name);

// Whether a record is an object whose "id", "name", "type", "scale", "look", "summary", "created"
// and optional "image" all hold their rules. Other keys are allowed.
bool validate_design(const Json& record);

// Brings an older record up to date: a look's "turn" angle becomes a "rotation", and a retired toy
// type becomes its replacement with the retired toy's options and colours beneath the record's own.
Json migrate_design(Json record);

}  // namespace tumblora
