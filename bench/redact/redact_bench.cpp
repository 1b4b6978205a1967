// Redaction speed and peak memory, on generated coding-agent transcripts of 1, 10
// and 100 MB and on adversarial texts, each beside a reference that reads the same
// file and copies it once into a fresh buffer. Every measurement runs in a child
// process of its own, so that the peak memory it reports is its own.
//
//   redact_bench [--sizes 1,10,100] [--adversarial-sizes 1,10] [--reps 3] [--dir DIR] [--keep]
//
// --keep leaves the generated files in DIR, for profiling.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/files.h"
#include "redact/internal.h"
#include "redact/redact.h"

namespace {

namespace fs = std::filesystem;
using tarvik::redact::RedactText;

constexpr std::size_t kMegabyte = 1000 * 1000;

// ---------------------------------------------------------------- generation

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }
  std::string run(std::string_view alphabet, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out += alphabet[below(alphabet.size())];
    return out;
  }

 private:
  std::mt19937_64 random_;
};

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Transcript-like text: JSON lines of chat, tool output with code, diffs and logs,
// with about two planted secrets of the seven kinds and two near misses per 10 KB.
class TranscriptSource {
 public:
  TranscriptSource(std::uint64_t seed, bool invalidUtf8) : g_(seed), invalidUtf8_(invalidUtf8) {}

  std::string next() {
    std::string body = content();
    if (sinceSecret_ >= 5000) {
      body += " " + secret();
      sinceSecret_ = g_.below(1000);
    }
    if (sinceNearMiss_ >= 5000) {
      body += " " + g_.pick(nearMisses());
      sinceNearMiss_ = g_.below(1000);
    }
    if (invalidUtf8_ && sinceInvalid_ >= 3000) {
      body.insert(g_.below(body.size() + 1), g_.pick(invalidSequences()));
      sinceInvalid_ = 0;
    }
    std::string record = g_.chance(75) ? jsonLine(body) : body + "\n";
    sinceSecret_ += record.size();
    sinceNearMiss_ += record.size();
    sinceInvalid_ += record.size();
    return record;
  }

 private:
  static const std::vector<std::string>& invalidSequences() {
    static const std::vector<std::string> kSequences = {"\xff", "\xc3", "\xed\xa0\x80", "\xe2\x82",
                                                         "\xc0\xaf", "\xf8\x88\x80\x80\x80"};
    return kSequences;
  }

  static const std::vector<std::string>& nearMisses() {
    static const std::vector<std::string> kNearMisses = {
        "sk-short1",
        "AKIAABCDEFGHIJKLMNOPQ",
        "MY_SECRET=abcdefghijkl",
        "\"password\": \"not-a-match-at-all\"",
        "the Bearer token is in the header",
        "xoxc-1234567890",
        "ghp_tooShort",
        "secret=short",
        "AIzaTooShort",
        "task-list-item",
    };
    return kNearMisses;
  }

  std::string secret() {
    std::string value = g_.run(kAlnum, 12);
    if (invalidUtf8_ && g_.chance(30)) value.insert(g_.below(value.size()), "\xff");
    switch (g_.below(7)) {
      case 0:
        return "export ANTHROPIC_API_KEY=sk-ant-api03-" + g_.run(kAlnum + "_-", 40);
      case 1:
        return "token ghp_" + g_.run(kAlnum, 36) + " for the CI";
      case 2:
        return "const apiKey = \\\"AIza" + g_.run(kAlnum + "_-", 35) + "\\\";";
      case 3:
        return "aws_access_key_id AKIA" + g_.run(kUpper, 16);
      case 4:
        return "SLACK_TOKEN: xoxb-" + g_.run("0123456789", 12) + "-" + g_.run(kAlnum, 24);
      case 5:
        return "curl -H 'Authorization: Bearer " + g_.run(kAlnum + "._-", 40) + "' $URL";
      default:
        return "db password = '" + value + "'";
    }
  }

  std::string words(std::size_t count) {
    static const std::vector<std::string> kWords = {
        "the",    "function", "returns", "error",   "when",   "file",   "is",     "missing",
        "we",     "should",   "check",   "config",  "value",  "before", "calling", "server",
        "test",   "fails",    "because", "of",      "a",      "race",   "in",     "cache",
        "update", "handler",  "request", "timeout", "retry",  "fixed",  "Grüße",  "naïve",
        "café",   "日本語",   "проверка", "🎉",      "über",   "déjà",   "ok",     "let's",
    };
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) out += g_.chance(8) ? ", " : " ";
      out += g_.pick(kWords);
    }
    return out + ".";
  }

  std::string code() {
    static const std::vector<std::string> kSnippets = {
        "func (s *Server) Handle(w http.ResponseWriter, r *http.Request) {\n\tctx, cancel := "
        "context.WithTimeout(r.Context(), 5*time.Second)\n\tdefer cancel()\n\tif err := "
        "s.store.Load(ctx, key); err != nil {\n\t\thttp.Error(w, err.Error(), 500)\n\t}\n}",
        "def parse(line: str) -> dict:\n    key, _, value = line.partition('=')\n    return "
        "{key.strip(): value.strip()}\n",
        "for (std::size_t i = 0; i < items.size(); ++i) {\n  total += items[i].price * "
        "items[i].quantity;\n}\n",
        "const result = await fetch(`${baseUrl}/v1/items?id=${id}`, { method: 'POST', body "
        "});\nif (!result.ok) throw new Error(`status ${result.status}`);",
        "SELECT id, name, created_at FROM users WHERE email = $1 AND deleted_at IS NULL;",
    };
    return g_.pick(kSnippets);
  }

  std::string diff() {
    return "diff --git a/src/cache.go b/src/cache.go\nindex 3f2a1b0..9c8d7e6 100644\n--- "
           "a/src/cache.go\n+++ b/src/cache.go\n@@ -41,7 +41,9 @@ func (c *Cache) Get(key string) "
           "(Item, bool) {\n-\tc.mu.RLock()\n+\tc.mu.Lock()\n+\tdefer c.mu.Unlock()\n \titem, ok := "
           "c.items[key]\n-\tc.mu.RUnlock()\n \treturn item, ok\n }\n";
  }

  std::string log() {
    return "2025-03-0" + std::to_string(1 + g_.below(9)) + "T12:" + std::to_string(10 + g_.below(50)) +
           ":07.123Z INFO server: listening on :8080 (pid=" + std::to_string(1000 + g_.below(9000)) +
           ", workers=4) ratio=0.75 path=/var/lib/app/data\n";
  }

  std::string content() {
    switch (g_.below(6)) {
      case 0:
      case 1:
        return words(8 + g_.below(60));
      case 2:
        return code();
      case 3:
        return diff();
      case 4: {
        std::string lines;
        for (std::size_t i = 0; i < 3 + g_.below(8); ++i) lines += log();
        return lines;
      }
      default:
        return words(4 + g_.below(10)) + "\n\n" + code();
    }
  }

  std::string jsonLine(std::string_view body) {
    std::string escaped;
    for (const char c : body) {
      switch (c) {
        case '"':
          escaped += "\\\"";
          break;
        case '\\':
          escaped += "\\\\";
          break;
        case '\n':
          escaped += "\\n";
          break;
        case '\t':
          escaped += "\\t";
          break;
        default:
          escaped += c;
      }
    }
    const char* role = g_.chance(50) ? "user" : "assistant";
    return std::string("{\"type\":\"") + role + "\",\"message\":{\"role\":\"" + role +
           "\",\"content\":[{\"type\":\"text\",\"text\":\"" + escaped +
           "\"}]},\"timestamp\":\"2025-03-01T12:00:00.000Z\",\"uuid\":\"" + g_.run("0123456789abcdef", 32) +
           "\"}\n";
  }

  Generator g_;
  bool invalidUtf8_;
  std::size_t sinceSecret_ = 2500;
  std::size_t sinceNearMiss_ = 0;
  std::size_t sinceInvalid_ = 0;
};

// Adversarial texts: units chosen to make the matchers work hard, repeated.
std::function<std::string()> adversarialSource(const std::string& kind, std::uint64_t seed) {
  auto g = std::make_shared<Generator>(seed);
  if (kind == "dense-separators") {
    return [g] {
      static const std::vector<std::string> kUnits = {
          "t:", "d=", "n: ", "y =", "key:", "secret=abc;", "api_key: x,", "token=1 ", "password :",
          " = ", ":=", "\"id\":1,", "a:b:c:d:", "passwd=\n", "access_token =\t'ab'"};
      return g->pick(kUnits);
    };
  }
  if (kind == "keyword-runs") {
    return [g] {
      static const std::vector<std::string> kUnits = {
          "password ", "secret ", "api_key ", "passwd\n", "access_token\t", "PASSWORD", "Secret:",
          "apikey=", "pa\u017F\u017Fword ", "api_\u212Aey ", "accesstoken", "secretsecret "};
      return g->pick(kUnits);
    };
  }
  if (kind == "bearer-runs") {
    // White space after "r" is never a cut point, so the whole text is one piece.
    return [g] {
      static const std::vector<std::string> kUnits = {"Bearer ", "bearer\t", "BEARER\n",
                                                      "Bearer abcdefghijklmno ", "bearer bearer "};
      return g->pick(kUnits);
    };
  }
  // long-tokens: runs a matcher must scan to their end, with no cut point inside.
  return [g] {
    switch (g->below(5)) {
      case 0:
        return "sk-" + g->run(kAlnum + "_-", 50000) + " ";
      case 1:
        return "sk-" + std::string(50000, '-') + " ";
      case 2:
        return "AKIA" + g->run(kUpper, 20000) + ",";
      case 3:
        return g->run(kAlnum + "+/", 100000) + "\n";
      default:
        return "xoxb-" + g->run(kAlnum + "-", 30000) + ";";
    }
  };
}

void writeFile(const fs::path& path, std::size_t size, const std::function<std::string()>& next) {
  std::ofstream out(path, std::ios::binary);
  std::string buffer;
  std::size_t written = 0;
  while (written < size) {
    std::string piece = next();
    piece.resize(std::min(piece.size(), size - written));
    buffer += piece;
    written += piece.size();
    if (buffer.size() >= kMegabyte) {
      out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

// ---------------------------------------------------------------- measurement

long procStatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Processor time of this process, user and system (page faults are system time).
// On a shared machine it measures the work done, where wall time would measure
// the neighbours too.
double processSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

enum class Mode { ReadAndCopy, ReadAndRedact };

struct Measurement {
  double bestSeconds = 0;    // read plus the operation, best of the repetitions
  double bestOpSeconds = 0;  // the operation alone
  double peakGrowth = 0;     // peak resident memory during a repetition minus the start, bytes
  std::int64_t replaced = 0;
  bool ok = false;
};

Measurement measure(const fs::path& path, Mode mode, int reps) {
  Measurement m;
  m.bestSeconds = m.bestOpSeconds = 1e30;
  static_cast<void>(tarvik::base::ReadFile(path));  // bring the file into the page cache
  volatile char sink = 0;
  for (int rep = 0; rep < reps; ++rep) {
    resetPeakMemory();
    const long before = procStatusKilobytes("VmRSS:");
    const double t0 = processSeconds();
    double t1 = t0;
    if (mode == Mode::ReadAndCopy) {
      auto text = tarvik::base::ReadFile(path);
      if (!text) return m;
      t1 = processSeconds();
      std::string copy;
      copy.reserve(text->size());
      copy.append(*text);
      sink = sink + (copy.empty() ? 0 : copy[copy.size() / 2]);
    } else {
      // As submit reads a transcript: redacted while it is read, block by block.
      const auto result = tarvik::redact::RedactFile(path);
      if (!result) return m;
      m.replaced = result->summary.TotalReplaced;
      sink = sink + (result->redacted.empty() ? 0 : result->redacted[result->redacted.size() / 2]);
    }
    double t2 = processSeconds();
    const long peak = procStatusKilobytes("VmHWM:");
    m.peakGrowth = std::max(m.peakGrowth, 1024.0 * static_cast<double>(peak - before));
    m.bestSeconds = std::min(m.bestSeconds, t2 - t0);
    if (mode == Mode::ReadAndRedact) {
      // RedactText alone, on the text in memory, after the peak was taken.
      auto text = tarvik::base::ReadFile(path);
      if (!text) return m;
      t1 = processSeconds();
      const auto result = RedactText(*text);
      sink = sink + (result.redacted.empty() ? 0 : result.redacted[0]);
      t2 = processSeconds();
    }
    m.bestOpSeconds = std::min(m.bestOpSeconds, t2 - t1);
  }
  m.ok = true;
  return m;
}

// Runs measure in a fresh child process and hands its result back through a pipe.
Measurement measureInChild(const fs::path& path, Mode mode, int reps) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const Measurement m = measure(path, mode, reps);
    const ssize_t n = ::write(fds[1], &m, sizeof m);
    ::_exit(n == static_cast<ssize_t>(sizeof m) ? 0 : 1);
  }
  ::close(fds[1]);
  Measurement m;
  const ssize_t n = ::read(fds[0], &m, sizeof m);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (n != static_cast<ssize_t>(sizeof m)) return {};
  return m;
}

struct Row {
  std::string name;
  std::size_t bytes = 0;
  Measurement copy;
  Measurement redact;
  std::string sameAsReference = "-";
};

std::string fixed(double value, int decimals) {
  std::ostringstream out;
  out.setf(std::ios::fixed);
  out.precision(decimals);
  out << value;
  return out.str();
}

void printHeader() {
  std::printf("%-28s %7s | %9s %8s %6s | %9s %8s %6s | %6s | %8s | %8s %6s\n", "case", "MB",
              "copy ms", "MB/s", "peak", "redact ms", "MB/s", "peak", "ratio", "alone", "replaced",
              "=ref");
  std::printf("%-28s %7s | %9s %8s %6s | %9s %8s %6s | %6s | %8s | %8s %6s\n", "", "",
              "read+copy", "", "xin", "read+red.", "", "xin", "", "MB/s", "", "");
}

void printRow(const Row& row) {
  const double mb = static_cast<double>(row.bytes) / kMegabyte;
  const double in = static_cast<double>(row.bytes);
  std::printf("%-28s %7s | %9s %8s %6s | %9s %8s %6s | %6s | %8s | %8lld %6s\n", row.name.c_str(),
              fixed(mb, 1).c_str(), fixed(row.copy.bestSeconds * 1e3, 1).c_str(),
              fixed(mb / row.copy.bestSeconds, 0).c_str(), fixed(row.copy.peakGrowth / in, 2).c_str(),
              fixed(row.redact.bestSeconds * 1e3, 1).c_str(),
              fixed(mb / row.redact.bestSeconds, 0).c_str(),
              fixed(row.redact.peakGrowth / in, 2).c_str(),
              fixed(row.redact.bestSeconds / row.copy.bestSeconds, 2).c_str(),
              fixed(mb / row.redact.bestOpSeconds, 0).c_str(),
              static_cast<long long>(row.redact.replaced), row.sameAsReference.c_str());
  std::fflush(stdout);
}

std::vector<std::size_t> parseSizes(const std::string& list) {
  std::vector<std::size_t> sizes;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) sizes.push_back(std::stoul(item));
  return sizes;
}

bool keepFiles = false;

Row runCase(const fs::path& dir, const std::string& name, std::size_t megabytes,
            const std::function<std::string()>& source, int reps) {
  const fs::path path = dir / (name + "-" + std::to_string(megabytes) + "MB.txt");
  writeFile(path, megabytes * kMegabyte, source);
  Row row;
  row.name = name;
  row.bytes = megabytes * kMegabyte;
  row.copy = measureInChild(path, Mode::ReadAndCopy, reps);
  row.redact = measureInChild(path, Mode::ReadAndRedact, reps);
  if (megabytes <= 1) {
    auto text = tarvik::base::ReadFile(path);
    if (text) {
      const bool same = RedactText(*text).redacted ==
                        tarvik::redact::RedactTextReference(*text).redacted;
      row.sameAsReference = same ? "yes" : "NO";
    }
  }
  if (!keepFiles) fs::remove(path);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1, 10, 100};
  std::vector<std::size_t> adversarialSizes = {1, 10};
  int reps = 3;
  fs::path dir = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--sizes" && hasValue) {
      sizes = parseSizes(argv[++i]);
    } else if (arg == "--adversarial-sizes" && hasValue) {
      adversarialSizes = parseSizes(argv[++i]);
    } else if (arg == "--reps" && hasValue) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && hasValue) {
      dir = argv[++i];
    } else if (arg == "--keep") {
      keepFiles = true;
    } else {
      std::cerr << "usage: redact_bench [--sizes 1,10,100] [--adversarial-sizes 1,10] [--reps 3] "
                   "[--dir DIR] [--keep]\n";
      return 2;
    }
  }

  std::printf("best of %d; processor time (user + system); ms and MB/s include reading the file; "
              "peak = growth of resident memory "
              "during one run, in multiples of the input; read+redact = RedactFile, as submit reads "
              "a transcript; ratio = read+redact / read+copy; alone = RedactText on the text in "
              "memory\n\n",
              reps);
  printHeader();
  for (const std::size_t mb : sizes) {
    printRow(runCase(dir, "transcript", mb, [s = std::make_shared<TranscriptSource>(1, false)] { return s->next(); }, reps));
    printRow(runCase(dir, "transcript-invalid-utf8", mb,
                     [s = std::make_shared<TranscriptSource>(2, true)] { return s->next(); }, reps));
  }
  std::printf("\n");
  for (const std::string kind : {"dense-separators", "keyword-runs", "bearer-runs", "long-tokens"}) {
    std::vector<Row> rows;
    for (const std::size_t mb : adversarialSizes) {
      rows.push_back(runCase(dir, kind, mb, adversarialSource(kind, 3), reps));
      printRow(rows.back());
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const double sizeRatio = static_cast<double>(rows[i].bytes) / static_cast<double>(rows[i - 1].bytes);
      const double timeRatio = rows[i].redact.bestOpSeconds / rows[i - 1].redact.bestOpSeconds;
      std::printf("%-28s %sx input -> %sx RedactText time\n", "", fixed(sizeRatio, 0).c_str(),
                  fixed(timeRatio, 1).c_str());
    }
  }
  return 0;
}
