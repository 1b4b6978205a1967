/*
 * Table tests for the URL host helpers and for the domain check used to decide which hosts receive
 * the token.
 */
#include "api/http_transport.h"

#include <gtest/gtest.h>

namespace tarvik::api {
namespace {

TEST(UrlHost, TakesTheAuthorityAsWritten) {
  struct Case {
    const char* url;
    const char* host;
    const char* hostname;
  };
  // UrlHost keeps the port and the letter case but drops userinfo, path, query and fragment.
  // UrlHostname also drops the port and the IPv6 brackets, and a URL without an authority gives
  // empty for both.
  const Case cases[] = {
      {"http://127.0.0.1:8000", "127.0.0.1:8000", "127.0.0.1"},
      {"https://Api.Example.com/v1/x?y=1#z", "Api.Example.com", "Api.Example.com"},
      {"http://user:pw@host:9/x", "host:9", "host"},
      {"http://[::1]:8080/x", "[::1]:8080", "::1"},
      {"http://host?q", "host", "host"},
      {"/relative/path", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlHostname(c.url), c.hostname);
  }
}

TEST(IsDomainOrSubdomain, TrustsOnlyTheHostAndItsSubdomains) {
  struct Case {
    const char* host;
    const char* parent;
    bool want;
  };
  // Matching ignores case and must end on a label boundary, a host shorter than the parent never
  // matches, identical IPv6 literals match, and two empty strings do not.
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"EXAMPLE.com", "example.COM", true},
      {"api.example.com", "example.com", true},
      {"a.b.example.com", "example.com", true},
      {"evilexample.com", "example.com", false},
      {"example.com.evil.io", "example.com", false},
      {"example.com", "api.example.com", false},
      {"::1", "::1", true},
      {"fe80::1%eth0.example.com", "example.com", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " of " + c.parent);
    EXPECT_EQ(IsDomainOrSubdomain(c.host, c.parent), c.want);
  }
}

}  // namespace
}  // namespace tarvik::api
