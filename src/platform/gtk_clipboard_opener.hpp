// The clipboard and the file manager on a GTK desktop. No GTK types here: the desktop host's
// implementation of `Desktop::write_clipboard_text` and `Desktop::reveal_file` calls these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora::platform {

// Owns the CLIPBOARD selection with this UTF-8 text (offered in every text format, and left to
// a clipboard manager at exit). Main thread only. The error text when the display is missing or
// the selection cannot be taken.
std::optional<std::string> gtk_write_clipboard_text(std::string_view text);

// Asks the file manager, through the session bus's org.freedesktop.FileManager1 "ShowItems", to
// show the file selected in its folder; when that cannot be done, opens the folder with the
// default application for it. Returns at once, main thread only; the outcome is not reported.
void gtk_reveal_file(const std::filesystem::path& file);

}  // namespace tumblora::platform
