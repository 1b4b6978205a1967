/*
 * Tests DownloadBundle's status and checksum rules through a fixture whose handler answers every
 * /b/ path from the mutable answer_ field, so each case sets answer_ before calling. The optional
 * x-content-sha256 header is trimmed and compared without regard to case. The caller's expected
 * checksum is compared without regard to case but is not trimmed, and the header is checked first.
 * The tests also cover how relative URLs are resolved, when the token is sent, and URLs that fail
 * before any request is made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client.h"
#include "local_server.h"

namespace tarvik::api {
namespace {

using ::testing::StartsWith;

constexpr char kBundle[] = "PACK-bytes";
// The digest the client must report for kBundle, as lowercase hex; kEmptySha is the one it must
// report for an empty body.
constexpr char kBundleSha[] = "8d48580a3f3a5c9110100db12d04efdadc17ae7a0e5db6162ead0b7e4f5648aa";
constexpr char kEmptySha[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The defaults give a 200 with the bundle bytes and no checksum header.
struct Answer {
  int status = 200;
  std::string body = kBundle;
  std::optional<std::string> shaHeader;
};

class DownloadBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this and reads answer_ on each request, so changing answer_ between
    // calls changes the reply.
    server_.On("/b/.*", [this](const httplib::Request&, httplib::Response& res) {
      res.status = answer_.status;
      if (answer_.shaHeader) res.set_header("x-content-sha256", *answer_.shaHeader);
      res.set_content(answer_.body, "application/octet-stream");
    });
    server_.Start();
  }

  LocalServer server_;
  Answer answer_;
};

TEST_F(DownloadBundleTest, ReturnsBytesAndDigestWhenChecksAgree) {
  struct Case {
    const char* name;
    Answer answer;
    std::string expected;
  };
  // A blank header means no check. A header in capitals with surrounding blanks still matches, and
  // so does an expected checksum in capitals; the reported digest is lowercase in every case.
  const Case cases[] = {
      {"no header, no expected checksum", {200, kBundle, std::nullopt}, ""},
      {"header in capitals with blanks", {200, kBundle, "  8D48580A3F3A5C9110100DB12D04EFDADC17AE7A0E5DB6162EAD0B7E4F5648AA "}, ""},
      {"blank header is no check", {200, kBundle, "   "}, kBundleSha},
      {"expected checksum in capitals",
       {200, kBundle, kBundleSha},
       "8D48580A3F3A5C9110100DB12D04EFDADC17AE7A0E5DB6162EAD0B7E4F5648AA"},
  };
  Client client = NewClient(server_.Url(), "", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer_ = c.answer;
    auto bundle = client.DownloadBundle("/b/x", c.expected);
    ASSERT_TRUE(bundle.ok()) << bundle.error().Message();
    EXPECT_EQ(bundle->bytes, kBundle);
    EXPECT_EQ(bundle->sha256, kBundleSha);
  }
}

TEST_F(DownloadBundleTest, EmptyBodyHashesAsEmptyInput) {
  answer_ = {200, "", std::nullopt};
  Client client = NewClient(server_.Url(), "", nullptr);
  auto bundle = client.DownloadBundle("/b/x", "");
  ASSERT_TRUE(bundle.ok());
  EXPECT_EQ(bundle->bytes, "");
  EXPECT_EQ(bundle->sha256, kEmptySha);
}

TEST_F(DownloadBundleTest, FailuresHaveTheirOwnTexts) {
  const std::string wrong(64, 'a');
  struct Case {
    const char* name;
    Answer answer;
    std::string expected;
    std::string want;
  };
  // Only a 200 succeeds, even when a 206 carries the full body. Failures show the status and the
  // trimmed body. A header mismatch prints the trimmed header value and is reported even when the
  // session checksum would also fail, and the expected checksum is compared with its trailing
  // blank still attached.
  const Case cases[] = {
      {"only 200 counts", {206, kBundle, std::nullopt}, "", "bundle download failed (206): PACK-bytes"},
      {"no content", {204, "", std::nullopt}, "", "bundle download failed (204): "},
      {"forbidden, body trimmed", {403, "Forbidden\n", std::nullopt}, "",
       "bundle download failed (403): Forbidden"},
      {"header mismatch", {200, kBundle, " " + wrong + " "}, "",
       "bundle SHA-256 mismatch vs header: got " + std::string(kBundleSha) + ", header " + wrong},
      {"header checked before session", {200, kBundle, wrong}, wrong,
       "bundle SHA-256 mismatch vs header: got " + std::string(kBundleSha) + ", header " + wrong},
      {"session mismatch", {200, kBundle, kBundleSha}, wrong,
       "bundle SHA-256 mismatch vs session metadata: got " + std::string(kBundleSha) +
           ", expected " + wrong},
      {"expected checksum is not trimmed", {200, kBundle, std::nullopt},
       std::string(kBundleSha) + " ",
       "bundle SHA-256 mismatch vs session metadata: got " + std::string(kBundleSha) +
           ", expected " + std::string(kBundleSha) + " "},
  };
  Client client = NewClient(server_.Url(), "", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer_ = c.answer;
    auto bundle = client.DownloadBundle("/b/x", c.expected);
    ASSERT_FALSE(bundle.ok());
    EXPECT_EQ(bundle.error().Message(), c.want);
  }
}

TEST_F(DownloadBundleTest, ResolvesRelativeUrlsAgainstTheBaseUrl) {
  // A relative URL is joined to the base without doubling the slash; both URLs name the base host,
  // so both requests carry the token, and a GET sends no Content-Type.
  Client client = NewClient(server_.Url() + "/", "tok", nullptr);
  ASSERT_TRUE(client.DownloadBundle("/b/rel", "").ok());
  ASSERT_TRUE(client.DownloadBundle(server_.Url() + "/b/abs", "").ok());

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/b/rel");
  EXPECT_EQ(requests[0].headers.at("Authorization"), "Bearer tok");
  EXPECT_EQ(requests[0].headers.count("Content-Type"), 0u);
  EXPECT_EQ(requests[1].target, "/b/abs");
  EXPECT_EQ(requests[1].headers.at("Authorization"), "Bearer tok");
}

TEST_F(DownloadBundleTest, WithholdsTheTokenFromOtherHosts) {
  Client client = NewClient(server_.Url("localhost"), "tok", nullptr);
  ASSERT_TRUE(client.DownloadBundle(server_.Url("127.0.0.1") + "/b/elsewhere", "").ok());
  EXPECT_EQ(server_.Requests().back().headers.count("Authorization"), 0u);
}

TEST_F(DownloadBundleTest, UnsendableUrls) {
  Client client = NewClient(server_.Url(), "", nullptr);

  auto empty = client.DownloadBundle("", "");
  ASSERT_FALSE(empty.ok());
  EXPECT_THAT(empty.error().Message(), StartsWith("download bundle: "));

  // A newline is rejected while the URL is being parsed, and this message has no "download bundle:
  // " prefix.
  auto control = client.DownloadBundle("http://127.0.0.1/\n", "");
  ASSERT_FALSE(control.ok());
  EXPECT_EQ(control.error().Message(),
            "parse \"http://127.0.0.1/\\n\": invalid control character in URL");
  // Neither failure reached the server.
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace tarvik::api
