/*
 * Writes, removes and checks the desktop entry that starts a program at login. Enabling builds the
 * entry's text, with the command escaped in two layers, and puts it into the user's autostart
 * folder by a rename. Checking reads the file back, undoes the layers in reverse order to recover
 * the program's path, and tests that this can be run. Writer and reader must therefore change
 * together.
 */
#include "platform/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "support/home_folder.hpp"
#include "support/json.hpp"

namespace tumblora::platform {

namespace fs = std::filesystem;

namespace {

// Quoting a carriage return too keeps it from reading as a line end anywhere.
constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";

std::string system_error_text(int code) {
  return std::error_code(code, std::system_category()).message();
}

// Tab, line feed and carriage return pass because `exec_value` has escapes for them; the other
// control characters and 0x7f have none. `unsigned char` keeps UTF-8 bytes from 0x80 up from
// comparing as negative and so as below 0x20.
bool has_other_control(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f) return true;
  }
  return false;
}

// Writes a neighbouring ".tmp" file and renames it over the target, so a reader finds the old text
// or the new one whole, not a part. On failure `errno` is saved before the clean-up calls, which
// may change it.
std::optional<std::string> write_whole(const fs::path& path, std::string_view text) {
  const fs::path temporary = fs::path(path).concat(".tmp");
  // `O_NOFOLLOW` makes the open fail when the temporary's name is a symbolic link, so no file
  // elsewhere is truncated through it. `O_TRUNC` clears what an interrupted write may have left.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return system_error_text(errno);
  size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so each round goes on from the count so far; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return system_error_text(error);
    }
    written += static_cast<size_t>(n);
  }
  // Synced before the rename, so that a crash does not leave the final name on a file whose text
  // never reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return system_error_text(error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return system_error_text(error);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> autostart_folder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    fs::path path(config);
    // A relative value is ignored, as the base directory standard asks, and falls back to the home
    // folder just like an unset or empty one.
    if (path.is_absolute()) return path / "autostart";
  }
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".config" / "autostart";
}

// The first layer, the command line's quoting. A percent sign is doubled because a single one
// starts a field code in an Exec line. With a space and a dollar sign, /opt/my $app becomes
// "/opt/my \$app", quotes included.
std::string exec_argument(std::string_view argument) {
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string result;
  if (quote) result += '"';
  for (char c : argument) {
    if (c == '%') {
      result += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) result += '\\';
    result += c;
  }
  if (quote) result += '"';
  return result;
}

// Adds the second layer, the escapes of a string value, over the quoted line: the \$ made by
// quoting ends up as \\$ in the file. One argument that is not UTF-8 or has a control character
// without an escape makes the whole command unwritable.
std::optional<std::string> exec_value(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& argument : arguments) {
    if (!valid_utf8(argument) || has_other_control(argument)) return std::nullopt;
    if (!line.empty()) line += ' ';
    line += exec_argument(argument);
  }
  std::string value;
  for (char c : line) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::optional<std::string> login_entry_text(const LoginEntry& entry) {
  std::vector<std::string> command{entry.program.string()};
  command.insert(command.end(), entry.arguments.begin(), entry.arguments.end());
  const auto exec = exec_value(command);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         entry.name +
         "\n"
         "Exec=" +
         *exec +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> enable_login_entry(const LoginEntry& entry) {
  const auto folder = autostart_folder();
  if (!folder) return std::string("The user's configuration folder is unknown.");
  const auto text = login_entry_text(entry);
  if (!text) return std::string("The program's path cannot be written into a login entry.");
  std::error_code error;
  // A folder that already exists is no error here, so enabling again simply replaces the entry.
  fs::create_directories(*folder, error);
  if (error) return error.message();
  return write_whole(*folder / entry.file_name, *text);
}

std::optional<std::string> disable_login_entry(std::string_view file_name) {
  const auto folder = autostart_folder();
  if (!folder) return std::string("The user's configuration folder is unknown.");
  const fs::path path = *folder / file_name;
  // An entry that is already gone counts as success, so disabling twice gives no error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error_text(errno);
  return std::nullopt;
}

std::optional<fs::path> login_entry_program(std::string_view text) {
  std::optional<std::string_view> exec;
  bool in_entry_group = false;
  size_t start = 0;
  while (start < text.size()) {
    // Without a further line feed `find` gives `npos`, which `min` cuts to the text's size; the
    // last line is thus read even when it has no line end.
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with('[')) {
      // Any other group header ends the entry's own group, so an Exec line of a desktop action is
      // not taken for the program's. Within the group the first Exec line wins.
      in_entry_group = line == "[Desktop Entry]";
    } else if (in_entry_group && line.starts_with("Exec=") && !exec) {
      exec = line.substr(5);
    }
  }
  if (!exec) return std::nullopt;
  // The string value's escapes first, then the command line's quoting.
  std::string command;
  for (size_t i = 0; i < exec->size(); ++i) {
    const char c = (*exec)[i];
    // A backslash at the very end stands for itself. Before an unlisted character it is dropped
    // and the character kept, which turns \\$ back into \$ for the next step.
    if (c != '\\' || i + 1 == exec->size()) {
      command += c;
      continue;
    }
    const char next = (*exec)[++i];
    command += next == 's'   ? ' '
               : next == 'n' ? '\n'
               : next == 't' ? '\t'
               : next == 'r' ? '\r'
                             : next;
  }
  std::string program;
  size_t i = 0;
  // A quoted program runs to its closing quote, a backslash giving the next character as it is;
  // without a closing quote there is no result. An unquoted one ends at the first space or, with
  // none, takes the whole command.
  if (!command.empty() && command.front() == '"') {
    for (i = 1; i < command.size() && command[i] != '"'; ++i) {
      if (command[i] == '\\' && i + 1 < command.size()) ++i;
      program += command[i];
    }
    if (i == command.size()) return std::nullopt;
  } else {
    program = command.substr(0, command.find(' '));
  }
  std::string unescaped;
  for (size_t k = 0; k < program.size(); ++k) {
    unescaped += program[k];
    // Skips the second of two percent signs, so a%%b gives a%b; a single one is kept.
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
  }
  if (unescaped.empty()) return std::nullopt;
  return fs::path(unescaped);
}

// Gives nothing when the state cannot be told, and false when the entry is absent or names no
// runnable program, such as one moved or deleted since.
std::optional<bool> login_entry_enabled(std::string_view file_name) {
  const auto folder = autostart_folder();
  if (!folder) return std::nullopt;
  std::error_code error;
  const fs::path path = *folder / file_name;
  const auto status = fs::symlink_status(path, error);
  // Tested before `error`, which a missing file can set as well. The status is that of a link
  // itself, so a dangling link is not taken for a missing entry; it fails to open below and gives
  // nothing.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto program = login_entry_program(text);
  if (!program || !program->is_absolute()) return false;
  return fs::is_regular_file(*program, error) && ::access(program->c_str(), X_OK) == 0;
}

}  // namespace tumblora::platform
