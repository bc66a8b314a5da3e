/*
 * Checks the text report that is put on the clipboard: a header with version and machine, the
 * status from the engine's snapshot, then the tail of godot.log. The fixture creates an engine
 * over a temporary folder, tests write a log or publish a snapshot there, and copied() runs the
 * command and returns the newest text the recording desktop received. Later tests call the log
 * reader and the UTF-8 decoder directly, where window sizes and broken bytes can be chosen
 * exactly. Missing logs, refused clipboards and cut lines are covered as well as the usual report.
 */
#include "stores/diagnostics.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include "engine/engine.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDesktop;
using testing::TempFolder;
using testing::write_text;

// Builds the expected opening of a report. The machine name comes from uname, so the tests hold on
// any architecture, and the two escaped bytes are a middle dot in UTF-8. The status text may
// itself span two lines, as with a problem line.
std::string header(const std::string& status_line) {
  utsname names{};
  ::uname(&names);
  return std::string("Tumblora ") + TUMBLORA_VERSION + " \xC2\xB7 WebKitGTK\nlinux " +
         names.machine + "\n" + status_line;
}

// Both ends are included and every line gets the ending, the last one too. Since a report drops
// the final line ending, callers stop one short and add the last line by hand.
std::string numbered_lines(int from, int to, const std::string& end) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  fs::path log() const { return folder.path() / "godot.log"; }

  // The report app_copy_diagnostics put on the clipboard.
  std::string copied() {
    const auto answer = app_copy_diagnostics(app, *engine);
    EXPECT_TRUE(answer.resolved) << answer.error;
    EXPECT_TRUE(answer.value.is_null());
    // The desktop keeps all writes, so the last is taken; tests that copy several times in a loop
    // would otherwise see the first report again.
    const auto writes = desktop->clipboard_writes();
    return writes.empty() ? std::string() : writes.back();
  }

  TempFolder folder;
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  AppHandle app{desktop};
  // The engine is handed to the commands directly and not registered in app, so no ownership loop
  // arises and no release is needed.
  EnginePtr engine = create_engine(app, folder.path());
};

TEST_F(DiagnosticsTest, WithoutALogTheReportSaysSo) {
  EXPECT_EQ(copied(), header("Status: starting") + "\n\nRecent engine log:\n(no engine log yet)");
}

TEST_F(DiagnosticsTest, AnEmptyLogEndsTheReportWithOneLineFeed) {
  write_text(log(), "");
  // An empty log differs from a missing one: the heading stands with nothing after it and the "no
  // engine log yet" text does not appear.
  EXPECT_EQ(copied(), header("Status: starting") + "\n\nRecent engine log:\n");
}

TEST_F(DiagnosticsTest, TheLast80LinesOfTheLogAreKept) {
  struct Case {
    std::string name;
    std::string log;
    std::string tail;
  };
  // Of 100 lines, 21 to 100 remain, and exactly 80 lose nothing. Blank lines use up places in the
  // count. A carriage return is dropped only directly before a line feed, so the one ending "c\r"
  // stays.
  const std::vector<Case> cases = {
      {"100 lines", numbered_lines(1, 100, "\n"), numbered_lines(21, 99, "\n") + "line 100"},
      {"CRLF lines", numbered_lines(1, 3, "\r\n"), "line 1\nline 2\nline 3"},
      {"no final line feed", "a\nb", "a\nb"},
      {"blank lines count", "a\n\n\nb\n", "a\n\n\nb"},
      {"a lone carriage return stays", "a\rb\nc\r", "a\rb\nc\r"},
      {"one line feed", "\n", ""},
      {"80 lines", numbered_lines(1, 80, "\n"), numbered_lines(1, 79, "\n") + "line 80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(log(), c.log);
    EXPECT_EQ(copied(), header("Status: starting") + "\n\nRecent engine log:\n" + c.tail);
  }
}

TEST_F(DiagnosticsTest, StatusAndProblemComeFromTheSnapshot) {
  write_text(log(), "engine said goodbye\n");
  // Both error texts are set so that the report has to choose: it shows errorDetail, not the
  // sentence under error.
  publish_snapshot(*engine, Json{{"status", "error"},
                                 {"error", "Your toys stopped unexpectedly."},
                                 {"errorDetail", "engine exited with code 3"}});
  EXPECT_EQ(copied(), header("Status: error\nProblem: engine exited with code 3") +
                          "\n\nRecent engine log:\nengine said goodbye");

  // Values of the wrong type do not fail the command. A status that is no string leaves its place
  // blank, and a null detail removes the problem line.
  publish_snapshot(*engine, Json{{"status", 7}, {"errorDetail", nullptr}});
  EXPECT_EQ(copied(), header("Status: ") + "\n\nRecent engine log:\nengine said goodbye");
}

TEST_F(DiagnosticsTest, ABadByteSpoilsOnlyItsOwnCharacter) {
  write_text(log(), "first\nbad \xFF byte\nlast\n");
  EXPECT_EQ(copied(), header("Status: starting") +
                          "\n\nRecent engine log:\nfirst\nbad \xEF\xBF\xBD byte\nlast");
}

TEST_F(DiagnosticsTest, AHugeLogIsReadOnlyAtItsEnd) {
  // Far more than the bounded read takes in: the head is never needed for the tail.
  std::string text(4 * kLogTailMaxBytes, 'x');
  // The leading line feed closes the long run of x, so the numbered lines stand on their own. Of
  // 200 the last 80 are kept, which are 121 to 200.
  text += "\n" + numbered_lines(1, 200, "\n");
  write_text(log(), text);
  EXPECT_EQ(copied(), header("Status: starting") + "\n\nRecent engine log:\n" +
                          numbered_lines(121, 199, "\n") + "line 200");
}

TEST_F(DiagnosticsTest, AClipboardRefusalRejectsWithItsText) {
  desktop->fail_clipboard("The clipboard refused the text.");
  const auto answer = app_copy_diagnostics(app, *engine);
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, "The clipboard refused the text.");
}

TEST_F(DiagnosticsTest, ALogThatIsNoFileCountsAsMissing) {
  ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);  // opening it for reading must not block
  EXPECT_EQ(read_log_tail(log()), std::nullopt);
  fs::remove(log());
  // A folder is tried as well as a pipe, because on Linux it can be opened for reading even though
  // reading from it fails.
  fs::create_directory(log());
  EXPECT_EQ(read_log_tail(log()), std::nullopt);
}

TEST_F(DiagnosticsTest, OpenLogsRevealsTheLogFileWhetherOrNotItExists) {
  app_open_logs(app, *engine);
  EXPECT_EQ(desktop->revealed_files(), std::vector<fs::path>{folder.path() / "godot.log"});
}

TEST(LogTail, TheReadWindowDropsOnlyACutLine) {
  TempFolder folder;
  const auto log = folder.path() / "godot.log";
  struct Case {
    std::string name;
    std::string text;
    size_t max_bytes;
    std::string tail;
  };
  // The text "ab\ncd\n" has six bytes. A window of three starts right after a line feed, so "cd"
  // is whole and kept; a window of four starts on that line feed, and the empty rest of the cut
  // line is dropped. Without any line feed in the window, the fragment "efgh" is kept, as dropping
  // it would leave nothing. In the last case the window opens on the second byte of a character,
  // which turns into one replacement.
  const std::vector<Case> cases = {
      {"fits exactly", "ab\ncd\n", 6, "ab\ncd"},
      {"window starts at a line", "ab\ncd\n", 3, "cd"},
      {"window cuts a line", "ab\ncd\n", 4, "cd"},
      {"window inside the last line", "ab\ncdefgh", 4, "efgh"},
      {"cut inside a character", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xEF\xBF\xBD\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(log, c.text);
    EXPECT_EQ(read_log_tail(log, kLogTailLines, c.max_bytes), c.tail);
  }
}

TEST(LossyUtf8, EachIllFormedPieceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  // A sequence that starts correctly but is cut short counts as one piece, so E2 82 gives a single
  // replacement. When the second byte is already impossible, as A0 after ED or 90 after F4, the
  // pieces are single bytes and each gets its own. The letter after a cut sequence must survive.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9", "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3\xA9"},
      {"a\x80z", "a" + r + "z"},
      {"\xC0\xAF", r + r},                  // over-long form
      {"\xE2\x82", r},                      // cut short at the end
      {"\xE2\x82z", r + "z"},               // cut short before a letter
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_utf8_lossy(bytes), text);
}

}  // namespace
}  // namespace tumblora
