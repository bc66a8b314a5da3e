/*
 * Runs the release scripts, the signing tools and the installed program in a throwaway home, and
 * lets a test look at the outcome. Commands that end by themselves go through run_program, which
 * collects their output and exit code. The long-lived program is started with spawn and then
 * questioned over its control socket, one connection per request. UpdateServer offers it a
 * manifest and packages over HTTP, and the process helpers read /proc to see what is still
 * running.
 */
#include "install_harness.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_waits.hpp"
#include "updates/update_settings.hpp"

namespace tumblora::install_testing {

using namespace std::chrono_literals;

namespace {

const fs::path kSourceDir = TUMBLORA_SOURCE_DIR;
const fs::path kBinaryDir = TUMBLORA_BINARY_DIR;

// Builds the null-terminated pointer array execve expects. The pointers lead into the given
// strings, so the vector must outlive the array and stay unchanged.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> environment_lines(const Environment& environment) {
  std::vector<std::string> lines;
  for (const auto& [name, value] : environment) lines.push_back(name + "=" + value);
  return lines;
}

// Forks; the child gets `output` as standard output and error and the null device as input, then
// runs the program in a process group of its own.
pid_t spawn(std::vector<std::string> arguments, const Environment& environment, int output) {
  // The arrays are built before the fork, so the child does not allocate memory: in a program with
  // several threads, another one could hold the allocator's lock at the moment of the fork.
  std::vector<std::string> lines = environment_lines(environment);
  auto argv = c_strings(arguments);
  auto envp = c_strings(lines);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

Finished run_program(const std::vector<std::string>& arguments, const Environment& environment) {
  int pipe_ends[2];
  // Close-on-exec keeps the original pipe ends out of the new program. The copies dup2 makes on 1
  // and 2 do not carry the flag, so its output still reaches the pipe.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
  const pid_t pid = spawn(arguments, environment, pipe_ends[1]);
  ::close(pipe_ends[1]);
  Finished finished;
  char buffer[4096];
  ssize_t count = 0;
  // The pipe is drained before the wait, since a child that fills it would block and never exit.
  // Reading ends when the last holder of the write end closes it, which includes processes the
  // child left behind.
  while ((count = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
    finished.output.append(buffer, static_cast<size_t>(count));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Follows the shell's convention: a normal exit gives its own code, while death by SIGKILL,
  // signal 9, gives 137.
  finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

TestHome::TestHome() : home_(folder_.path() / "home") {
  fs::create_directories(home_);
  fs::create_directories(scratch());
  fs::create_directories(folder_.path() / "run");
  // A runtime directory must be accessible to its owner only, so the permissions are set
  // explicitly instead of being left to the umask.
  fs::permissions(folder_.path() / "run", fs::perms::owner_all);
}

Environment TestHome::environment(const Environment& extra) const {
  // Starts from a fixed list instead of the test's own environment, so the user's real home and
  // data folders stay out of the run.
  Environment environment{
      {"HOME", home_.string()},
      {"XDG_DATA_HOME", data().string()},
      {"XDG_CONFIG_HOME", config().string()},
      {"XDG_RUNTIME_DIR", (folder_.path() / "run").string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"TUMBLORA_TEST", "1"},
  };
  // Passed on only when set, so an unset variable stays unset instead of becoming empty.
  for (const char* name : {"DISPLAY", "XAUTHORITY", "LANG"}) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  // Applied last, so a caller's value replaces a default of the same name.
  for (const auto& [name, value] : extra) environment[name] = value;
  return environment;
}

Finished TestHome::install(const std::string& version, const fs::path& program) const {
  return run_program(
      {"/bin/bash", (kSourceDir / "tools/release/install.sh").string(), kBinaryDir.string()},
      environment({{"VERSION", version}, {"PROGRAM", program.string()}}));
}

Finished TestHome::uninstall() const {
  return run_program({"/bin/bash", (kSourceDir / "tools/release/uninstall.sh").string()},
                     environment());
}

Finished TestHome::package(const std::string& version, const fs::path& program,
                           const fs::path& secret_key, const fs::path& output,
                           const std::string& url_base) const {
  return run_program({"/bin/bash", (kSourceDir / "tools/release/package.sh").string(),
                      kBinaryDir.string(), secret_key.string(), output.string(), url_base},
                     environment({{"VERSION", version}, {"PROGRAM", program.string()}}));
}

Finished TestHome::sign_tool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{(kBinaryDir / "tools" / "tumblora-sign").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, environment());
}

Finished TestHome::minisign(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{"/usr/bin/minisign"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_program(command, environment());
}

Finished TestHome::key_setting(const std::string& value) const {
  return run_program({"/usr/bin/cmake", "-DUPDATE_KEY=" + value, "-P",
                      (kSourceDir / "cmake" / "UpdateKey.cmake").string()},
                     environment());
}

std::string TestHome::generate_key(const fs::path& secret_key) const {
  // -W makes a secret key without a password, so minisign does not stop to ask for one.
  const Finished made =
      minisign({"-G", "-W", "-s", secret_key.string(), "-p", secret_key.string() + ".pub"});
  if (made.code != 0) throw std::runtime_error("minisign -G: " + made.output);
  // The public key passes through the build's own key script, so the returned text is in the form
  // the build would use.
  const Finished setting = key_setting(secret_key.string() + ".pub");
  if (setting.code != 0) throw std::runtime_error("the key's setting: " + setting.output);
  std::string text = setting.output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

UpdateServer::UpdateServer(fs::path packages, const testing::TestTls& tls)
    : server_(tls), packages_(std::move(packages)) {
  fs::create_directories(packages_);
  const std::string manifest_path =
      "/tumblora/latest/linux-" + std::string(update_arch()) + ".json";
  // The routes are added before the server starts. The handlers capture this and run on the
  // server's threads, so the manifest and its counter are touched only under the lock.
  server_.server().Get(manifest_path, [this](const httplib::Request&, httplib::Response& response) {
    std::lock_guard guard(lock_);
    ++manifest_requests_;
    response.set_content(manifest_, "application/json");
  });
  // The pattern has no slash, so only names directly under /packages/ match this route.
  server_.server().Get(R"(/packages/([A-Za-z0-9._-]+))",
                       [this](const httplib::Request& request, httplib::Response& response) {
                         const fs::path file = packages_ / request.matches[1].str();
                         if (!fs::exists(file)) {
                           response.status = 404;
                           return;
                         }
                         response.set_content(read_all(file), "application/octet-stream");
                       });
  server_.start();
}

void UpdateServer::set_manifest(std::string text) {
  std::lock_guard guard(lock_);
  manifest_ = std::move(text);
}

std::string UpdateServer::endpoint() const {
  // The placeholders stay in the text for the updater to fill in. With the target "linux" and this
  // machine's architecture, the result is the path the constructor registered.
  return server_.base_url() + "/tumblora/latest/{{target}}-{{arch}}.json";
}

std::string UpdateServer::package_base() const {
  return server_.base_url() + "/packages";
}

int UpdateServer::manifest_requests() const {
  std::lock_guard guard(lock_);
  return manifest_requests_;
}

RunningApp::RunningApp(const TestHome& home, Environment extra)
    : socket_(home.scratch() / "control.sock"), log_(home.scratch() / "app.log") {
  extra["TUMBLORA_E2E_CONTROL"] = socket_.string();
  // Appending makes the processes that share the log add to its end instead of overwriting one
  // another.
  const int output = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // The program gets a session bus of its own. spawn makes the child a group leader, so its
  // process id is also the group id the destructor uses to end the bus and the program together.
  group_ = spawn({"/usr/bin/dbus-run-session", "--", home.launcher().string(), "--autostart"},
                 home.environment(extra), output);
  ::close(output);
}

RunningApp::~RunningApp() {
  // After a failed fork the id is -1, and kill would then be given 1 instead of a group of this
  // test.
  if (group_ <= 0) return;
  ::kill(-group_, SIGKILL);
  ::waitpid(group_, nullptr, 0);
}

// Returns nothing when the connection fails, the request is not written in full, the answer is
// empty or it is not valid JSON. An empty answer occurs when the program closes the connection
// without replying, as when it replaces itself by exec.
std::optional<Json> RunningApp::request(const Json& line) const {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  const std::string text = dump_compact(line) + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return std::nullopt;
  }
  std::string answer;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
  ::close(fd);
  if (answer.empty()) return std::nullopt;
  return parse_json_limited(answer);
}

bool RunningApp::wait_ready(std::chrono::seconds limit) const {
  // A full round trip is required, so a socket file that merely exists does not count as ready.
  return testing::eventually([&] { return request({{"process", true}}).has_value(); }, limit);
}

Json RunningApp::process() const {
  // A failed request becomes a null JSON value, which the caller can tell from a real answer.
  return request({{"process", true}}).value_or(Json());
}

Json RunningApp::snapshot() const {
  return request({{"snapshot", true}}).value_or(Json());
}

Json RunningApp::invoke(const std::string& name, const Json& args) const {
  return request({{"invoke", name}, {"args", args}}).value_or(Json());
}

std::string RunningApp::log() const {
  return read_all(log_);
}

bool process_alive(pid_t pid) {
  const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  // The program's name stands in parentheses and may itself contain spaces or parentheses, so the
  // last one is sought. In "12 (a) b) S 1" the state S lies two characters after it. A zombie,
  // state Z, counts as not alive.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<pid_t> children_running(pid_t parent, const fs::path& program) {
  std::vector<pid_t> found;
  for (const auto& item : fs::directory_iterator("/proc")) {
    const std::string name = item.path().filename().string();
    // Process folders are named by digits alone; other entries of /proc are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_all(item.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // The text after the name starts with the state and the parent's id, so these two reads are
    // enough.
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid != parent || state == 'Z') continue;
    // A process may end during the scan or deny access to its link. With the error code,
    // read_symlink then returns an empty path, which does not match, instead of throwing.
    std::error_code error;
    if (fs::read_symlink(item.path() / "exe", error) == program) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace tumblora::install_testing
