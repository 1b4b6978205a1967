#pragma once
// Errors as values. An Error is an immutable chain of messages: each layer adds
// context and keeps its cause reachable, so callers can still ask "is this a
// missing file?" or "which exit status did git give?" after any amount of wrapping.

#include <any>
#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tarvik::base {

class Error {
 public:
  /// A new root error with the given message.
  static Error New(std::string message);
  /// A root error for an OS failure; the message is "<message>: <code text>" or
  /// just the code's text when message is empty. Is() matches the code's condition.
  static Error FromCode(std::error_code code, std::string message = "");
  /// A root error carrying a typed detail, for callers that inspect it with As().
  template <class Detail>
  static Error WithDetail(std::string message, Detail detail) {
    Error e = New(std::move(message));
    e.mutableNode().detail = std::move(detail);
    return e;
  }

  /// The full message: this layer's text, which already includes the causes'.
  const std::string& Message() const { return node_->message; }
  /// True when any error of the chain carries an OS code equal to the condition.
  bool Is(std::errc condition) const;
  /// The first detail of type Detail found along the chain, or nullptr.
  template <class Detail>
  const Detail* As() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (const auto* d = std::any_cast<Detail>(&n->detail)) return d;
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string message;
    std::error_code code;
    std::any detail;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  Node& mutableNode() { return const_cast<Node&>(*node_); }

  std::shared_ptr<const Node> node_;

  friend Error Wrap(Error cause, std::string_view context);
  friend Error WrapAs(Error cause, std::string message);
};

/// An error whose message is "context: <cause message>"; the cause stays reachable.
Error Wrap(Error cause, std::string_view context);
/// An error with a message that the caller already built around the cause's text
/// (formats such as "git %s: %w (%s)"); the cause stays reachable.
Error WrapAs(Error cause, std::string message);

/// The exit status of a child process that ended with a non-zero code.
struct ExitStatus {
  int code = 0;
};

/// Holds a T or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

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
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, Error> state_;
};

/// Success or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace tarvik::base
