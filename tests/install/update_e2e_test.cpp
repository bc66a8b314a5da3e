// Install and self-update end to end, every part real: the release scripts install a test build
// of the program as version 1.0.0 into a temporary home and package the same build as 1.1.0,
// signed with a key made by Debian's minisign; a loopback HTTPS server offers the package; the
// installed program runs under the test's X server with the stand-in engine and is driven through
// the test build's control socket. The refused updates (wrong key, a version the signature does
// not name, a package over the unpacking limit, a program that cannot run) leave 1.0.0 running,
// with its engine, and current; a new version that ends before its set-up finished leaves 1.0.0
// current, and the next start runs 1.0.0, which no longer offers that version by itself.
#include <gtest/gtest.h>
#include <signal.h>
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
const fs::path kBrokenBuild = TUMBLORA_E2E_BROKEN_APP;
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
  InstallAndUpdate()
      : tls_(make_tls(home_.scratch() / "tls")), server_(home_.scratch() / "served", tls_) {}

  static testing::TestTls make_tls(const fs::path& folder) {
    fs::create_directories(folder);
    return testing::make_test_tls(folder);
  }

  void SetUp() override {
    key_setting_ = home_.generate_key(secret_key());
    const Finished installed = home_.install(kVersionA, kTestBuild);
    ASSERT_EQ(installed.code, 0) << installed.output;
    services_ = home_.scratch() / "services.json";
    testing::write_text(services_, dump_compact(Json{{"caFile", tls_.ca_certificate.string()}}));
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

  // The test build's environment: this server, the key the program trusts and the server's
  // authority.
  Environment app_environment(const std::string& key, Environment extra = {}) const {
    extra["TUMBLORA_E2E_UPDATE_ENDPOINT"] = server_.endpoint();
    extra["TUMBLORA_E2E_UPDATE_PUBKEY"] = key;
    extra["TUMBLORA_AUTOMATION"] = "1";
    extra["TUMBLORA_TEST_SERVICES"] = services_.string();
    return extra;
  }

  void expect_running(const RunningApp& app, const std::string& version) {
    const Json process = app.process();
    ASSERT_TRUE(process.is_object()) << app.log();
    EXPECT_EQ(process["exe"], (versions() / version / "tumblora").string());
    EXPECT_EQ(app.snapshot()["appVersion"], version);
  }

  // The engine the program started is still the one running, and it answers.
  void expect_engine_working(const RunningApp& app, pid_t engine) {
    EXPECT_TRUE(process_alive(engine)) << app.log();
    EXPECT_TRUE(eventually([&] { return app.snapshot()["status"] == "ready"; })) << app.log();
    const Json command{{"command", {{"kind", "hide_all"}, {"hidden", false}}}};
    const Json reply = app.invoke("engine_command", command);
    EXPECT_EQ(reply["value"]["ok"], true) << reply << app.log();
  }

  std::vector<pid_t> engines_of(pid_t pid, const std::string& version) const {
    return children_running(pid, versions() / version / "engine" / "tumblora");
  }

  TestHome home_;
  testing::TestTls tls_;
  UpdateServer server_;
  std::string key_setting_;
  fs::path services_;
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

  // The package signed by hand with minisign, with the trusted comment the program requires.
  offer_package(kVersionB, kTestBuild);
  const std::string file = file_name(kVersionB);
  const fs::path package = served() / file;
  fs::remove(package.string() + ".minisig");
  const Finished signed_by_hand =
      home_.minisign({"-S", "-s", secret_key().string(), "-m", package.string(), "-t",
                      "timestamp:1700000000\tfile:" + file + "\tversion:" + kVersionB});
  ASSERT_EQ(signed_by_hand.code, 0) << signed_by_hand.output;
  const Finished manifest =
      home_.sign_tool({"manifest", kVersionB, server_.package_base() + "/" + file,
                       package.string() + ".minisig", ""});
  ASSERT_EQ(manifest.code, 0) << manifest.output;
  server_.set_manifest(manifest.output);

  RunningApp app(home_, app_environment(key_setting_));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  expect_running(app, kVersionA);
  const Json started = app.process();
  const pid_t pid = started["pid"].get<pid_t>();
  EXPECT_EQ(started["arguments"], Json::array({home_.launcher().string(), "--autostart"}));
  std::vector<pid_t> engines;
  ASSERT_TRUE(eventually([&] {
    engines = engines_of(pid, kVersionA);
    return engines.size() == 1;
  })) << app.log();

  // Installing the same version again while it runs replaces its program file; the login entry
  // still names the launcher, which follows "current" through the update.
  const Finished reinstalled = home_.install(kVersionA, kTestBuild);
  ASSERT_EQ(reinstalled.code, 0) << reinstalled.output;
  ASSERT_EQ(app.invoke("app_launch_at_login", {{"enabled", true}})["resolved"], true) << app.log();
  const std::string login = testing::read_text(home_.config() / "autostart" / "tumblora.desktop");
  const std::string stable = (home_.install_root() / "current" / "tumblora").string();
  EXPECT_NE(login.find("\nExec=" + stable + " --autostart\n"), std::string::npos) << login;
  EXPECT_EQ(app.snapshot()["launchAtLogin"], true);

  EXPECT_EQ(app.invoke("update_check"), Json({{"resolved", true}, {"value", nullptr}}));
  ASSERT_EQ(app.snapshot()["update"], available(kVersionB)) << app.log();

  // The call never answers: the process is replaced by the new version's program.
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
  EXPECT_EQ(restarted["arguments"],
            Json::array({(versions() / kVersionB / "tumblora").string(), "--autostart"}));
  EXPECT_FALSE(process_alive(engines.front())) << "the old engine was stopped";
  EXPECT_TRUE(eventually([&] { return app.snapshot()["appVersion"] == kVersionB; }));
  EXPECT_TRUE(eventually([&] { return engines_of(pid, kVersionB).size() == 1; })) << app.log();
  // The new version moved "current" once its set-up was done.
  EXPECT_TRUE(eventually([&] {
    return current_target() == fs::path("versions") / kVersionB &&
           !fs::exists(home_.install_root() / "update-pending");
  })) << app.log();
  EXPECT_EQ(app.snapshot()["launchAtLogin"], true);
  EXPECT_EQ(testing::read_text(home_.config() / "autostart" / "tumblora.desktop"), login);
  EXPECT_TRUE(fs::is_regular_file(versions() / kVersionB / "tumblora"));
  EXPECT_EQ(app.log().find("[updates] install failed"), std::string::npos) << app.log();
}

// The build's configuration takes minisign's own forms of the public key; the release tools take
// its unencrypted secret key; a malformed key stops the configuration with a message.
TEST_F(InstallAndUpdate, TheReleaseToolsTakeMinisignKeys) {
  const std::string pub = testing::read_text(secret_key().string() + ".pub");
  const std::string key_line = pub.substr(pub.find('\n') + 1, 56);
  for (const std::string& form : {key_line, secret_key().string() + ".pub", key_setting_}) {
    const Finished setting = home_.key_setting(form);
    EXPECT_EQ(setting.code, 0) << form << setting.output;
    EXPECT_EQ(setting.output, key_setting_ + "\n") << form;
  }
  EXPECT_EQ(key_setting_.size(), 152u);
  const Finished from_secret = home_.sign_tool({"public-key", secret_key().string()});
  EXPECT_EQ(from_secret.code, 0) << from_secret.output;
  EXPECT_EQ(from_secret.output, key_setting_ + "\n");

  for (const std::string& bad :
       {std::string("RWQ") + std::string(53, '!'), std::string("RWQshort"),
        (home_.scratch() / "no.pub").string(), std::string("bm90IGEga2V5")}) {
    const Finished refused = home_.key_setting(bad);
    EXPECT_NE(refused.code, 0) << bad;
    EXPECT_NE(refused.output.find("is not a minisign public key"), std::string::npos)
        << refused.output;
  }

  // A file signed by the release tool with minisign's key verifies with minisign itself.
  const fs::path file = home_.scratch() / "file.bin";
  testing::write_text(file, "contents");
  ASSERT_EQ(home_.sign_tool({"sign", secret_key().string(), file.string(), "version:1.0.0"}).code,
            0);
  const Finished verified =
      home_.minisign({"-V", "-p", secret_key().string() + ".pub", "-m", file.string()});
  EXPECT_EQ(verified.code, 0) << verified.output;
  EXPECT_NE(verified.output.find("version:1.0.0"), std::string::npos) << verified.output;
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
  const std::string other = home_.generate_key(home_.scratch() / "other.key");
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

// The install steps that fail after the download: the program keeps running as 1.0.0 with its
// engine, which answers; 1.0.0 stays current, and the status offers the update again with the
// error.
class InstallFailure : public InstallAndUpdate,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(InstallFailure, LeavesTheRunningVersionWorkingAndCurrent) {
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
  } else if (GetParam() == "ProgramIsNotExecutable") {
    const fs::path broken = home_.scratch() / "broken" / "tumblora";
    fs::create_directories(broken.parent_path());
    testing::write_text(broken, "not a program\n");
    fs::permissions(broken, fs::perms(0755));
    offer_package(kVersionB, broken);
    reason = "the new program cannot be run: Exec format error";
  } else {
    // A program that needs a shared library the system lacks.
    offer_package(kVersionB, kBrokenBuild);
    reason = "the new program failed when asked for its version";
  }
  RunningApp app(home_, app_environment(key_setting_));
  ASSERT_TRUE(app.wait_ready()) << app.log();
  const pid_t pid = app.process()["pid"].get<pid_t>();
  std::vector<pid_t> engines;
  ASSERT_TRUE(eventually([&] {
    engines = engines_of(pid, kVersionA);
    return engines.size() == 1;
  })) << app.log();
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
  expect_engine_working(app, engines.front());
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);
  EXPECT_FALSE(fs::exists(versions() / kVersionB));
}

INSTANTIATE_TEST_SUITE_P(Refusals, InstallFailure,
                         ::testing::Values("OverTheUnpackingLimit", "ProgramIsNotExecutable",
                                           "ProgramMissesALibrary"),
                         [](const auto& info) { return info.param; });

// The new version starts but ends before its set-up finished: "current" never left 1.0.0, so the
// launcher starts 1.0.0 again; that start remembers 1.1.0 as failed, its background check no
// longer offers it, and a check by hand still may.
class NewVersionEndsEarly : public InstallAndUpdate,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(NewVersionEndsEarly, TheLauncherStartsThePreviousVersion) {
  const bool killed = GetParam() == "KilledDuringSetUp";
  offer_package(kVersionB, kTestBuild);
  Environment failing{
      {killed ? "TUMBLORA_E2E_SETUP_HANGS" : "TUMBLORA_E2E_SETUP_FAILS", kVersionB}};
  {
    RunningApp app(home_, app_environment(key_setting_, failing));
    ASSERT_TRUE(app.wait_ready()) << app.log();
    const pid_t pid = app.process()["pid"].get<pid_t>();
    app.invoke("update_check");
    ASSERT_EQ(app.snapshot()["update"], available(kVersionB)) << app.log();
    EXPECT_EQ(app.request({{"invoke", "update_install"}, {"args", Json::object()}}), std::nullopt);
    const fs::path new_program = versions() / kVersionB / "tumblora";
    if (killed) {
      ASSERT_TRUE(eventually(
          [&] {
            std::error_code error;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == new_program;
          },
          60s))
          << app.log();
      ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(eventually([&] { return !process_alive(pid); }, 60s)) << app.log();
    if (!killed) {
      EXPECT_NE(app.log().find("set-up failed on purpose"), std::string::npos) << app.log();
    }
  }
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);

  const int checks_before = server_.manifest_requests();
  Environment quick{{"TUMBLORA_E2E_FIRST_CHECK_MS", "1000"}};
  quick.insert(failing.begin(), failing.end());
  RunningApp again(home_, app_environment(key_setting_, quick));
  ASSERT_TRUE(again.wait_ready()) << again.log();
  expect_running(again, kVersionA);
  // Remembered once the start's own set-up is done.
  EXPECT_TRUE(eventually([&] {
    return testing::read_text(home_.install_root() / "update-failed") ==
               std::string(kVersionB) + "\n" &&
           !fs::exists(home_.install_root() / "update-pending");
  })) << again.log();
  ASSERT_TRUE(eventually([&] {
    return again.log().find("[updates] version 1.1.0 did not start after an earlier update") !=
           std::string::npos;
  })) << again.log();
  EXPECT_GT(server_.manifest_requests(), checks_before);
  EXPECT_EQ(again.snapshot()["update"], Json({{"phase", "idle"}, {"supported", true}}));
  EXPECT_EQ(current_target(), fs::path("versions") / kVersionA);

  // A check by hand offers it again.
  again.invoke("update_check");
  EXPECT_EQ(again.snapshot()["update"], available(kVersionB)) << again.log();
}

INSTANTIATE_TEST_SUITE_P(Failures, NewVersionEndsEarly,
                         ::testing::Values("SetUpEndsWithAnError", "KilledDuringSetUp"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tumblora::install_testing
