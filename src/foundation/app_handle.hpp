// The application handle: the desktop layer plus the registry of shared records (`Engine`,
// `Shell`, `Updates`), each registered once and looked up by type. Copies share one application.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "platform/desktop.hpp"

namespace tumblora {

struct Context;
class WeakAppHandle;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<platform::Desktop> desktop);

  // A handle that does not keep the application alive: for callbacks the desktop itself keeps
  // (window event handlers), which would otherwise own the desktop that owns them.
  WeakAppHandle weak() const;

  platform::Desktop& desktop() const { return *shared_->desktop; }

  // The compiled-in application context, set once by start-up before anything runs; null until
  // then (and in tests that give none).
  std::shared_ptr<const Context> context() const {
    std::lock_guard guard(shared_->lock);
    return shared_->context;
  }
  void set_context(std::shared_ptr<const Context> context) const {
    std::lock_guard guard(shared_->lock);
    shared_->context = std::move(context);
  }

  // Registers a record; a second registration of one type is ignored and returns false.
  template <class T>
  bool manage(std::shared_ptr<T> record) const {
    std::lock_guard guard(shared_->lock);
    return shared_->records.emplace(std::type_index(typeid(T)), std::move(record)).second;
  }

  // The registered record of this type, or null when none is registered.
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard guard(shared_->lock);
    auto it = shared_->records.find(std::type_index(typeid(T)));
    if (it == shared_->records.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Drops every registered record. Records hold the handle, so the registry and its records keep
  // each other alive until this runs: the program keeps them until exit, a test releases them.
  void release_records() const {
    std::unordered_map<std::type_index, std::shared_ptr<void>> dropped;
    {
      std::lock_guard guard(shared_->lock);
      dropped.swap(shared_->records);
    }
  }

 private:
  struct Shared {
    std::shared_ptr<platform::Desktop> desktop;
    std::shared_ptr<const Context> context;
    std::mutex lock;
    std::unordered_map<std::type_index, std::shared_ptr<void>> records;
  };
  std::shared_ptr<Shared> shared_;

  explicit AppHandle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  friend class WeakAppHandle;
};

class WeakAppHandle {
 public:
  // The application while it lives; nothing once it is gone.
  std::optional<AppHandle> lock() const {
    if (auto shared = shared_.lock()) return AppHandle(std::move(shared));
    return std::nullopt;
  }

 private:
  friend class AppHandle;
  explicit WeakAppHandle(std::weak_ptr<AppHandle::Shared> shared) : shared_(std::move(shared)) {}
  std::weak_ptr<AppHandle::Shared> shared_;
};

inline WeakAppHandle AppHandle::weak() const {
  return WeakAppHandle(shared_);
}

}  // namespace tumblora
