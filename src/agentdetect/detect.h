#pragma once
// Tells whether a human at a terminal or a coding agent runs the client, from the
// variables that known agents set in the shells they spawn and from whether the
// standard streams are terminals.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"

namespace tarvik::agentdetect {

/// The variables known coding agents set, in the order they are looked at.
inline constexpr std::array<std::string_view, 11> agentEnvVars = {
    "CLAUDE_CODE_CHILD_SESSION",
    "CLAUDECODE",
    "CLAUDE_CODE_ENTRYPOINT",
    "CODEX_CLI",
    "OPENAI_CODEX",
    "GEMINI_CLI",
    "CURSOR_TRACE_ID",
    "CURSOR_AGENT",
    "GITHUB_COPILOT_CLI",
    "COPILOT_AGENT",
    "AIDER",
};

inline constexpr std::string_view kAgentEnvVarSignal = "agent-env-var";
inline constexpr std::string_view kNoTtySignal = "no-tty";

/// Who runs the client: kind is "agent" or "human"; signals lists the evidence,
/// "agent-env-var" before "no-tty", and is empty (never absent) for "human".
struct Caller {
  std::string kind;
  std::vector<std::string> signals;
};

/// Classifies the caller from env alone (names match exactly) and the two terminal
/// flags. A variable counts when its trimmed value is neither empty, "0", nor
/// "false" in any letter case. Reads nothing else, cannot fail.
Caller Detect(const base::Env& env, bool stdinIsTTY, bool stdoutIsTTY);

}  // namespace tarvik::agentdetect
