// The download progress rule: once per whole percent of the announced length, never beyond 1.
#include <gtest/gtest.h>

#include <vector>

#include "updates/download_progress.hpp"

namespace tumblora {
namespace {

// Feeds chunk sizes one after another to a single DownloadProgress and collects just the fractions
// it hands back, so a chunk that publishes nothing leaves no trace. The tests compare the
// resulting list with the expected one, which checks the number of publications as well as their
// values.
std::vector<double> publications(std::optional<uint64_t> total,
                                 const std::vector<uint64_t>& chunks) {
  DownloadProgress progress(total);
  std::vector<double> published;
  for (uint64_t chunk : chunks) {
    if (auto fraction = progress.add(chunk)) published.push_back(*fraction);
  }
  return published;
}

TEST(UpdateProgress, FourByteChunksOfAThousandBytesPublishOncePerPercent) {
  const auto published = publications(1000, std::vector<uint64_t>(250, 4));
  ASSERT_EQ(published.size(), 100u);
  EXPECT_DOUBLE_EQ(published.front(), 0.012);  // 1 % is first reached after 12 bytes
  // The fifth chunk lands exactly on 20 bytes; the fourth, at 16, is still within the first
  // percent.
  EXPECT_DOUBLE_EQ(published[1], 0.02);
  EXPECT_EQ(published.back(), 1.0);
}

TEST(UpdateProgress, Cases) {
  const struct {
    const char* name;
    std::optional<uint64_t> total;
    std::vector<uint64_t> chunks;
    std::vector<double> published;
  } cases[] = {
      {"one chunk", 1000, {1000}, {1.0}},
      {"a chunk over several percent", 1000, {5, 250, 745}, {0.255, 1.0}},
      {"below one percent", 1000, {9}, {}},
      {"no total", std::nullopt, {400, 600}, {}},
      {"total of zero", 0, {400, 600}, {}},
      {"more than announced", 100, {50, 100, 100}, {0.5, 1.0}},
      {"huge total", 1ull << 62, {1ull << 61, 1ull << 61}, {0.5, 1.0}},
  };
  for (const auto& item : cases) {
    // In the overshooting case the running sums are 50, 150 and 250 of 100: the second is capped
    // to 1.0 and the third publishes nothing more.
    EXPECT_EQ(publications(item.total, item.chunks), item.published) << item.name;
  }
}

}  // namespace
}  // namespace tumblora
