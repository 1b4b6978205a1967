#include "textfmt/url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarvik::textfmt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

TEST(ParseUrl, SplitsTheParts) {
  auto url = ParseUrl("HTTPS://us%20er:p%40ss@Example.COM:8443/a%2Fb/c?x=1&y#top%20here");
  ASSERT_TRUE(url.ok()) << url.error().Message();
  EXPECT_EQ(url->scheme, "https");
  ASSERT_TRUE(url->user.has_value());
  EXPECT_EQ(url->user->username, "us er");
  EXPECT_EQ(url->user->password, "p@ss");
  EXPECT_EQ(url->host, "Example.COM:8443");
  EXPECT_EQ(url->path, "/a/b/c");
  EXPECT_EQ(url->rawPath, "/a%2Fb/c");
  EXPECT_EQ(url->rawQuery, "x=1&y");
  EXPECT_EQ(url->fragment, "top here");
  EXPECT_EQ(UrlHostname(*url), "Example.COM");
}

TEST(ParseUrl, ReadsOpaqueAndRelativeForms) {
  auto mail = ParseUrl("mailto:x@y?subject=hi");
  ASSERT_TRUE(mail.ok());
  EXPECT_EQ(mail->scheme, "mailto");
  EXPECT_EQ(mail->opaque, "x@y");
  EXPECT_EQ(mail->rawQuery, "subject=hi");
  EXPECT_FALSE(mail->user.has_value());

  auto relative = ParseUrl("//host:1/p");
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(relative->scheme, "");
  EXPECT_EQ(relative->host, "host:1");
  EXPECT_EQ(relative->path, "/p");

  auto file = ParseUrl("file:///etc/passwd");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, "/etc/passwd");
}

TEST(ParseUrl, RejectsMalformedUrls) {
  struct Case {
    const char* name;
    const char* in;
    const char* message;
  };
  const Case cases[] = {
      {"colon first", "::bad", "parse \"::bad\": missing protocol scheme"},
      {"colon in first relative segment", "cache_object:foo/bar?x",
       "parse \"cache_object:foo/bar?x\": first path segment in URL cannot contain colon"},
      {"control character", "http://h/\n", "invalid control character"},
      {"bad escape in path", "http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"short escape at the end", "http://h/%4", "invalid URL escape \"%4\""},
      {"bad escape in fragment", "http://h/#%g1", "parse \"http://h/#%g1\": invalid URL escape"},
      {"port with letters", "http://h:8o/", "invalid port \":8o\" after host"},
      {"blank in host", "http://a b/", "invalid character \" \" in host name"},
      {"escaped ASCII in host", "http://h%41/", "invalid URL escape \"%41\""},
      {"second colon in a web host", "http://a:b:80/", "invalid port \":b:80\" after host"},
      {"unclosed IPv6 literal", "http://[::1/", "missing ']' in host"},
      {"IPv4 in brackets", "http://[1.2.3.4]/", "is not an IPv6 address"},
      {"too many IPv6 groups", "http://[1:2:3:4:5:6:7:8:9]/", "is not an IPv6 address"},
      {"two ellipses", "http://[1::2::3]/", "is not an IPv6 address"},
      {"bracket inside host", "http://a[::1]/", "invalid IP-literal"},
      {"blank in user information", "http://a b@h/", "invalid userinfo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = ParseUrl(c.in);
    ASSERT_FALSE(url.ok());
    EXPECT_THAT(url.error().Message(), HasSubstr(c.message));
  }
}

TEST(FormatUrl, WritesTheStandardForm) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"HTTP://Host:80/a/b?q=1#f", "http://Host:80/a/b?q=1#f"},
      {"https://h", "https://h"},
      {"https://h/?", "https://h/?"},
      {"https://h/#", "https://h/"},
      {"http://user:pw@host/p", "http://user:pw@host/p"},
      {"http://a%3Ab@host/", "http://a%3Ab@host/"},
      {"http://ex%C3%A9.com/", "http://ex%C3%A9.com/"},
      {"http://ex\u00e9.com/", "http://ex%C3%A9.com/"},
      {"http://[fe80::1%25en0]:8080/x", "http://[fe80::1%25en0]:8080/x"},
      {"http://[::ffff:1.2.3.4]/", "http://[::ffff:1.2.3.4]/"},
      {"not a url", "not%20a%20url"},
      {"/p%20q", "/p%20q"},
      {"/a%2fb", "/a%2fb"},      // an escaped slash keeps its spelling
      {"/a%41", "/a%41"},        // so does a needless one
      {"/a b%2Fc", "/a%20b/c"},  // unless the path as written needs escaping
      {"/a?b", "/a?b"},
      {"/x#a b", "/x#a%20b"},
      {"/x#a%2Fb", "/x#a%2Fb"},
      {"mailto:x@y", "mailto:x@y"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"http:/p", "http:/p"},
      {"http:", "http:"},
      {"", ""},
      {"*", "*"},
      {"///p", "///p"},
      {"./a:b", "./a:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = ParseUrl(c.in);
    ASSERT_TRUE(url.ok()) << url.error().Message();
    EXPECT_EQ(FormatUrl(*url), c.want);
  }
}

TEST(FormatUrl, GuardsPathsThatWouldReadBackDifferently) {
  Url doubleSlash;
  doubleSlash.scheme = "http";
  doubleSlash.omitHost = true;
  doubleSlash.path = "//host/p";
  EXPECT_EQ(FormatUrl(doubleSlash), "http:%2F/host/p");

  Url colon;
  colon.path = "a:b/c";
  EXPECT_EQ(FormatUrl(colon), "./a:b/c");

  Url rootless;
  rootless.scheme = "http";
  rootless.host = "h";
  rootless.path = "p";
  EXPECT_EQ(FormatUrl(rootless), "http://h/p");
}

TEST(UrlHostname, DropsPortAndBrackets) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"http://localhost:8000", "localhost"},
      {"http://127.0.0.1", "127.0.0.1"},
      {"http://[::1]:3000/x", "::1"},
      {"http://[::1]", "::1"},
      {"http://h:/", "h"},
      {"ftp://a:b:21/", "a:b"},
      {"/relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto url = ParseUrl(c.in);
    ASSERT_TRUE(url.ok()) << url.error().Message();
    EXPECT_EQ(UrlHostname(*url), c.want);
  }
}

TEST(ParseQuery, DecodesPairsAndDropsBadOnes) {
  EXPECT_THAT(ParseQuery("b=2&a=1&a=0&&c&d=x%20y+z&e=%zz&%zz=1&f=1;g=2&=v&h=a=b"),
              ElementsAre(Pair("", ElementsAre("v")), Pair("a", ElementsAre("1", "0")),
                          Pair("b", ElementsAre("2")), Pair("c", ElementsAre("")),
                          Pair("d", ElementsAre("x y z")), Pair("h", ElementsAre("a=b"))));
  EXPECT_TRUE(ParseQuery("").empty());
}

TEST(QueryEscape, KeepsOnlyUnreservedAsciiAndWritesBlankAsPlus) {
  EXPECT_EQ(QueryEscape("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(QueryEscape("a b"), "a+b");
  EXPECT_EQ(QueryEscape("+&=/?#%!*'()"), "%2B%26%3D%2F%3F%23%25%21%2A%27%28%29");
  EXPECT_EQ(QueryEscape("\u00e9\xff"), "%C3%A9%FF");
}

TEST(EncodeQuery, SortsKeysAndKeepsValueOrder) {
  const QueryValues values = {{"z", {"1"}}, {"a b", {"2", "1"}}, {"B", {""}}, {"\u00e9", {"x"}}};
  EXPECT_EQ(EncodeQuery(values), "B=&a+b=2&a+b=1&z=1&%C3%A9=x");
  EXPECT_EQ(EncodeQuery({}), "");
}

}  // namespace
}  // namespace tarvik::textfmt
