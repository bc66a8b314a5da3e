/*
 * Names threads through pthreads, with a scope object that puts the former name back.
 */
#include "support/thread_name.hpp"

#include <pthread.h>

#include <cstring>

namespace tumblora {

namespace {

constexpr size_t kNameBytes = 16;  // with the terminating zero

}  // namespace

void name_this_thread(const char* name) {
  // Linux refuses a longer name outright, so it is cut; the zero fill keeps it terminated.
  char shortened[kNameBytes] = {};
  std::strncpy(shortened, name, kNameBytes - 1);
  pthread_setname_np(pthread_self(), shortened);
}

ThreadNameScope::ThreadNameScope(const char* name) {
  char former[kNameBytes] = {};
  // On failure former_ stays empty and the destructor restores nothing.
  if (pthread_getname_np(pthread_self(), former, sizeof former) == 0) former_ = former;
  name_this_thread(name);
}

ThreadNameScope::~ThreadNameScope() {
  if (!former_.empty()) name_this_thread(former_.c_str());
}

}  // namespace tumblora
