/*
 * Adds up chunk lengths and reports a fraction only when the whole percent rises, so many small
 * chunks cause few reports.
 */
#include "updates/download_progress.hpp"

#include <algorithm>

namespace tumblora {

std::optional<double> DownloadProgress::add(uint64_t chunk_length) {
  received_ += chunk_length;
  if (!total_ || *total_ == 0) return std::nullopt;
  // The 128-bit product cannot overflow for any 64-bit count.
  const auto scaled = static_cast<unsigned __int128>(received_) * 100 / *total_;
  const uint64_t percent = static_cast<uint64_t>(std::min<unsigned __int128>(scaled, 100));
  if (percent <= last_percent_) return std::nullopt;
  last_percent_ = percent;
  return std::min(1.0, static_cast<double>(received_) / static_cast<double>(*total_));
}

}  // namespace tumblora
