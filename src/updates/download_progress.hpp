// The download's progress as the update status shows it: republished at most once per whole
// percent of the announced length, and never beyond 1.
#pragma once

#include <cstdint>
#include <optional>

namespace tumblora {

class DownloadProgress {
 public:
  // `total` is the length the server announced; without one (or with 0) no progress is shown.
  explicit DownloadProgress(std::optional<uint64_t> total) : total_(total) {}

  // Counts a received chunk; gives the fraction to publish when a new whole percent was reached.
  std::optional<double> add(uint64_t chunk_length);

  uint64_t received() const { return received_; }

 private:
  std::optional<uint64_t> total_;
  uint64_t received_ = 0;
  uint64_t last_percent_ = 0;
};

}  // namespace tumblora
