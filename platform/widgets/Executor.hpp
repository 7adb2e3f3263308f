#pragma once
// The general executor: asynchronous requests such as a timeline provider's snapshot and timeline
// run here, on a worker thread of their own, never on the thread that asked for them.
#include <concepts>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/foundation/CurrentScope.hpp"

namespace platform {

namespace detail {
// Names the current thread as one of the executor's workers (see isGeneralExecutorThread).
void enterGeneralExecutor();
} // namespace detail

// True on a worker thread of the general executor.
bool isGeneralExecutorThread();

// One asynchronous operation that yields a T. The body starts on a worker as soon as the task is
// made, seeing as current what the thread that made it saw (its CurrentScope's locale, zone, clock
// and strings); value() waits for it and hands back its result, or rethrows what it threw. Copies share
// the one operation. The last copy to go waits for the body to finish, so a task never outlives
// what it captured by accident.
template <class T> class Task {
  public:
    template <std::invocable F>
    requires std::convertible_to<std::invoke_result_t<F>, T>
    explicit Task(F body) : worker_(std::make_shared<std::thread::id>()) {
        result_ = std::async(std::launch::async,
                             [worker = worker_, current = CurrentScope::values(),
                              body = std::move(body)]() mutable -> T {
                                 detail::enterGeneralExecutor();
                                 *worker = std::this_thread::get_id();
                                 const CurrentScope scope(std::move(current));
                                 return body();
                             })
                      .share();
    }

    // Waits for the body and returns its value.
    T value() const { return result_.get(); }

    // The worker the body ran on; waits for the body first.
    std::thread::id workerThread() const {
        result_.wait();
        return *worker_;
    }

  private:
    std::shared_ptr<std::thread::id> worker_; // written by the worker before the result is ready
    std::shared_future<T> result_;
};

} // namespace platform
