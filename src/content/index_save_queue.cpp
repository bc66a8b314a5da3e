#include "content/index_save_queue.hpp"

#include "support/json_store.hpp"

namespace tumblora {

namespace {

// Failures are ignored (the previous files stay), including any the path handling throws, so the
// queue always moves on to the next save.
void write_files(const std::filesystem::path& folder, const InstallIndexFiles& files) noexcept {
  try {
    if (files.records) (void)save_json_atomic(folder / "installed.json", *files.records);
    (void)save_json_atomic(folder / "godot-index.json", files.engine_index);
  } catch (...) {
  }
}

}  // namespace

void IndexSaveQueue::save(const std::filesystem::path& folder, InstallIndexFiles files) {
  const uint64_t generation = files.generation;
  std::unique_lock guard(lock_);
  const auto landed = [&] { return written_generation_ >= generation; };
  if (generation <= accepted_generation_) {
    // This state or a newer one is queued or being written; its write covers this save.
    written_.wait(guard, landed);
    return;
  }
  accepted_generation_ = generation;
  pending_ = std::move(files);
  if (writing_) {
    written_.wait(guard, landed);
    return;
  }
  // This thread becomes the writer and keeps writing whatever newer state arrives meanwhile.
  writing_ = true;
  while (pending_) {
    InstallIndexFiles next = std::move(*pending_);
    pending_.reset();
    guard.unlock();
    write_files(folder, next);
    guard.lock();
    written_generation_ = next.generation;
    written_.notify_all();
  }
  writing_ = false;
}

}  // namespace tumblora
