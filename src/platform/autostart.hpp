// Start at login on a freedesktop desktop: a Desktop Entry file in the user's autostart folder.
// The file's presence is what counts as "enabled".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora::platform {

struct LoginEntry {
  std::string file_name;  // "tumblora.desktop"
  std::string name;       // the entry's Name
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// $XDG_CONFIG_HOME/autostart when $XDG_CONFIG_HOME is an absolute path, else ~/.config/autostart
// (from $HOME, else the password database); nothing when neither is known.
std::optional<std::filesystem::path> autostart_folder();

// One argument of an Exec line: quoted in double quotes when it holds a reserved character (or is
// empty), with `"`, `` ` ``, `$` and `\` escaped inside the quotes, and `%` written as `%%`.
std::string exec_argument(std::string_view argument);

// The Exec key's value as it is written in the file: the quoted arguments joined by spaces, then
// escaped as a string value (`\` as `\\`, newline, tab and carriage return as `\n`, `\t`, `\r`).
// Nothing when an argument is not valid UTF-8 or holds another control character.
std::optional<std::string> exec_value(const std::vector<std::string>& arguments);

// The whole file, or nothing when the Exec value cannot be written.
std::optional<std::string> login_entry_text(const LoginEntry& entry);

// Writes the entry (replacing the file whole); the system's error text on failure.
std::optional<std::string> enable_login_entry(const LoginEntry& entry);

// Removes the entry; success when there is none. The system's error text on failure.
std::optional<std::string> disable_login_entry(std::string_view file_name);

// The program an entry's text starts: the first argument of its Exec key, unescaped and unquoted;
// nothing when the text has no usable Exec key.
std::optional<std::filesystem::path> login_entry_program(std::string_view text);

// Whether the entry exists and its Exec names a program that exists and may be executed (an
// entry left naming a removed program starts nothing, so it does not count); nothing when that
// cannot be found out.
std::optional<bool> login_entry_enabled(std::string_view file_name);

}  // namespace tumblora::platform
