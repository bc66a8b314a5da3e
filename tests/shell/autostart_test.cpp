// Start at login: the login entry's Exec line, the entry file in the autostart folder, and the page
// command that switches it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/engine.hpp"
#include "lib/launch_at_login.hpp"
#include "lib/page_commands.hpp"
#include "platform/autostart.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's length.
class ScopedVariable {
 public:
  // The name is kept as a bare pointer, so it must outlive this object; the string literals used
  // here do.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed again rather than left empty, so later tests
  // see the environment they would have seen without this one.
  ~ScopedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty optional means the variable was not set, which is different from set to an empty string.
  std::optional<std::string> saved_;
};

// Asks the platform for its own wording of an errno value, so the failure tests compare against
// the running system's text instead of a copied message.
std::string system_text(int code) {
  return std::error_code(code, std::system_category()).message();
}

TEST(AutostartExecTest, ArgumentsAreQuotedOnlyWhenTheyHoldReservedCharacters) {
  // Two rules act independently. A percent sign is doubled but does not cause quoting:
  // /opt/100%/tumblora stays bare as /opt/100%%/tumblora, while the space in "50% off" brings the
  // quotes. Inside quotes a backslash goes before a double quote, dollar, backtick and backslash;
  // a single quote or a semicolon needs the quotes but no backslash. The empty argument becomes a
  // pair of quotes, since otherwise it would vanish from the line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/tumblora", "/usr/bin/tumblora"},
      {"--autostart", "--autostart"},
      {"/opt/My Apps/tumblora", "\"/opt/My Apps/tumblora\""},
      {"/opt/a\"b/tumblora", "\"/opt/a\\\"b/tumblora\""},
      {"/opt/$HOME/tumblora", "\"/opt/\\$HOME/tumblora\""},
      {"/opt/a`b`/tumblora", "\"/opt/a\\`b\\`/tumblora\""},
      {"/opt/a\\b/tumblora", "\"/opt/a\\\\b/tumblora\""},
      {"/opt/it's/tumblora", "\"/opt/it's/tumblora\""},
      {"/opt/100%/tumblora", "/opt/100%%/tumblora"},
      {"/opt/50% off/tumblora", "\"/opt/50%% off/tumblora\""},
      {"/opt/a;b|c&d<e>f~g*h?i#j(k)/t", "\"/opt/a;b|c&d<e>f~g*h?i#j(k)/t\""},
      {"/opt/Тумблора/tumblora", "/opt/Тумблора/tumblora"},
      {"", "\"\""},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(platform::exec_argument(argument), expected) << argument;
  }
}

TEST(AutostartExecTest, TheValueIsEscapedAsAStringAfterQuoting) {
  // A literal backslash inside quotes becomes four in the file.
  EXPECT_EQ(platform::exec_value({"/opt/a\\b/tumblora", "--autostart"}),
            "\"/opt/a\\\\\\\\b/tumblora\" --autostart");
  // A raw line feed would end the Exec line early. It makes the argument quoted, and the string
  // pass then writes it as the two characters backslash and n; tab and carriage return go the same
  // way.
  EXPECT_EQ(platform::exec_value({"/opt/new\nline/tumblora"}), "\"/opt/new\\nline/tumblora\"");
  EXPECT_EQ(platform::exec_value({"/opt/tab\there/t"}), "\"/opt/tab\\there/t\"");
  EXPECT_EQ(platform::exec_value({"/opt/cr\rhere/t"}), "\"/opt/cr\\rhere/t\"");
  EXPECT_EQ(platform::exec_value({"/usr/bin/tumblora", "--autostart"}),
            "/usr/bin/tumblora --autostart");
  // Nothing a desktop file can carry.
  EXPECT_EQ(platform::exec_value({"/opt/bell\x07/t"}), std::nullopt);
  // The byte 0xFF cannot occur in UTF-8, so the whole value is refused rather than written with a
  // replacement.
  EXPECT_EQ(platform::exec_value({"/opt/\xff/t"}), std::nullopt);
}

TEST(AutostartExecTest, TheEntryStartsTheProgramWithTheOneLaunchArgument) {
  // The fields are the entry's file name, its shown name, the program and the arguments. The file
  // name does not appear in the text below.
  const platform::LoginEntry entry{
      "tumblora.desktop", "Tumblora", "/opt/My Apps/tumblora", {"--autostart"}};
  EXPECT_EQ(platform::login_entry_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Tumblora\n"
            "Exec=\"/opt/My Apps/tumblora\" --autostart\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartFolderTest, ConfigHomeWhenAbsoluteElseHomeConfig) {
  testing::TempFolder folder;
  // HOME stays set for the whole test, while each inner block sets XDG_CONFIG_HOME and restores it
  // at its closing brace, so one case cannot leak into the next.
  ScopedVariable home("HOME", (folder.path() / "home").string());
  {
    ScopedVariable config("XDG_CONFIG_HOME", (folder.path() / "config").string());
    EXPECT_EQ(platform::autostart_folder(), folder.path() / "config" / "autostart");
  }
  {
    // A relative path does not count as a configuration home, so the folder falls back to .config
    // under HOME.
    ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(platform::autostart_folder(), folder.path() / "home" / ".config" / "autostart");
  }
  {
    // Set but empty behaves like not set at all; without this rule the result would be a path
    // relative to nothing.
    ScopedVariable config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(platform::autostart_folder(), folder.path() / "home" / ".config" / "autostart");
  }
}

class LaunchAtLoginTest : public ::testing::Test {
 protected:
  LaunchAtLoginTest()
      : config_("XDG_CONFIG_HOME", (folder_.path() / "config").string()),
        app_(desktop_),
        engine_(create_engine(app_, profile_.profile())) {
    // The handle's registry now holds the engine, and the engine was created with that handle, so
    // the two keep each other alive until the destructor lets the records go.
    app_.manage(engine_);
  }
  // Breaks the ownership loop between handle and engine; without it neither would be freed after a
  // test.
  ~LaunchAtLoginTest() override { app_.release_records(); }

  // Only computes the path. It matches the real location because config_ points XDG_CONFIG_HOME at
  // the same temporary folder.
  fs::path entry_path() const {
    return folder_.path() / "config" / "autostart" / "tumblora.desktop";
  }

  // Sends the command by its page name, through the same lookup and argument reading a page call
  // gets. The callback writes into a local, so this helper suits only commands that answer before
  // handle_invoke returns; a missing answer fails the test and becomes a rejection instead of an
  // empty optional being read.
  CommandAnswer call(const Json& args) {
    std::optional<CommandAnswer> answer;
    const bool handled = handle_invoke(app_, "app_launch_at_login", args,
                                       [&](CommandAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(handled);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(CommandAnswer::reject("no answer"));
  }

  Json snapshot() const { return current_snapshot(*engine_); }

  // Declaration order matters here: config_ is built from folder_'s path, app_ from desktop_, and
  // engine_ from app_ and profile_. Members are initialised in this order whatever the
  // constructor's list says, and destroyed in reverse.
  testing::TempProfile profile_;
  testing::TempFolder folder_;
  ScopedVariable config_;
  std::shared_ptr<testing::RecordingDesktop> desktop_ =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app_;
  EnginePtr engine_;
};

TEST_F(LaunchAtLoginTest, EnablingWritesTheEntryAndPublishesItsState) {
  EXPECT_EQ(launch_at_login_enabled(), false);

  const auto enabled = call({{"enabled", true}});
  ASSERT_TRUE(enabled.resolved) << enabled.error;
  EXPECT_EQ(enabled.value, nullptr);
  // On Linux this link names the running executable, here the test binary, and that is the program
  // the entry must start.
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  const std::string text = testing::read_text(entry_path());
  // The line feeds on both sides pin a whole line, so a key that merely ends in "Exec=" could not
  // match. The expected value goes through exec_value so that a build path with spaces or percent
  // signs still compares equal.
  EXPECT_NE(text.find("\nExec=" + *platform::exec_value({program, "--autostart"}) + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(snapshot()["launchAtLogin"], true);
  EXPECT_EQ(launch_at_login_enabled(), true);
  const auto published = desktop_->events_named("engine:snapshot");
  // Stops the test here when nothing was published, because back() on an empty list is undefined.
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().payload["launchAtLogin"], true);

  // Enabling again keeps one entry, written whole.
  ASSERT_TRUE(call({{"enabled", true}}).resolved);
  EXPECT_EQ(testing::read_text(entry_path()), text);

  const auto disabled = call({{"enabled", false}});
  ASSERT_TRUE(disabled.resolved) << disabled.error;
  EXPECT_FALSE(fs::exists(entry_path()));
  EXPECT_EQ(snapshot()["launchAtLogin"], false);
  EXPECT_EQ(launch_at_login_enabled(), false);
}

TEST_F(LaunchAtLoginTest, DisablingWithoutAnEntryAnswersNullAndPublishesFalse) {
  // Taken before the call, so the last check can show exactly one publication even though there
  // was no file to remove.
  const auto version = snapshot()["version"];
  const auto answer = call({{"enabled", false}});
  ASSERT_TRUE(answer.resolved) << answer.error;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(snapshot()["launchAtLogin"], false);
  EXPECT_EQ(snapshot()["version"], version.get<int64_t>() + 1);
}

TEST_F(LaunchAtLoginTest, AFailedChangeRejectsWithTheSystemsTextAndPublishesNothing) {
  // The configuration folder is a file: the autostart folder cannot be made.
  testing::write_text(folder_.path() / "config", "not a folder");
  const auto version = snapshot()["version"];
  const auto enabled = call({{"enabled", true}});
  EXPECT_FALSE(enabled.resolved);
  // The path config/autostart runs through a plain file, which the system reports as ENOTDIR.
  EXPECT_EQ(enabled.error, system_text(ENOTDIR));
  EXPECT_EQ(snapshot()["version"], version);
  // No change has succeeded yet, so the key is absent altogether, not false.
  EXPECT_FALSE(snapshot().contains("launchAtLogin"));

  // The entry's name is taken by a folder with something in it: it cannot be removed.
  fs::remove(folder_.path() / "config");
  // Makes tumblora.desktop itself a folder and gives it a child.
  fs::create_directories(entry_path() / "inside");
  const auto disabled = call({{"enabled", false}});
  EXPECT_FALSE(disabled.resolved);
  // Linux answers EISDIR when a folder is unlinked as if it were a file; removing it as a folder
  // would have reported that it is not empty.
  EXPECT_EQ(disabled.error, system_text(EISDIR));
  // The version was read before both failures, so this covers the two of them.
  EXPECT_EQ(snapshot()["version"], version);
}

TEST_F(LaunchAtLoginTest, TheFlagIsReadStrictly) {
  // Neither the string "true" nor the number 1 is converted to a boolean. A missing key and a
  // wrong type share the same opening and differ in the reason after it.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(),
       "invalid args `enabled` for command `app_launch_at_login`: command app_launch_at_login "
       "missing required key enabled"},
      {{{"enabled", "true"}},
       "invalid args `enabled` for command `app_launch_at_login`: "
       "[json.exception.type_error.302] type must be boolean, but is string"},
      {{{"enabled", 1}},
       "invalid args `enabled` for command `app_launch_at_login`: "
       "[json.exception.type_error.302] type must be boolean, but is number"},
  };
  for (const auto& [args, error] : cases) {
    const auto answer = call(args);
    EXPECT_FALSE(answer.resolved) << dump_compact(args);
    EXPECT_EQ(answer.error, error);
  }
  // The rejection happens while arguments are read, so neither the disk nor the snapshot has
  // changed.
  EXPECT_FALSE(fs::exists(entry_path()));
  EXPECT_FALSE(snapshot().contains("launchAtLogin"));
}

TEST(AutostartExecTest, TheProgramIsReadBackFromTheEntry) {
  // Reading undoes the writer's passes in reverse. In the third case the file holds four
  // backslashes, which the string pass halves to two and the quoting pass to one. An Exec line
  // under another group is passed over, and a missing, empty or unterminated value gives no
  // program.
  const struct {
    std::string text;
    std::optional<std::string> program;
  } cases[] = {
      {"[Desktop Entry]\nExec=/usr/bin/tumblora --autostart\n", "/usr/bin/tumblora"},
      {"[Desktop Entry]\nExec=\"/opt/My Apps/tumblora\" --autostart\n", "/opt/My Apps/tumblora"},
      {"[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b/t\\\\\"q\" --autostart\n", "/opt/a\\b/t\"q"},
      {"[Desktop Entry]\nExec=/opt/100%%/tumblora\n", "/opt/100%/tumblora"},
      {"[Other]\nExec=/elsewhere\n[Desktop Entry]\nName=T\nExec=/usr/bin/t\n", "/usr/bin/t"},
      {"[Desktop Entry]\nName=Tumblora\n", std::nullopt},
      {"[Desktop Entry]\nExec=\"/opt/unterminated --autostart\n", std::nullopt},
      {"[Desktop Entry]\nExec=\n", std::nullopt},
  };
  for (const auto& item : cases) {
    const auto program = platform::login_entry_program(item.text);
    EXPECT_EQ(program ? std::optional<std::string>(program->string()) : std::nullopt, item.program)
        << item.text;
  }
  // What the entry writer writes, the reader reads back.
  const platform::LoginEntry entry{"t.desktop", "T", "/opt/a b/$x`y\\z%", {"--autostart"}};
  // The path holds a space, dollar, backtick, backslash and percent sign, so one round trip
  // exercises quoting, backslash escapes and percent doubling together.
  EXPECT_EQ(platform::login_entry_program(*platform::login_entry_text(entry)), entry.program);
}

// An entry whose program is gone (an old version folder after an update, an uninstalled copy)
// starts nothing, so the switch reads off.
TEST_F(LaunchAtLoginTest, AnEntryNamingNoRunnableProgramReadsOff) {
  // The space in the folder name forces a quoted Exec value, so the check must unquote it before
  // looking at the disk.
  const fs::path runnable = folder_.path() / "my apps" / "tumblora";
  fs::create_directories(runnable.parent_path());
  testing::write_text(runnable, "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms(0755));
  const fs::path plain = folder_.path() / "plain";
  testing::write_text(plain, "text");
  const struct {
    const char* name;
    // The folder case matters because folders normally carry execute bits too: permission alone is
    // not enough to count as a program.
    fs::path program;
    bool enabled;
  } cases[] = {
      {"runnable", runnable, true},
      {"missing", folder_.path() / "versions" / "0.3.5" / "tumblora", false},
      {"not executable", plain, false},
      {"a folder", folder_.path(), false},
      {"relative", "tumblora", false},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    fs::create_directories(entry_path().parent_path());
    // Each round overwrites the same entry directly, without the command, so the answer comes from
    // what is on disk at that moment.
    testing::write_text(entry_path(), *platform::login_entry_text(
                                          {"tumblora.desktop", "Tumblora", item.program, {}}));
    EXPECT_EQ(launch_at_login_enabled(), item.enabled);
  }
}

}  // namespace
}  // namespace tumblora
