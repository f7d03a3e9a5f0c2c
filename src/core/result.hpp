/*
 * Result<T> holds either a value or an Error text, and Result<void>, named Status, serves commands
 * that return nothing. Callers test ok() before calling value() or error(), because those
 * accessors only assert. AWF_TRY and AWF_TRY_ASSIGN pass a failure on by returning the moved Error
 * from the enclosing function, so that function's return type must be constructible from Error.
 */
#pragma once
// A command's outcome: a value or one error text. Nothing is thrown across module boundaries.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace awf {

struct Error {
  std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  // The constructors are implicit, so a function can return a T or fail(...) directly.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  // The rvalue overload moves the value out; this is the path AWF_TRY_ASSIGN takes.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(v_).text;
  }
  Error take_error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  // A default-constructed Status is success, and only an Error sets failed_.
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    assert(failed_);
    return error_.text;
  }
  Error take_error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace awf

#define AWF_CONCAT_INNER(a, b) a##b
#define AWF_CONCAT(a, b) AWF_CONCAT_INNER(a, b)

// Returns the error of a failed Result<void> expression from the enclosing function.
#define AWF_TRY(expr)                                                          \
  do {                                                                         \
    auto awf_try_result_ = (expr);                                             \
    if (!awf_try_result_.ok()) return std::move(awf_try_result_).take_error(); \
  } while (false)

// Declares `decl` from the value of a Result expression, or returns its error.
#define AWF_TRY_ASSIGN(decl, expr) AWF_TRY_ASSIGN_IMPL(AWF_CONCAT(awf_try_, __LINE__), decl, expr)
// The temporary is named with __LINE__, so uses on separate lines of one scope get distinct names.
// Unlike AWF_TRY, it is not wrapped in do-while, because decl must stay visible after it.
#define AWF_TRY_ASSIGN_IMPL(tmp, decl, expr)         \
  auto tmp = (expr);                                 \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  decl = std::move(tmp).value()
