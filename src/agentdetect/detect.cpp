/*
 * Sorts the caller into "human" or "agent" by collecting evidence in a fixed order: an agent
 * variable set to a meaningful value, then either standard stream not being a terminal. Any single
 * signal makes the caller an agent.
 */
#include "agentdetect/detect.h"

#include "textfmt/text.h"

namespace tarvik::agentdetect {
namespace {

bool countsAsSet(std::string_view value) {
  const std::string_view trimmed = textfmt::TrimSpace(value);
  // After trimming, " 0 " becomes "0" and " FALSE " becomes "FALSE", so neither counts as set;
  // "no" or "off" would count.
  return !trimmed.empty() && trimmed != "0" && !textfmt::EqualFold(trimmed, "false");
}

bool anyAgentVariableSet(const base::Env& env) {
  for (const std::string_view name : agentEnvVars) {
    const auto it = env.find(std::string(name));
    if (it != env.end() && countsAsSet(it->second)) return true;
  }
  return false;
}

}  // namespace

Caller Detect(const base::Env& env, bool stdinIsTTY, bool stdoutIsTTY) {
  Caller caller;
  if (anyAgentVariableSet(env)) caller.signals.emplace_back(kAgentEnvVarSignal);
  if (!stdinIsTTY || !stdoutIsTTY) caller.signals.emplace_back(kNoTtySignal);
  caller.kind = caller.signals.empty() ? "human" : "agent";
  return caller;
}

}  // namespace tarvik::agentdetect
