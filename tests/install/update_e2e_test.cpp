// Install and self-update end to end, every part real: the release scripts install a test build
// of the program as version 1.0.0 into a temporary home and package the same build as 1.1.0,
// signed with a test key; a loopback server offers the package; the installed program runs under
// the test's X server with the stand-in engine and is driven through the test build's control
// socket. The refused updates (wrong key, a version the signature does not name, a package over
// the unpacking limit, a new version that cannot start) leave 1.0.0 running and current.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "install_harness.hpp"
#include "support/test_waits.hpp"
#include "updates/update_settings.hpp"

namespace tumblora::install_testing {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

const fs::path kTestBuild = TUMBLORA_E2E_APP;
constexpr const char* kVersionA = "1.0.0";
constexpr const char* kVersionB = "1.1.0";

std::string file_name(const std::string& version) {
  return "tumblora-" + version + "-linux-" + std::string(update_arch()) + ".tar.gz";
}

std::string manifest_name() {
  return "linux-" + std::string(update_arch()) + ".json";
}

Json available(const std::string& version) {
  return Json{{"phase", "available"}, {"supported", true}, {"version", version}};
}

// A gzip tar whose one file announces 3 GiB and carries a few bytes: the announced size alone
// is over the unpacking limit.
void write_oversized_package(const TestHome& home, const fs::path& path) {
  std::string header(512, '\0');
  const auto put = [&](size_t at, const std::string& text) {
    header.replace(at, text.size(), text);
  };
  put(0, "tumblora");
  put(100, "0000755");
  put(108, "0000000");
  put(116, "0000000");
  put(124, "30000000000");  // 3 GiB in octal
  put(136, "00000000000");
  put(148, "        ");
  header[156] = '0';
  put(257, std::string("ustar\0"
                       "00",
                       8));
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  put(148, std::string(checksum, 6) + std::string("\0 ", 2));
  const fs::path tar = path.parent_path() / "oversized.tar";
  std::ofstream(tar, std::ios::binary) << header << std::string(512, 'x');
  const Finished zipped = run_program({"/bin/gzip", "-n", "-f", tar.string()}, home.environment());
  ASSERT_EQ(zipped.code, 0) << zipped.output;
  fs::rename(tar.string() + ".gz", path);
}

class InstallAndUpdate : public ::testing::Test {
 protected:
  InstallAndUpdate() : server_(home_.scratch() / "served") {}

  void SetUp() override {
    key_setting_ = home_.generate_key(secret_key(), '1');
    const Finished installed = home_.install(kVersionA, kTestBuild);
    ASSERT_EQ(installed.code, 0) << installed.output;
  }

  fs::path secret_key() const { return home_.scratch() / "release.key"; }
  fs::path served() const { return home_.scratch() / "served"; }
  fs::path versions() const { return home_.install_root() / "versions"; }
  fs::path current_target() const {
    std::error_code error;
    return fs::read_symlink(home_.install_root() / "current", error);
  }

  // Packages the test build as `version` into the served folder and offers its manifest.
  void offer_package(const std::string& version, const fs::path& program) {
    const Finished packaged =
        home_.package(version, program, secret_key(), served(), server_.package_base());
    ASSERT_EQ(packaged.code, 0) << packaged.output;
    server_.set_manifest(testing::read_text(served() / manifest_name()));
  }

  // The test build's environment: this server and the key the program trusts.
  Environment app_environment(const std::string& key) const {
    return {{"TUMBLORA_E2E_UPDATE_ENDPOINT", server_.endpoint()},
            {"TUMBLORA_E2E_UPDATE_PUBKEY", key}};
  }

  void expect_running(const RunningApp& app, const std::string& version) {
    const Json process = app.process();
    ASSERT_TRUE(process.is_object()) << app.log();
    EXPECT_EQ(process["exe"], (versions() / version / "tumblora").string());
    EXPECT_EQ(app.snapshot()["appVersion"], version);
  }

  TestHome home_;
  UpdateServer server_;
  std::string key_setting_;
};

TEST_F(InstallAndUpdate, InstallsAndUpdatesFromOneVersionToTheNext) {
  // Installing again changes nothing.
  const Finished again = home_.install(kVersionA, kTestBuild);
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);
  EXPECT_EQ(fs::read_symlink(home_.launcher()), home_.install_root() / "current" / "tumblora");
  EXPECT_TRUE(fs::is_regular_file(versions() / kVersionA / "engine" / "tumblora"));
  EXPECT_TRUE(fs::is_regular_file(versions() / kVersionA / "resources" / "content-config.json"));
  const std::string entry =
      testing::read_text(home_.data() / "applications" / "dev.quorvane.tumblora.desktop");
  for (const std::string& line :
       std::vector<std::string>{"Name=Tumblora", "Icon=dev.quorvane.tumblora",
                                "Exec=" + home_.launcher().string(), "StartupWMClass=Tumblora"}) {
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << " in\n" << entry;
  }
  for (const char* size : {"16x16", "32x32", "48x48", "128x128", "256x256"}) {
    EXPECT_TRUE(fs::is_regular_file(home_.data() / "icons" / "hicolor" / size / "apps" /
                                    "dev.quorvane.tumblora.png"))
        << size;
  }

  offer_package(kVersionB, kTestBuild);
  RunningApp app(home_, app_environment(key_setting_));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  expect_running(app, kVersionA);
  const Json started = app.process();
  const pid_t pid = started["pid"].get<pid_t>();
  EXPECT_EQ(started["arguments"], Json::array({home_.launcher().string(), "--autostart"}));
  std::vector<pid_t> engines;
  ASSERT_TRUE(eventually([&] {
    engines = children_running(pid, versions() / kVersionA / "engine" / "tumblora");
    return engines.size() == 1;
  })) << app.log();

  // The login entry starts the launcher, which follows "current" through the update.
  ASSERT_EQ(app.invoke("app_launch_at_login", {{"enabled", true}})["resolved"], true);
  const std::string login = testing::read_text(home_.config() / "autostart" / "tumblora.desktop");
  const std::string stable = (home_.install_root() / "current" / "tumblora").string();
  EXPECT_NE(login.find("\nExec=" + stable + " --autostart\n"), std::string::npos) << login;

  EXPECT_EQ(app.invoke("update_check"), Json({{"resolved", true}, {"value", nullptr}}));
  ASSERT_EQ(app.snapshot()["update"], available(kVersionB)) << app.log();

  // The call never answers: the process is replaced by the new version.
  EXPECT_EQ(app.request({{"invoke", "update_install"}, {"args", Json::object()}}), std::nullopt)
      << app.log();
  ASSERT_TRUE(eventually(
      [&] {
        const Json process = app.process();
        return process.is_object() &&
               process["exe"] == (versions() / kVersionB / "tumblora").string();
      },
      60s))
      << app.log();
  const Json restarted = app.process();
  EXPECT_EQ(restarted["pid"], pid) << "the program replaced itself";
  EXPECT_EQ(restarted["arguments"], Json::array({stable, "--autostart"}));
  EXPECT_FALSE(process_alive(engines.front())) << "the old engine was stopped";
  EXPECT_TRUE(eventually([&] { return app.snapshot()["appVersion"] == kVersionB; }));
  EXPECT_TRUE(eventually([&] {
    return children_running(pid, versions() / kVersionB / "engine" / "tumblora").size() == 1;
  })) << app.log();
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionB);
  EXPECT_EQ(app.snapshot()["launchAtLogin"], true);
  EXPECT_EQ(testing::read_text(home_.config() / "autostart" / "tumblora.desktop"), login);

  // The new version's start removes the old folder, never the current one.
  EXPECT_TRUE(eventually([&] { return !fs::exists(versions() / kVersionA); })) << app.log();
  EXPECT_TRUE(fs::is_regular_file(versions() / kVersionB / "tumblora"));
  EXPECT_EQ(app.log().find("[updates] install failed"), std::string::npos) << app.log();
}

TEST_F(InstallAndUpdate, UninstallRemovesEverythingButTheProfile) {
  fs::create_directories(home_.data() / "Tumblora");
  testing::write_text(home_.data() / "Tumblora" / "designs.json", "{}");
  fs::create_directories(home_.config() / "autostart");
  testing::write_text(
      home_.config() / "autostart" / "tumblora.desktop",
      "[Desktop Entry]\nExec=" + (home_.install_root() / "current" / "tumblora").string() +
          " --autostart\n");
  for (int round = 0; round < 2; ++round) {
    const Finished removed = home_.uninstall();
    ASSERT_EQ(removed.code, 0) << removed.output;
  }
  EXPECT_FALSE(fs::exists(home_.install_root()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_.launcher())));
  EXPECT_FALSE(fs::exists(home_.data() / "applications" / "dev.quorvane.tumblora.desktop"));
  EXPECT_FALSE(fs::exists(home_.data() / "icons" / "hicolor" / "256x256" / "apps" /
                          "dev.quorvane.tumblora.png"));
  EXPECT_FALSE(fs::exists(home_.config() / "autostart" / "tumblora.desktop"));
  EXPECT_EQ(testing::read_text(home_.data() / "Tumblora" / "designs.json"), "{}");
}

TEST_F(InstallAndUpdate, APackageSignedWithAnotherKeyIsRefused) {
  // Not the key that signs the packages the server has.
  const std::string other = home_.generate_key(home_.scratch() / "other.key", '2');
  offer_package(kVersionB, kTestBuild);
  RunningApp app(home_, app_environment(other));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  app.invoke("update_check");
  EXPECT_EQ(app.snapshot()["update"]["phase"], "error");
  EXPECT_EQ(app.invoke("update_install")["error"], "No update is ready.");
  EXPECT_NE(app.log().find("[updates] check failed: the release's signature is not valid: the "
                           "signature was made with a different key"),
            std::string::npos)
      << app.log();
  expect_running(app, kVersionA);
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);
}

TEST_F(InstallAndUpdate, AVersionTheSignatureDoesNotNameIsRefused) {
  offer_package(kVersionB, kTestBuild);
  // The 1.1.0 package and its signature, announced as 1.2.0.
  Json manifest = Json::parse(testing::read_text(served() / manifest_name()));
  manifest["version"] = "1.2.0";
  server_.set_manifest(dump_compact(manifest));
  RunningApp app(home_, app_environment(key_setting_));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  app.invoke("update_check");
  EXPECT_EQ(app.snapshot()["update"]["phase"], "error");
  EXPECT_NE(app.log().find("[updates] check failed: the signature's trusted comment does not "
                           "name version 1.2.0"),
            std::string::npos)
      << app.log();
  expect_running(app, kVersionA);
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);
}

// The install steps that fail after the download: the program keeps running as 1.0.0, which
// stays current, and the status offers the update again with the error.
class InstallFailure : public InstallAndUpdate,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(InstallFailure, LeavesTheRunningVersionCurrent) {
  std::string reason;
  if (GetParam() == "OverTheUnpackingLimit") {
    const std::string file = file_name(kVersionB);
    write_oversized_package(home_, served() / file);
    ASSERT_EQ(home_
                  .sign_tool({"sign", secret_key().string(), (served() / file).string(),
                              "timestamp:1\tfile:" + file + "\tversion:" + kVersionB})
                  .code,
              0);
    const Finished manifest =
        home_.sign_tool({"manifest", kVersionB, server_.package_base() + "/" + file,
                         (served() / file).string() + ".minisig", ""});
    ASSERT_EQ(manifest.code, 0) << manifest.output;
    server_.set_manifest(manifest.output);
    reason =
        "the update package cannot be unpacked: the package unpacks to more than "
        "2147483648 bytes";
  } else {
    // A version whose program cannot be executed.
    const fs::path broken = home_.scratch() / "broken" / "tumblora";
    fs::create_directories(broken.parent_path());
    testing::write_text(broken, "not a program\n");
    fs::permissions(broken, fs::perms(0755));
    offer_package(kVersionB, broken);
    reason = "the new version could not be started: Exec format error";
  }
  RunningApp app(home_, app_environment(key_setting_));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  app.invoke("update_check");
  ASSERT_EQ(app.snapshot()["update"], available(kVersionB)) << app.log();

  const Json answer = app.invoke("update_install");
  EXPECT_EQ(answer, Json({{"resolved", false}, {"error", reason}})) << app.log();
  Json offered = available(kVersionB);
  offered["error"] = "The update didn't install. Try again later.";
  EXPECT_EQ(app.snapshot()["update"], offered);
  EXPECT_NE(app.log().find("[updates] install failed: " + reason + "\n"), std::string::npos)
      << app.log();
  expect_running(app, kVersionA);
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);
}

INSTANTIATE_TEST_SUITE_P(Refusals, InstallFailure,
                         ::testing::Values("OverTheUnpackingLimit", "NewVersionCannotStart"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tumblora::install_testing
