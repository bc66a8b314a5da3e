// One running instance per user. The first start takes an exclusive lock on a file in a private
// folder and listens on a Unix socket beside it; a later start finds the lock taken, hands its
// arguments and working folder to the first over that socket and ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora::platform {

// The longest socket path a Unix socket address holds.
inline constexpr size_t kMaxSocketPath = 107;

struct InstanceFolderChoice {
  std::filesystem::path folder;
  // True when the folder is one of ours that has to be made (and checked) private first.
  bool private_fallback = false;
};

// $XDG_RUNTIME_DIR (`runtime_dir`) when it is an absolute path in which the socket of `name` fits
// a socket address; else "{name}-{uid}" in $TMPDIR (`temp_dir`, when absolute and short enough)
// or in /tmp.
InstanceFolderChoice choose_instance_folder(const char* runtime_dir, const char* temp_dir,
                                            uid_t uid, std::string_view name);

// Makes the folder if it is missing (mode 0700) and checks that it is a real directory (not a
// link) owned by this user that no one else may enter; the problem's text otherwise.
std::optional<std::string> ensure_private_folder(const std::filesystem::path& folder);

// What a later start hands to the running instance.
struct ForwardedStart {
  std::vector<std::string> arguments;
  std::string working_folder;

  bool operator==(const ForwardedStart&) const = default;
};

// The running instance's side: holds the lock and the listening socket until it is destroyed.
class InstanceServer {
 public:
  virtual ~InstanceServer() = default;

  // Starts taking the starts handed over by later instances (peers of this user only); each goes
  // to `handler` on the listener's own thread and is then acknowledged to its sender. Call once.
  virtual void serve(std::function<void(ForwardedStart)> handler) = 0;

  // The instance is ending: no more starts are taken (the socket goes) while the lock is held on
  // until the server is destroyed, so a later start waits to become the next instance. Any
  // thread but the handler's; a second call does nothing.
  virtual void stop_taking_starts() = 0;
};

enum class InstanceRole {
  primary,     // this is the first instance: `server` holds the lock
  forwarded,   // another instance runs and was handed this start
  unavailable  // neither could be done: `error` says why
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::unavailable;
  std::unique_ptr<InstanceServer> server;
  std::string error;
  // With `unavailable`: whether another instance holds the lock (it could not be reached).
  bool other_instance_running = false;
};

// Claims the single instance of `name` in `folder` (which must exist and be private): becomes the
// primary, or hands `start` to the running instance (handed over once that instance has
// acknowledged it). While the lock's holder does not take the start (it has not yet begun
// listening, or it is ending), keeps trying for up to `wait`, becoming the primary as soon as the
// lock is free.
InstanceClaim claim_instance(const std::filesystem::path& folder, std::string_view name,
                             const ForwardedStart& start, std::chrono::milliseconds wait);

// The message a later start sends, and its reading (nothing when it is not one).
std::string encode_forwarded_start(const ForwardedStart& start);
std::optional<ForwardedStart> decode_forwarded_start(std::string_view text);

}  // namespace tumblora::platform
