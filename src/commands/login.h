#pragma once
// The inner steps of `tarvik login`, open to tests: the device-approval wait with
// its clock, and the command with replaceable browser hooks and timing.

#include <chrono>
#include <functional>
#include <thread>

#include "api/records.h"
#include "base/error.h"
#include "commands/browser/browser.h"
#include "commands/commands.h"

namespace tarvik::commands {

/// How the device-approval wait measures and spends time. The defaults are the
/// real ones: a clock that does not jump with the wall clock, 500 ms between
/// polls, 120 seconds in all.
struct ApprovalTiming {
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
  };
  std::chrono::milliseconds pollInterval{500};
  std::chrono::milliseconds limit{120000};
};

/// One poll of the service for the device login's state.
using ApprovalPoll = std::function<base::Result<api::CLIPollResponse>()>;

/// Polls until an answer has status "approved" and a token, pausing pollInterval
/// after every other answer. The deadline (now at the call plus limit) is looked
/// at only before each poll. Fails at once with a poll's own error, or with "CLI
/// login timed out waiting for approval".
base::Result<api::CLIPollResponse> waitForApproval(const ApprovalPoll& poll,
                                                   const ApprovalTiming& timing);

/// cmdLogin with the given browser hooks and timing; cmdLogin passes the defaults.
base::Status loginWithHooks(const Invocation& inv, const browser::BrowserHooks& hooks,
                            const ApprovalTiming& timing);

}  // namespace tarvik::commands
