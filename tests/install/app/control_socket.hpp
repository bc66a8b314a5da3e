// The test build's control socket: a test connects to a Unix socket, writes one JSON line and
// reads one JSON line back, then the connection ends.
//   {"invoke": name, "args": {...}}  calls the page command through the page's own dispatcher and
//                                    answers {"resolved": bool, "value" | "error"}
//   {"snapshot": true}               answers the current application snapshot
//   {"process": true}                answers {"pid", "exe", "arguments"} of this process
// A call whose answer never comes (the process was replaced by the new version) leaves the
// connection to be closed by the exec.
#pragma once

#include <filesystem>

#include "foundation/app_handle.hpp"

namespace tumblora::e2e {

// Listens at `path` (replacing what a previous image of this process left there) on a thread of
// its own for the rest of the process's life.
void start_control_socket(const AppHandle& app, const std::filesystem::path& path);

}  // namespace tumblora::e2e
