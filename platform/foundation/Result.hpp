#pragma once
// A value or a failure: the way every fallible operation of the platform answers.
#include <cassert>
#include <utility>
#include <variant>

namespace platform {

template <class E> struct Failure { E error; };
template <class E> Failure(E) -> Failure<E>;

template <class T, class E> class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // Builds the value where it stands, for callers that fill it in before returning it.
    template <class... Args>
    explicit Result(std::in_place_t, Args&&... args)
        : state_(std::in_place_index<0>, std::forward<Args>(args)...) {}
    Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const E& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

  private:
    std::variant<T, E> state_;
};

// The result of an operation that yields nothing but may fail.
template <class E> class Status {
  public:
    Status() = default;
    Status(Failure<E> failure) : error_(std::move(failure.error)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const {
        assert(failed_);
        return error_;
    }

  private:
    E error_{};
    bool failed_ = false;
};

} // namespace platform
