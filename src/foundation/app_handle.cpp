/*
 * Allocates the one shared block that all copies of a handle point to.
 */
#include "foundation/app_handle.hpp"

namespace tumblora {

AppHandle::AppHandle(std::shared_ptr<platform::Desktop> desktop)
    : shared_(std::make_shared<Shared>()) {
  shared_->desktop = std::move(desktop);
}

}  // namespace tumblora
