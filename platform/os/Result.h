/*
 * Carries either success or an error code with context through return values. Functions return a
 * value or an Error, which convert implicitly to Result or Status; TRY unwraps the good case and
 * returns early on the bad one, and MUST aborts instead. The helpers in detail give both macros
 * one way to treat Status and Result alike.
 */
#pragma once
// Status and Result<T>: how our own code reports failure without exceptions.

#include <string>
#include <utility>
#include <variant>

namespace corvane {

enum class ErrorCode {
  Ok,
  InvalidArgument,
  NotFound,
  AlreadyExists,
  AccessDenied,
  Busy,
  Timeout,
  Cancelled,
  Disconnected,
  BadData,
  LimitExceeded,
  IoError,
  Unsupported,
  Internal,
};

struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string context;
};

class [[nodiscard]] Status {
public:
  Status() = default;
  // Makes a failure even if the error's code is Ok: m_ok, not the code, decides.
  Status(Error error) : m_error(std::move(error)), m_ok(false) {}
  static Status Ok() { return {}; }

  bool IsOk() const { return m_ok; }
  explicit operator bool() const { return m_ok; }
  const Error& GetError() const { return m_error; }
  ErrorCode Code() const { return m_ok ? ErrorCode::Ok : m_error.code; }

private:
  Error m_error{ErrorCode::Ok, {}};
  bool m_ok = true;
};

// Holds either a T or an Error, so T cannot be Error itself. Test it first: Value on a failure and
// GetError on a success throw std::bad_variant_access.
template <typename T>
class [[nodiscard]] Result {
public:
  Result(T value) : m_value(std::move(value)) {}
  Result(Error error) : m_value(std::move(error)) {}

  bool IsOk() const { return std::holds_alternative<T>(m_value); }
  explicit operator bool() const { return IsOk(); }
  T& Value() & { return std::get<T>(m_value); }
  const T& Value() const& { return std::get<T>(m_value); }
  // Lets the value be moved out of a temporary or a moved result, as move-only types need.
  T&& Value() && { return std::get<T>(std::move(m_value)); }
  T* operator->() { return &Value(); }
  const Error& GetError() const { return std::get<Error>(m_value); }
  ErrorCode Code() const { return IsOk() ? ErrorCode::Ok : GetError().code; }
  Status ToStatus() const { return IsOk() ? Status::Ok() : Status(GetError()); }

private:
  std::variant<T, Error> m_value;
};

inline Error MakeError(ErrorCode code, std::string context) { return Error{code, std::move(context)}; }

namespace detail {
// Returns a bare Error, so TRY works in a function returning Status or a Result of another type
// than the failed expression.
inline Error ErrorOf(const Status& s) { return s.GetError(); }
template <typename T>
Error ErrorOf(const Result<T>& r) { return r.GetError(); }
// Gives TRY on a Status the type void, so it stands as a statement with no value.
inline void ValueOf(Status&&) {}
template <typename T>
T ValueOf(Result<T>&& r) { return std::move(r).Value(); }
}  // namespace detail

}  // namespace corvane

// Propagates a failed Status or Result to the caller; yields the value of a Result otherwise.
#define TRY(expr)                                                        \
  ({                                                                     \
    auto _try_result = (expr);                                           \
    if (!_try_result.IsOk()) return ::corvane::detail::ErrorOf(_try_result); \
    ::corvane::detail::ValueOf(std::move(_try_result));                  \
  })

// Start-up code and tests only: a failure here is a bug, so stop loudly.
#define MUST(expr)                                                       \
  ({                                                                     \
    auto _must_result = (expr);                                          \
    if (!_must_result.IsOk()) ::corvane::detail::MustFailed(#expr, _must_result); \
    ::corvane::detail::ValueOf(std::move(_must_result));                 \
  })

namespace corvane::detail {
[[noreturn]] void MustFailedImpl(const char* expr, const std::string& context);
template <typename R>
[[noreturn]] void MustFailed(const char* expr, const R& r) { MustFailedImpl(expr, ErrorOf(r).context); }
}  // namespace corvane::detail
