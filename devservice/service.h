#pragma once
// The stand-in training service behind its HTTP routes: dev and device login,
// sessions from the sample missions with real git bundles, questions to personas,
// hints, submissions with their debrief and a report graded from what was
// submitted. It knows nothing of HTTP transport; server.h maps routes onto it.
// Every method is safe to call from several threads at once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "devservice/bundle.h"
#include "devservice/mission.h"
#include "devservice/state.h"

namespace tarvik::devservice {

struct ServiceConfig {
  std::filesystem::path dataDir;
  std::filesystem::path missionsDir;
  /// Device logins are approved on the poll after this many pending ones;
  /// absent: only the approval page approves them.
  std::optional<std::int64_t> autoApproveAfter;
};

/// What a route receives of a request.
struct Request {
  std::string body;
  std::string authorization;  // the "Authorization" header, possibly empty
  std::string origin;         // "http://host:port" the client reached us at
};

/// What a route answers.
struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class Service {
 public:
  /// Loads the missions and the saved state. Fails when the missions folder holds
  /// no mission or a broken one, or when the saved state is damaged.
  static base::Result<std::unique_ptr<Service>> Open(ServiceConfig config);

  Reply DevLogin(const Request& request);
  Reply StartCliLogin(const Request& request);
  Reply PollCliLogin(const Request& request, const std::string& deviceCode);
  /// The HTML approval page for a user code, and the approval it posts.
  Reply ApprovalPage(const std::string& userCode);
  Reply Approve(const std::string& userCode);

  Reply StartSession(const Request& request);
  Reply GetSession(const Request& request, const std::string& sessionId);
  Reply DownloadBundle(const Request& request, const std::string& sessionId);
  Reply Ask(const Request& request, const std::string& sessionId);
  Reply Hint(const Request& request, const std::string& sessionId);

  Reply CreateSubmission(const Request& request);
  Reply SubmitDebrief(const Request& request, const std::string& submissionId);
  Reply GetReport(const Request& request, const std::string& submissionId);

  /// Appends one line to requests.jsonl in the data directory, so that tests can
  /// check what a client sent. Header names are written in lower case.
  void RecordRequest(const std::string& method, const std::string& target,
                     const std::multimap<std::string, std::string>& headers,
                     const std::string& body);

 private:
  Service(ServiceConfig config, std::map<std::string, Mission> missions, State state,
          std::map<std::string, Submission> submissions);

  // The callers hold mu_.
  const User* authenticate(const Request& request) const;
  std::string newId(std::string_view prefix);
  std::string issueToken(const std::string& userId);
  const User& userFor(const std::string& email, const std::string& name);
  base::Result<MissionBundle> bundleFor(const Mission& mission);
  Session* ownedSession(const std::string& id, const User& user);
  Reply saveThen(Reply reply);

  const ServiceConfig config_;
  const std::map<std::string, Mission> missions_;
  std::mutex mu_;
  State state_;
  std::map<std::string, Submission> submissions_;
  std::map<std::string, MissionBundle> bundles_;  // by mission id, built on first use
  std::mt19937_64 random_;
};

}  // namespace tarvik::devservice
