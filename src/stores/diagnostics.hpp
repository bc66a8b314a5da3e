// What the user can hand the makers when something goes wrong: a short report on the clipboard
// (versions, platform, engine status, the end of the engine log) and the engine log itself, shown
// in the file manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/app_handle.hpp"
#include "platform/page_call.hpp"
#include "support/json.hpp"

namespace tumblora {

struct Engine;

inline constexpr size_t kLogTailLines = 80;
// Only this much of the end of the log is read: the log grows without bound.
inline constexpr size_t kLogTailMaxBytes = 256 * 1024;

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The last lines of a log, joined with LF ("\r\n" read as one line end); nothing when the file
// cannot be read. Reads at most `max_bytes` from the end; a line cut by that bound is left out.
std::optional<std::string> read_log_tail(const std::filesystem::path& log,
                                         size_t line_count = kLogTailLines,
                                         size_t max_bytes = kLogTailMaxBytes);

// The report: product, version and web view; platform; status; problem; the log tail (or the
// note that there is no log yet).
std::string diagnostics_report(std::string_view version, const Json& snapshot,
                               const std::optional<std::string>& log_tail);

// Page command app_copy_diagnostics: the report onto the clipboard; rejects with the clipboard's
// error text.
CommandAnswer app_copy_diagnostics(const AppHandle& app, const Engine& engine);

// Page command app_open_logs: shows godot.log in the file manager; the outcome is ignored.
void app_open_logs(const AppHandle& app, const Engine& engine);

}  // namespace tumblora
