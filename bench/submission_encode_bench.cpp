// Encoding a large submission: how fast, and how much memory beyond the output.
//
// The body of a submission holds a `git diff --binary` and the redacted agent
// transcripts, each easily tens of megabytes. The reference does the least any
// encoder must do: copy the same payload once into a fresh buffer. The encoder
// should stay within 1.5 times the reference's time and build the body in one
// buffer reserved once (at most 1.3 times the output).

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "api/records.h"

namespace {

// ---- a counting allocator for this program ----

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* countedAlloc(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = liveBytes.fetch_add(size) + size;
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return block + kHeader;
}

void countedFree(void* p) {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  liveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace {

using tarvik::api::CreateSubmissionRequest;
using tarvik::api::TranscriptUpload;

constexpr std::size_t kMiB = 1 << 20;

class Lcg {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t Below(std::size_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

// A patch the way git writes one: headers, hunks of tab-indented code with
// quotes and markup, now and then a comment in other scripts, rarely a line in a
// legacy 8-bit encoding (not UTF-8), and every 25th file a binary hunk in git's
// base85, whose alphabet includes <, > and &.
std::string makePatch(std::size_t size) {
  static const char* const kCode[] = {
      "\tif err := run(ctx, \"build\"); err != nil {\n",
      "\t\treturn fmt.Errorf(\"step %q: %w\", name, err)\n",
      "\tfor i := 0; i < len(items) && ok; i++ {\n",
      "\t\tresult = append(result, transform(items[i]))\n",
      "\t}\n",
      "\treturn result, nil\n",
      "func (s *Server) handleRequest(w http.ResponseWriter, r *http.Request) {\n",
      "\tctx, cancel := context.WithTimeout(r.Context(), 5*time.Second)\n",
      "\tdefer cancel()\n",
      "\tx := map[string]int{\"a\": 1, \"b\": 2}\n",
  };
  static const char kMarkup[] = "\t<div class=\"card\">Total &amp; tax: {{ .Total }}</div>\n";
  static const char kUnicode[] = "\t// Grüße an das Team — naïve café résumé 日本語 🚀\n";
  static const char kLatin1[] = "\tlegacy latin-1 text: caf\xe9 na\xefve\n";
  static const char kBase85[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
  Lcg rng;
  std::string out;
  out.reserve(size + 4096);
  for (int file = 0; out.size() < size; ++file) {
    const std::string name = "src/module" + std::to_string(file) + "/handler.go";
    out += "diff --git a/" + name + " b/" + name + "\nindex 3f2a1b4..9c8d7e6 100644\n--- a/" +
           name + "\n+++ b/" + name + "\n";
    if (file % 25 == 24) {
      out += "GIT binary patch\nliteral 8192\n";
      for (int line = 0; line < 120; ++line) {
        out += 'z';
        for (int i = 0; i < 52; ++i) out += kBase85[rng.Below(sizeof kBase85 - 1)];
        out += '\n';
      }
      out += "\nliteral 0\nHcmV?d00001\n\n";
      continue;
    }
    out += "@@ -10,7 +10,9 @@ func handle(w http.ResponseWriter, r *http.Request) {\n";
    for (int line = 0; line < 40; ++line) {
      out += " +-"[rng.Below(3)];
      const std::size_t pick = rng.Below(256);
      if (pick == 0) {
        out += kLatin1;
      } else if (pick < 9) {
        out += kUnicode;
      } else if (pick < 25) {
        out += kMarkup;
      } else {
        out += kCode[rng.Below(std::size(kCode))];
      }
    }
  }
  return out;
}

// Transcripts are JSON lines: JSON inside JSON, so quotes and backslashes abound.
std::string makeTranscript(std::size_t size, std::uint32_t seed) {
  static const char* const kText[] = {
      R"(I'll run the tests first.\n```\ngo test ./... -run TestHandler\n```)",
      R"(The failure is in \"handler.go\": the check `if n < 0 && !ok` never fires.)",
      R"(Let me look at how the retry loop handles a cancelled context before changing it.)",
      R"(Résumé: the cache key ignores the tenant — fixed in 3 places ✅)",
  };
  Lcg rng;
  for (std::uint32_t i = 0; i < seed; ++i) rng.Next();
  std::string out;
  out.reserve(size + 1024);
  for (int turn = 0; out.size() < size; ++turn) {
    out += R"({"type":")";
    out += turn % 2 == 0 ? "user" : "assistant";
    out += R"(","timestamp":"2024-05-01T12:00:00Z","message":{"role":"assistant","content":[{"type":"text","text":")";
    for (int part = 0; part < 4; ++part) {
      const std::size_t pick = rng.Below(16);
      out += kText[pick == 0 ? 3 : pick % 3];
    }
    out += "\"}]}}\n";
  }
  return out;
}

// CPU time of this thread, page faults included: on a shared machine wall time
// mostly measures the neighbours.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Run {
  double seconds = 0;
  std::size_t peakExtra = 0;  // bytes allocated at the peak beyond what was live before
  std::size_t outputSize = 0;
  std::size_t capacity = 0;
};

template <class Build>
Run bestOf(int rounds, Build build) {
  Run best;
  best.seconds = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const std::size_t before = liveBytes.load();
    peakBytes.store(before);
    const double start = cpuSeconds();
    std::string out = build();
    const double took = cpuSeconds() - start;
    if (took < best.seconds) {
      best = {took, peakBytes.load() - before, out.size(), out.capacity()};
    }
  }
  return best;
}

}  // namespace

int main() {
  CreateSubmissionRequest request;
  request.SessionID = "sess_01HXBENCH";
  request.HeadCommit = "9c8d7e6f00112233445566778899aabbccddeeff";
  request.Patch = makePatch(50 * kMiB);
  request.SolutionMD = "# Solution\n\nFixed the cache key.\n";
  request.CLIVersion = "0.3.1";
  request.Transcripts.emplace();
  for (std::uint32_t i = 0; i < 5; ++i) {
    request.Transcripts->push_back(
        TranscriptUpload{"claude-code", "jsonl", true, true, makeTranscript(10 * kMiB, i)});
  }
  std::size_t payload = request.Patch.size() + request.SolutionMD->size();
  for (const TranscriptUpload& t : *request.Transcripts) payload += t.Content.size();

  const Run reference = bestOf(7, [&] {
    std::string out;
    out.reserve(payload);
    out += request.Patch;
    out += *request.SolutionMD;
    for (const TranscriptUpload& t : *request.Transcripts) out += t.Content;
    return out;
  });
  const Run encode = bestOf(7, [&] {
    std::string out;
    tarvik::api::JsonWriter writer(out);
    toJson(writer, request);
    return out;
  });

  const double mb = static_cast<double>(payload) / 1e6;
  auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / kMiB; };
  std::printf("payload: %.1f MiB (patch %.1f MiB, transcripts %.1f MiB)\n", mib(payload),
              mib(request.Patch.size()), mib(payload - request.Patch.size()));
  std::printf("reference copy: %7.1f ms  %7.0f MB/s  peak +%.1f MiB\n", reference.seconds * 1e3,
              mb / reference.seconds, mib(reference.peakExtra));
  std::printf("encode:         %7.1f ms  %7.0f MB/s  peak +%.1f MiB  output %.1f MiB  buffer %.2fx output\n",
              encode.seconds * 1e3, mb / encode.seconds, mib(encode.peakExtra),
              mib(encode.outputSize),
              static_cast<double>(encode.capacity) / static_cast<double>(encode.outputSize));
  std::printf("time vs reference: %.2fx (goal <= 1.50x); peak vs output: %.2fx (goal <= 1.30x)\n",
              encode.seconds / reference.seconds,
              static_cast<double>(encode.peakExtra) / static_cast<double>(encode.outputSize));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("max resident set: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
