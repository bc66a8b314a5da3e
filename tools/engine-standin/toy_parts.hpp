// Changes to the parts of one toy instance of the engine's state ("options", "colors", "actions"
// lists of entries), as the commands "options", "colors", "preset", "action" and a look ask.
#pragma once

#include <string>

#include "support/json.hpp"

namespace tumblora::standin {

// Sets each option named in `changes` to the given value, or back to its "default" for null.
// Options the toy lacks and values that do not suit the option (a text for a number, a choice it
// does not offer) change nothing; numbers are held within the option's "min" and "max", and an
// "int" option takes the nearest whole number.
void apply_options(Json& toy, const Json& changes);

// Sets each colour slot named in `changes` to the given colour, or back to its "default" for null.
// Slots the toy lacks and values that are no colour change nothing.
void apply_colors(Json& toy, const Json& changes);

// A `Look` given with "add" or "preview": its options and colours, and its rotation when it is one.
void apply_look(Json& toy, const Json& look);

// Runs one of the toy's actions: a switch (an action with "checked") flips. False when the toy has
// no action of that id.
bool run_action(Json& toy, const std::string& action);

}  // namespace tumblora::standin
