// Runs a long blocking job (network transfers with the file work around them) on a thread of its
// own and resumes the awaiting task on its executor with the result, so neither the runtime's
// workers nor the blocking pool that hashing needs are held up.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>
#include <type_traits>
#include <utility>

#include "support/runtime.hpp"
#include "support/thread_name.hpp"

namespace tumblora {

template <class Function>
asio::awaitable<std::invoke_result_t<Function>> run_on_own_thread(Function function) {
  using Result = std::invoke_result_t<Function>;
  static_assert(!std::is_void_v<Result>, "return a value to resume with");
  auto initiate = [function = std::move(function)](auto handler) mutable {
    auto executor = asio::get_associated_executor(handler);
    std::thread([function = std::move(function), handler = std::move(handler), executor]() mutable {
      name_this_thread("content-job");
      Result result = function();
      asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    }).detach();
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(Result)>(
      std::move(initiate), asio::use_awaitable);
}

}  // namespace tumblora
