/*
 * Tests the device-login flow. waitForApproval is driven by a FakeClock and a ScriptedPoll to pin
 * the 500 ms spacing between polls, the two-minute deadline, and which answers end the wait. The
 * LoginHooks fixture starts a local server and points the configuration directory and API URL at
 * it through environment variables. It then checks that loginWithHooks asks the browser hooks only
 * as the flags and availability allow.
 */
#include "commands/login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "api/client.h"
#include "support/scoped_env.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace tarvik::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// Time passes only when the wait sleeps or a poll says it took a while.
struct FakeClock {
  // Starts at the clock's epoch; only the sleep hook and test code that adds to it move it
  // forward.
  Clock::time_point now{};
  // Each pause requested, in order, so a test can compare the whole sleep pattern.
  std::vector<std::chrono::milliseconds> sleeps;

  // The returned hooks capture this, so the FakeClock must outlive any wait that uses them.
  ApprovalTiming timing() {
    ApprovalTiming t;
    t.now = [this] { return now; };
    t.sleep = [this](std::chrono::milliseconds pause) {
      sleeps.push_back(pause);
      now += pause;
    };
    return t;
  }
};

// Builds a poll response from a status and a token, with the last member left empty.
api::CLIPollResponse answer(std::string status, std::string token = "") {
  return {std::move(status), std::move(token), std::nullopt};
}

// Hands out the scripted answers in order, then "pending" for ever.
struct ScriptedPoll {
  std::vector<base::Result<api::CLIPollResponse>> script;
  int polls = 0;

  ApprovalPoll poll() {
    return [this]() -> base::Result<api::CLIPollResponse> {
      // polls counts every call, including the ones past the end of the script.
      const auto index = static_cast<std::size_t>(polls++);
      if (index < script.size()) return script[index];
      return answer("pending");
    };
  }
};

TEST(WaitForApproval, EndsAtTheFirstApprovalWithAToken) {
  struct Case {
    const char* name;
    std::vector<base::Result<api::CLIPollResponse>> script;
    int wantPolls;
  };
  // Only the exact status approved with a non-empty token ends the wait. Pending, denied, a
  // different letter case, or a missing token all lead to another poll. With n polls there are n-1
  // sleeps of 500 ms, one between each pair; for example, pending twice gives 3 polls and 2
  // sleeps.
  const Case cases[] = {
      {"approved at once", {answer("approved", "tok")}, 1},
      {"pending twice", {answer("pending"), answer("pending"), answer("approved", "tok")}, 3},
      {"approved without a token polls again", {answer("approved"), answer("approved", "tok")}, 2},
      {"denied polls again", {answer("denied"), answer("approved", "tok")}, 2},
      {"status compared exactly", {answer("Approved", "x"), answer("approved", "tok")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    ScriptedPoll poll{c.script};
    auto approved = waitForApproval(poll.poll(), clock.timing());
    ASSERT_TRUE(approved) << approved.error().Message();
    EXPECT_EQ(approved->Token, "tok");
    EXPECT_EQ(poll.polls, c.wantPolls);
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>(c.wantPolls - 1, 500ms));
  }
}

TEST(WaitForApproval, FailingPollEndsTheWaitAtOnce) {
  FakeClock clock;
  const base::Error refused =
      base::Error::WithDetail("API 404: Unknown device code", api::HttpStatus{404});
  // The error from the second poll is returned unchanged, detail included, so the scripted
  // approval after it is never reached.
  ScriptedPoll poll{{answer("pending"), refused, answer("approved", "tok")}};
  auto approved = waitForApproval(poll.poll(), clock.timing());
  ASSERT_FALSE(approved);
  EXPECT_EQ(approved.error().Message(), "API 404: Unknown device code");
  ASSERT_NE(approved.error().As<api::HttpStatus>(), nullptr);
  EXPECT_EQ(poll.polls, 2);
}

TEST(WaitForApproval, TimesOutAfterTwoMinutesOfPolls) {
  FakeClock clock;
  ScriptedPoll poll;
  // An empty script answers pending every time, so only the deadline can end this wait.
  auto approved = waitForApproval(poll.poll(), clock.timing());
  ASSERT_FALSE(approved);
  EXPECT_EQ(approved.error().Message(), "CLI login timed out waiting for approval");
  // Checks at 0, 0.5, ..., 119.5 seconds poll; the check at 120 seconds ends it.
  EXPECT_EQ(poll.polls, 240);
}

TEST(WaitForApproval, DeadlineIsCheckedOnlyBeforeAPoll) {
  struct Case {
    const char* name;
    api::CLIPollResponse slowAnswer;
    bool wantApproved;
  };
  const Case cases[] = {
      {"a slow approval still counts", answer("approved", "tok"), true},
      {"a slow pending answer is the last", answer("pending"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    int polls = 0;
    // A single poll consumes 130 seconds of fake time, which is past the deadline. Its answer
    // therefore decides the outcome: an approval is still accepted, and a pending answer ends the
    // wait with no second poll.
    const ApprovalPoll slowPoll = [&]() -> base::Result<api::CLIPollResponse> {
      ++polls;
      clock.now += 130s;
      return c.slowAnswer;
    };
    auto approved = waitForApproval(slowPoll, clock.timing());
    EXPECT_EQ(static_cast<bool>(approved), c.wantApproved);
    EXPECT_EQ(polls, 1);
  }
}

// The browser hooks in a real device login against the stand-in, which approves
// at the first poll.
class LoginHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StandInOptions options;
    options.extraArgs = {"--auto-approve", "0"};
    auto started = testing::StandIn::Start(options);
    ASSERT_TRUE(started) << started.error().Message();
    standIn_ = std::move(*started);
    // The API URL comes from the started server, so it can only be set after Start succeeds.
    env_.Set("TARVIK_CONFIG_DIR", (home_.path() / "cfg").string());
    env_.Set("TARVIK_API_URL", standIn_->url());
  }

  // Members are destroyed in reverse order: env_ first, then home_, then standIn_.
  std::unique_ptr<testing::StandIn> standIn_;
  testing::ScopedTempDir home_;
  testing::ScopedEnv env_;
};

TEST_F(LoginHooks, OpensTheBrowserOnlyWhenAllowedAndAble) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool canOpen;
    bool openFails;
    int wantCanOpenCalls;
    int wantOpenCalls;
    bool wantOpened;
  };
  // --no-browser skips both hooks. Otherwise canOpenBrowser is asked once, and openBrowser is
  // called only when it says yes. A failing opener does not fail the login; the output falls back
  // to the text asking the user to open the URL.
  const Case cases[] = {
      {"no-browser flag asks neither hook", {"--no-browser"}, true, false, 0, 0, false},
      {"no browser available", {}, false, false, 1, 0, false},
      {"browser opened", {}, true, false, 1, 1, true},
      {"opener failing is no error", {}, true, true, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int canOpenCalls = 0;
    std::vector<std::string> opened;
    browser::BrowserHooks hooks;
    hooks.canOpenBrowser = [&] {
      ++canOpenCalls;
      return c.canOpen;
    };
    // Records each URL it is given and can fail on request, so the fallback message can be
    // checked.
    hooks.openBrowser = [&](const std::string& url) -> base::Status {
      opened.push_back(url);
      if (c.openFails) return base::Error::New("exec: \"xdg-open\": not found");
      return {};
    };
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const base::Env env;
    const Invocation inv{c.args, in, out, err, env};
    FakeClock clock;

    // Only browser and time are hooked; the login itself runs against the local server set up in
    // SetUp.
    const base::Status done = loginWithHooks(inv, hooks, clock.timing());

    ASSERT_TRUE(done) << done.error().Message();
    EXPECT_EQ(canOpenCalls, c.wantCanOpenCalls);
    ASSERT_EQ(static_cast<int>(opened.size()), c.wantOpenCalls);
    // The URL handed to the opener must be the server's approval page with the code parameter
    // attached.
    const std::string urlPrefix = standIn_->url() + "/cli/approve?code=";
    if (!opened.empty()) {
      EXPECT_THAT(opened.front(), StartsWith(urlPrefix));
    }
    // Even when the browser opened, the same URL is printed for manual use.
    if (c.wantOpened) {
      EXPECT_THAT(out.str(), StartsWith("Opened your browser to approve this login. If it did "
                                        "not open, go to:\n  " +
                                        opened.front() + "\nApprove only if"));
    } else {
      EXPECT_THAT(out.str(), StartsWith("Open this URL in your browser to approve this login:\n  " +
                                        urlPrefix));
    }
    EXPECT_THAT(out.str(), HasSubstr("\nApproved! Logged in as learner@tarvik.local\n"));
    // Nothing is written to stderr, even when the opener fails.
    EXPECT_EQ(err.str(), "");
  }
}

}  // namespace
}  // namespace tarvik::commands
