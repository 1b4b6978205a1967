#pragma once
// The overview that tarvik prints for help and for a missing or unknown subcommand,
// as the learner must see it, byte for byte.

#include <string>

namespace tarvik::testing {

inline const std::string kUsageText =
    R"(TARVIK CLI — flight simulator for AI-native software engineering

Usage:
  tarvik login [--api-url URL] [--no-browser] [--dev-email EMAIL] [--token TOKEN]
  tarvik start <mission> --stack <stack> [--level intermediate] [--skin enterprise] [--mode practice] [--dir DIR] [--devcontainer]
  tarvik brief [--dir DIR]
  tarvik ask "<question>" [--role ROLE] [--dir DIR]
  tarvik hint [--level 1|2|3] [--dir DIR]
  tarvik submit [--dir DIR] [--transcript PATH...] [--consent-transcripts] [--no-sim-log]
  tarvik debrief <submission_id> --answer "1=..." --answer "2=..." --answer "3=..."
  tarvik report <submission_id> [--json]
)";

}  // namespace tarvik::testing
