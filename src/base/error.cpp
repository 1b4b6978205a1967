/*
 * Builds the immutable nodes behind Error values: root constructors start a chain with one fresh
 * node, and wrapping puts a new node in front that shares the cause's node, which Is walks from
 * the outermost layer inward.
 */
#include "base/error.h"

namespace tarvik::base {

Error Error::New(std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  return Error(std::move(node));
}

Error Error::FromCode(std::error_code code, std::string message) {
  auto node = std::make_shared<Node>();
  node->message = message.empty() ? code.message() : message + ": " + code.message();
  node->code = code;
  return Error(std::move(node));
}

bool Error::Is(std::errc condition) const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    // A default error_code is false, so layers without an OS code never match.
    if (n->code && n->code == std::make_error_condition(condition)) return true;
  }
  return false;
}

Error Wrap(Error cause, std::string_view context) {
  std::string message(context);
  message += ": ";
  message += cause.Message();
  return WrapAs(std::move(cause), std::move(message));
}

Error WrapAs(Error cause, std::string message) {
  auto node = std::make_shared<Error::Node>();
  node->message = std::move(message);
  node->cause = std::move(cause.node_);
  return Error(std::move(node));
}

}  // namespace tarvik::base
