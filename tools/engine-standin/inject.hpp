// Messages a test hands the stand-in from outside while it runs, as if the engine sent them (a
// toy's context menu, a press...): each line written to a FIFO is sent to the application as is.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tumblora::standin {

// Reads lines from the FIFO at `path` on a thread of its own for the rest of the process (opening
// it again whenever a writer closes it) and hands each, with its line feed, to `send`.
void start_injection(std::string path, std::function<bool(std::string_view)> send);

}  // namespace tumblora::standin
