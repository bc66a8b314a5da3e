/*
 * Puts names, versions, the engine's status and the last lines of its log into one text for the
 * clipboard, and can show the log in the file manager. The log goes through three steps: a bounded
 * read from the end of the file, a cut to the last lines, and a repair of broken UTF-8. The cut
 * can work on raw bytes because a line feed never occurs inside a multi-byte character, and it
 * leaves only the kept lines to decode. A log that cannot be opened does not stop the report.
 */
#include "stores/diagnostics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "engine/engine.hpp"
#include "stores/system_names.hpp"
#include "support/file_descriptor.hpp"

namespace tumblora {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Up to `max_bytes` bytes from the end of a regular file (and the byte before them, when there is
// one, so the caller can tell whether the window starts at a line).
std::optional<std::string> read_end(const std::filesystem::path& path, size_t max_bytes,
                                    bool& starts_mid_file) {
  // Non-blocking: a FIFO in the log's place must not hold up the caller.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::nullopt;
  struct stat info {};
  // Asked of the open descriptor, so the answer is about the very file that will be read.
  // Directories, pipes and devices end here.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto size = static_cast<uint64_t>(info.st_size);
  // With a bound of 262144, a file of 300000 bytes gives a window of 262145 bytes from offset
  // 37855 and `starts_mid_file` becomes true. A file of exactly 262144 bytes is read whole and
  // leaves it false.
  const uint64_t want = std::min<uint64_t>(size, static_cast<uint64_t>(max_bytes) + 1);
  const uint64_t offset = size - want;
  std::string bytes(want, '\0');
  size_t filled = 0;
  // One `pread` may return fewer bytes than asked for, so reading goes on from where the last call
  // stopped.
  while (filled < bytes.size()) {
    const ssize_t got = ::pread(file.get(), bytes.data() + filled, bytes.size() - filled,
                                static_cast<off_t>(offset + filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;  // the file shrank meanwhile
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  starts_mid_file = want > max_bytes;
  return bytes;
}

std::string join_last_lines(std::string_view text, size_t line_count) {
  std::deque<std::string_view> lines;
  size_t start = 0;
  // A final line feed ends the last line and opens no empty one: "a\nb\n" gives two lines. The
  // queue drops its oldest line as soon as it exceeds `line_count`.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool has_feed = end != std::string_view::npos;
    if (!has_feed) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (has_feed && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lines.size() > line_count) lines.pop_front();
    start = has_feed ? end + 1 : text.size();
  }
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t i = 0;
  const auto byte_at = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte_at(i);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // The narrower second-byte ranges refuse overlong forms, surrogates and code points above
      // U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // A stray continuation byte, C0, C1 or a byte from F5 up cannot begin a character, so it is
    // replaced alone.
    if (length == 0) {
      text += kReplacement;
      ++i;
      continue;
    }
    // The longest well-formed start of the sequence; an incomplete one becomes one U+FFFD.
    size_t good = 1;
    while (good < length && i + good < bytes.size()) {
      const unsigned char next = byte_at(i + good);
      const bool fits = good == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++good;
    }
    if (good == length) {
      text.append(bytes.substr(i, length));
    } else {
      text += kReplacement;
    }
    // Only the bytes that fitted are skipped; the one that broke the sequence is read again as a
    // new start, so E2 82 41 becomes one U+FFFD and then "A".
    i += good;
  }
  return text;
}

std::optional<std::string> read_log_tail(const std::filesystem::path& log, size_t line_count,
                                         size_t max_bytes) {
  bool starts_mid_file = false;
  auto bytes = read_end(log, max_bytes, starts_mid_file);
  if (!bytes) return std::nullopt;
  std::string_view window(*bytes);
  if (starts_mid_file) {
    // The window holds one byte before the bound: it tells whether the first line is whole.
    const size_t feed = window.find('\n');
    // When the extra byte is itself a line feed, only that byte goes and the first line stays
    // whole. With a bound of 4, "ab\ncde\n" leaves "cde\n", while "abc\nde\n" loses the cut "c"
    // and leaves "de\n".
    if (feed != std::string_view::npos) {
      window.remove_prefix(feed + 1);
    } else {
      window.remove_prefix(1);  // one line longer than the bound: keep its end
    }
  }
  return decode_utf8_lossy(join_last_lines(window, line_count));
}

std::string diagnostics_report(std::string_view version, const Json& snapshot,
                               const std::optional<std::string>& log_tail) {
  std::string report = "Tumblora ";
  report += version;
  report += " \xC2\xB7 ";
  report += web_view_name();
  report += '\n';
  report += os_family();
  report += ' ';
  report += processor_arch();
  report += "\nStatus: ";
  const Json& status = member_or_null(snapshot, "status");
  if (status.is_string()) report += status.get_ref<const std::string&>();
  const Json& detail = member_or_null(snapshot, "errorDetail");
  if (detail.is_string()) {
    report += "\nProblem: ";
    report += detail.get_ref<const std::string&>();
  }
  report += "\n\nRecent engine log:\n";
  // An empty log gives an empty tail without the note, which stands for a log that could not be
  // read.
  report += log_tail ? *log_tail : std::string("(no engine log yet)");
  return report;
}

CommandAnswer app_copy_diagnostics(const AppHandle& app, const Engine& engine) {
  const Json snapshot = current_snapshot(engine);
  const auto tail = read_log_tail(engine.profile_path / "godot.log");
  const std::string report = diagnostics_report(app_version(app), snapshot, tail);
  if (auto error = app.desktop().write_clipboard_text(report)) return CommandAnswer::reject(*error);
  return CommandAnswer::resolve(nullptr);
}

void app_open_logs(const AppHandle& app, const Engine& engine) {
  app.desktop().reveal_file(engine.profile_path / "godot.log");
}

}  // namespace tumblora
