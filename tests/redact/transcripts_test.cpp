#include "redact/transcripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "support/temp_dir.h"

namespace tarvik::redact {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

struct InferCase {
  const char* value;
  const char* agent;
  const char* format;
  const char* path;
};

void expectInferred(const std::vector<InferCase>& cases, PathStyle style) {
  for (const InferCase& c : cases) {
    SCOPED_TRACE(c.value);
    const InferredTranscript got = InferAgentAndFormat(c.value, style);
    EXPECT_EQ(got.agent, c.agent);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.path, c.path);
  }
}

TEST(InferAgentAndFormat, ClassifiesPathsByTheirLowerCasedName) {
  const std::vector<InferCase> cases = {
      {"/m/.tarvik/transcripts/a-codex.log", "codex", "codex-jsonl",
       "/m/.tarvik/transcripts/a-codex.log"},
      {"b-claude.jsonl", "claude-code", "claude-code-jsonl", "b-claude.jsonl"},
      {"chat-with-Claude.txt", "claude-code", "claude-code-text", "chat-with-Claude.txt"},
      {"CLAUDE.JSONL", "claude-code", "claude-code-jsonl", "CLAUDE.JSONL"},
      {"Session.JSONL", "claude-code", "claude-code-jsonl", "Session.JSONL"},
      {"notes.md", "claude-code", "agent-transcript", "notes.md"},
      {"run.jsonl.bak", "claude-code", "agent-transcript", "run.jsonl.bak"},
      {"codex-vs-claude.md", "claude-code", "claude-code-text", "codex-vs-claude.md"},
      {"codex.md", "codex", "codex-jsonl", "codex.md"},
      {"my-gemini.txt", "gemini-cli", "gemini-jsonl", "my-gemini.txt"},
      {"Copilot-chat.jsonl", "copilot", "copilot-jsonl", "Copilot-chat.jsonl"},
      {"cursor.jsonl", "cursor", "cursor-markdown", "cursor.jsonl"},
      {"aider.chat.history.md", "aider", "aider-markdown", "aider.chat.history.md"},
      {"codex-runs/notes.md", "claude-code", "agent-transcript", "codex-runs/notes.md"},
      {"logs/claude.jsonl/", "claude-code", "claude-code-text", "logs/claude.jsonl/"},
      {"GEMIN\u0130.txt", "gemini-cli", "gemini-jsonl", "GEMIN\u0130.txt"},
      {"", "claude-code", "agent-transcript", ""},
  };
  expectInferred(cases, PathStyle::Posix);
  expectInferred(cases, PathStyle::Windows);
}

TEST(InferAgentAndFormat, TakesTheExplicitFormOnlyForAValidAgent) {
  const std::vector<InferCase> cases = {
      {"codex:codex-jsonl:logs/run.jsonl", "codex", "codex-jsonl", "logs/run.jsonl"},
      {"other:plain:notes.txt", "other", "plain", "notes.txt"},
      {"codex::notes.txt", "codex", "", "notes.txt"},
      {"codex:codex-jsonl:", "codex", "codex-jsonl", ""},
      {"aider:md:C:\\logs\\a:b.md", "aider", "md", "C:\\logs\\a:b.md"},
      {"Codex:x:y", "codex", "codex-jsonl", "Codex:x:y"},
      {"codex:codex-jsonl", "codex", "codex-jsonl", "codex:codex-jsonl"},
      {"C:\\Users\\me\\claude.jsonl", "claude-code", "claude-code-jsonl",
       "C:\\Users\\me\\claude.jsonl"},
  };
  expectInferred(cases, PathStyle::Posix);
  expectInferred(cases, PathStyle::Windows);
}

TEST(InferAgentAndFormat, FollowsThePlatformsPathSeparators) {
  expectInferred(
      {
          {"logs\\claude\\notes.md", "claude-code", "claude-code-text", "logs\\claude\\notes.md"},
          {"claude.jsonl\\x", "claude-code", "claude-code-text", "claude.jsonl\\x"},
          {"c:\\x:claude.jsonl", "claude-code", "claude-code-jsonl", "c:\\x:claude.jsonl"},
      },
      PathStyle::Posix);
  expectInferred(
      {
          {"logs\\claude\\notes.md", "claude-code", "agent-transcript", "logs\\claude\\notes.md"},
          {"claude.jsonl\\x", "claude-code", "agent-transcript", "claude.jsonl\\x"},
          {"c:\\x:claude.jsonl", "claude-code", "claude-code-jsonl", "c:\\x:claude.jsonl"},
          {"D:codex.txt", "codex", "codex-jsonl", "D:codex.txt"},
      },
      PathStyle::Windows);
}

TEST(IsValidCodingAgent, AcceptsTheSevenNamesExactly) {
  for (const char* name : {"claude-code", "codex", "gemini-cli", "copilot", "cursor", "aider", "other"}) {
    EXPECT_TRUE(isValidCodingAgent(name)) << name;
  }
  for (const char* name : {"Codex", "claude", "gemini", "", "other ", "CURSOR"}) {
    EXPECT_FALSE(isValidCodingAgent(name)) << name;
  }
}

class DiscoverTranscriptsTest : public ::testing::Test {
 protected:
  fs::path mission() const { return dir_.path(); }
  fs::path dropFolder() const { return dir_.path() / ".tarvik" / "transcripts"; }

  void write(const fs::path& path, std::string_view content) const {
    ASSERT_TRUE(base::CreateDirectories(path.parent_path(), fs::perms(0755)).ok());
    ASSERT_TRUE(base::WriteFile(path, content, fs::perms(0644)).ok());
  }

 private:
  testing::ScopedTempDir dir_;
};

TEST_F(DiscoverTranscriptsTest, NoFolderAndNoValuesGiveAnEmptyList) {
  auto got = DiscoverTranscripts(mission(), {});
  ASSERT_TRUE(got.ok()) << got.error().Message();
  EXPECT_TRUE(got->empty());
}

TEST_F(DiscoverTranscriptsTest, ReadsTheDropFolderInNameOrderSkippingHiddenAndFolders) {
  write(dropFolder() / "b-claude.jsonl", "{\"text\":\"use sk-abcdefghijklmnop\"}\n");
  write(dropFolder() / ".DS_Store", "x");
  write(dropFolder() / "a-codex.log", "line one\nline two\n");
  write(dropFolder() / "old" / "c-claude.jsonl", "never read");

  auto got = DiscoverTranscripts(mission(), {});
  ASSERT_TRUE(got.ok()) << got.error().Message();
  ASSERT_EQ(got->size(), 2u);
  const TranscriptCandidate& codex = (*got)[0];
  EXPECT_EQ(codex.Agent, "codex");
  EXPECT_EQ(codex.Format, "codex-jsonl");
  EXPECT_EQ(codex.Path, (dropFolder() / "a-codex.log").string());
  EXPECT_EQ(codex.Redacted, "line one\nline two\n");
  EXPECT_EQ(codex.Summary.LineCount, 2);
  const TranscriptCandidate& claude = (*got)[1];
  EXPECT_EQ(claude.Agent, "claude-code");
  EXPECT_EQ(claude.Format, "claude-code-jsonl");
  EXPECT_EQ(claude.Redacted, "{\"text\":\"use [REDACTED_API_KEY]\"}\n");
  EXPECT_EQ(claude.Summary.TotalReplaced, 1);
}

TEST_F(DiscoverTranscriptsTest, ResolvesExplicitValuesAgainstTheMissionAndReadsEachFileOnce) {
  write(dropFolder() / "session.jsonl", "dropped");
  write(mission() / "logs" / "run.jsonl", "run");
  write(mission() / "notes.txt", "");

  auto got = DiscoverTranscripts(
      mission(), {
                     "codex:codex-jsonl:logs/run.jsonl",
                     "other:plain:./logs/../notes.txt",
                     "codex::notes.txt",
                     (mission() / "logs" / "run.jsonl").string(),
                     "cursor:md:" + (dropFolder() / "session.jsonl").string(),
                 });
  ASSERT_TRUE(got.ok()) << got.error().Message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].Path, (dropFolder() / "session.jsonl").string());
  EXPECT_EQ((*got)[0].Agent, "claude-code");  // the drop folder's classification wins
  EXPECT_EQ((*got)[0].Format, "claude-code-jsonl");
  EXPECT_EQ((*got)[1].Path, (mission() / "logs" / "run.jsonl").string());
  EXPECT_EQ((*got)[1].Agent, "codex");
  EXPECT_EQ((*got)[2].Path, (mission() / "notes.txt").string());
  EXPECT_EQ((*got)[2].Agent, "other");
  EXPECT_EQ((*got)[2].Format, "plain");
  EXPECT_EQ((*got)[2].Redacted, "");
  EXPECT_EQ((*got)[2].Summary.LineCount, 0);
  EXPECT_EQ((*got)[2].Summary.RedactedBytes, 0);
}

TEST_F(DiscoverTranscriptsTest, LargeFilesAreRedactedAcrossTheBlocksTheyAreReadIn) {
  // Secrets on both sides of every 64 KiB read boundary and one straddling each.
  std::string content;
  std::string want;
  while (content.size() < 300 * 1024) {
    const std::size_t boundary = (content.size() / 65536 + 1) * 65536;
    const std::string filler(boundary - content.size() - 9, 'x');
    content += filler + " password=abcdefghijklmnop sk-abcdefghijklmnopqrst\n";
    want += filler + " password=[REDACTED_SECRET] [REDACTED_API_KEY]\n";
  }
  write(mission() / "big.log", content);

  auto got = DiscoverTranscripts(mission(), {"big.log"});
  ASSERT_TRUE(got.ok()) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Redacted, want);
  EXPECT_EQ((*got)[0].Summary.OriginalBytes, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ((*got)[0].Summary.TotalReplaced, 10);
}

TEST_F(DiscoverTranscriptsTest, FailsWholeOnAFileThatCannotBeRead) {
  write(dropFolder() / "a.jsonl", "fine");
  struct Case {
    std::string value;
    fs::path path;
  };
  const Case cases[] = {
      {"Codex:x:y", mission() / "Codex:x:y"},
      {"codex:codex-jsonl:", mission()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto got = DiscoverTranscripts(mission(), {c.value});
    ASSERT_FALSE(got.ok());
    EXPECT_THAT(got.error().Message(), StartsWith("read transcript " + c.path.string() + ": "));
  }
  auto missing = DiscoverTranscripts(mission(), {"Codex:x:y"});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(std::errc::no_such_file_or_directory));
}

TEST_F(DiscoverTranscriptsTest, KeepsALinkToAFolderWhichThenFailsToRead) {
  fs::create_directories(mission() / "elsewhere");
  fs::create_directories(dropFolder());
  fs::create_directory_symlink(mission() / "elsewhere", dropFolder() / "linked");
  auto got = DiscoverTranscripts(mission(), {});
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().Message(),
              StartsWith("read transcript " + (dropFolder() / "linked").string() + ": "));
}

TEST_F(DiscoverTranscriptsTest, IgnoresADropFolderThatIsAFile) {
  write(mission() / ".tarvik" / "transcripts", "not a folder");
  write(mission() / "t.md", "x");
  auto got = DiscoverTranscripts(mission(), {"t.md"});
  ASSERT_TRUE(got.ok()) << got.error().Message();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].Path, (mission() / "t.md").string());
}

TEST(TranscriptCandidate, WritesJsonInFieldOrder) {
  TranscriptCandidate candidate{"codex", "codex-jsonl", "/m/t.jsonl", "a<b", {}};
  candidate.Summary.OriginalBytes = 3;
  candidate.Summary.RedactedBytes = 3;
  candidate.Summary.LineCount = 1;
  candidate.Summary.PreviewText = "a<b";
  std::string out;
  textfmt::JsonWriter w(out);
  toJson(w, candidate);
  EXPECT_EQ(out,
            R"({"agent":"codex","format":"codex-jsonl","path":"/m/t.jsonl","redacted":"a\u003cb",)"
            R"("summary":{"original_bytes":3,"redacted_bytes":3,"line_count":1,"total_replaced":0,)"
            R"("counts_by_rule":{},"preview_text":"a\u003cb"}})");
}

}  // namespace
}  // namespace tarvik::redact
