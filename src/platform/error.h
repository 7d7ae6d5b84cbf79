#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pinloom {

// A failure: what went wrong, and optionally the failure underneath it.
// Only `message` is ever shown to the user; causes are kept for tests and
// debugging.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
};

// Our std::unexpected<Error>: the value a function returns to fail.
struct Failure {
  Error error;
};

// Make a new error with `message` and no cause.
inline Failure fail(std::string message) { return Failure{Error{std::move(message), nullptr}}; }

// Pass `error` through unchanged.
inline Failure fail(Error error) { return Failure{std::move(error)}; }

// Wrap `cause` with a context `message` saying what we were doing.
inline Failure fail(Error cause, std::string message) {
  return Failure{Error{std::move(message), std::make_shared<const Error>(std::move(cause))}};
}

// Either a `T` or an Error; a subset of std::expected<T, Error>.
template <typename T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(const T& value) : m_value(std::in_place_index<0>, value) {}
  Result(T&& value) : m_value(std::in_place_index<0>, std::move(value)) {}
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                        !std::is_same_v<std::decay_t<U>, Result> &&
                                        !std::is_same_v<std::decay_t<U>, Failure>>>
  Result(U&& value) : m_value(std::in_place_index<0>, T(std::forward<U>(value))) {}
  Result(Failure failure) : m_value(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return m_value.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value() && "value() on a failed Result");
    return std::get<0>(m_value);
  }
  const T& value() const& {
    assert(has_value() && "value() on a failed Result");
    return std::get<0>(m_value);
  }
  T&& value() && {
    assert(has_value() && "value() on a failed Result");
    return std::get<0>(std::move(m_value));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // The value, or `fallback` for a failure.
  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(m_value) : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const& {
    assert(!has_value() && "error() on a successful Result");
    return std::get<1>(m_value);
  }
  Error&& error() && {
    assert(!has_value() && "error() on a successful Result");
    return std::get<1>(std::move(m_value));
  }

 private:
  std::variant<T, Error> m_value;
};

// Nothing on success, an Error on failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : m_error(std::move(failure.error)) {}

  bool has_value() const { return !m_error.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value() && "value() on a failed Result"); }

  const Error& error() const& {
    assert(!has_value() && "error() on a successful Result");
    return *m_error;
  }
  Error&& error() && {
    assert(!has_value() && "error() on a successful Result");
    return std::move(*m_error);
  }

 private:
  std::optional<Error> m_error;
};

}  // namespace pinloom
