/*
 * Parses and formats URLs and query strings. ParseUrl splits off the fragment at the first "#".
 * parseWithoutFragment then takes the scheme, query, authority and path, in that order, into a
 * Url. It keeps the raw path and fragment only where re-escaping the decoded text would not
 * reproduce them. FormatUrl reverses this, reusing those raw forms while they still decode to the
 * current values. escape, unescape and the validators all rely on shouldEscape, whose answer
 * depends on the URL part.
 */
#include "textfmt/url.h"

#include <algorithm>
#include <cstddef>

#include "textfmt/quote.h"

namespace tarvik::textfmt {
namespace {

using base::Error;
using base::Result;

// Each part of a URL allows its own set of characters unescaped.
enum class Part { Path, Host, Zone, UserPassword, QueryComponent, Fragment };

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned char hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return static_cast<unsigned char>(c - 'A' + 10);
}

bool isOneOf(unsigned char c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// The checks run in order. Letters and digits stay, hosts and zones keep their extra set, and
// "-_.~" stay. The reserved set depends on the part, and everything else is escaped except "!()*"
// in fragments. So "/" stays in a path but is escaped in a query component and in user info.
bool shouldEscape(unsigned char c, Part part) {
  if (isAlnum(c)) return false;
  // Hosts keep the sub-delimiters, the ":" of a port and the brackets of an IPv6
  // literal. "<", ">" and '"' stay as well: a host may not hold escaped ASCII, so
  // escaping them would produce a host that no longer parses.
  if ((part == Part::Host || part == Part::Zone) && isOneOf(c, "!$&'()*+,;=:[]<>\"")) {
    return false;
  }
  if (isOneOf(c, "-_.~")) return false;
  if (isOneOf(c, "$&+,/:;=?@")) {
    switch (part) {
      case Part::Path:
        // The path is handled as a whole, so only "?" would change its meaning.
        return c == '?';
      case Part::UserPassword:
        return isOneOf(c, "@/?:");
      case Part::QueryComponent:
        return true;
      case Part::Fragment:
        return false;
      case Part::Host:
      case Part::Zone:
        break;
    }
  }
  return !(part == Part::Fragment && isOneOf(c, "!()*"));
}

std::string escape(std::string_view text, Part part) {
  static constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // In a query component a blank becomes "+" rather than %20. Percent escapes use upper-case
    // hex, so "a b&c" gives "a+b%26c".
    if (c == ' ' && part == Part::QueryComponent) {
      out += '+';
    } else if (shouldEscape(c, part)) {
      out += '%';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

Error escapeError(std::string_view text) { return Error::New("invalid URL escape " + Quote(text)); }

Result<std::string> unescape(std::string_view text, Part part) {
  const bool hostLike = part == Part::Host || part == Part::Zone;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // A "%" needs two hex digits after it, so a trailing "%4" or a "%zz" fails.
      if (i + 2 >= text.size() || !isHex(static_cast<unsigned char>(text[i + 1])) ||
          !isHex(static_cast<unsigned char>(text[i + 2]))) {
        return escapeError(text.substr(i, 3));
      }
      const std::string_view sequence = text.substr(i, 3);
      const auto value =
          static_cast<unsigned char>(hexValue(static_cast<unsigned char>(text[i + 1])) << 4 |
                                     hexValue(static_cast<unsigned char>(text[i + 2])));
      // A host may escape only non-ASCII bytes, except "%25", which introduces the
      // zone of an IPv6 literal. A zone may escape only what it could hold as is.
      if (part == Part::Host && value < 0x80 && sequence != "%25") return escapeError(sequence);
      // For example, "%41" is accepted in a zone because "A" needs no escape, while "%2F" is
      // refused.
      if (part == Part::Zone && sequence != "%25" && value != ' ' &&
          shouldEscape(value, Part::Host)) {
        return escapeError(sequence);
      }
      out += static_cast<char>(value);
      i += 2;
    } else if (c == '+') {
      // Only query components read "+" as a blank; elsewhere it stays literal.
      out += part == Part::QueryComponent ? ' ' : '+';
    } else {
      // Unescaped ASCII that a host would escape, such as "/" or a blank, is refused. Bytes from
      // 0x80 up pass as they are.
      if (hostLike && c < 0x80 && shouldEscape(c, part)) {
        return Error::New("invalid character " + Quote(text.substr(i, 1)) + " in host name");
      }
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Whether text is already a valid encoding of a path or fragment: nothing in it
// would be escaped by escape(), sub-delimiters and "%" aside.
bool validEncoded(std::string_view text, Part part) {
  // Sub-delimiters, ":", "@", brackets and "%" count as encoded even where escape() would escape
  // them.
  return std::all_of(text.begin(), text.end(), [part](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return isOneOf(c, "!$&'()*+,;=:@[]%") || !shouldEscape(c, part);
  });
}

bool validOptionalPort(std::string_view port) {
  // An empty port part passes, and so does a bare ":" with no digits.
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool validUserinfo(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // "%" is allowed so that escapes pass here and are decoded later. "@" is allowed because only
    // the last one splits the authority.
    return isAlnum(c) || isOneOf(c, "-._:~!$&'()*+,;=%@");
  });
}

bool isDecimalOctet(std::string_view field) {
  if (field.empty() || field.size() > 3) return false;
  // "0" is allowed, but "01" and "256" are not.
  if (field.size() > 1 && field[0] == '0') return false;  // no leading zeros
  int value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

bool isIpv4(std::string_view text) {
  int fields = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!isDecimalOctet(text.substr(0, dot))) return false;
    ++fields;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Exactly four octets are needed, so "1.2.3" and "1.2.3.4.5" fail.
  return fields == 4;
}

// An IPv6 address with an optional non-empty "%zone", its last 32 bits possibly
// in dotted IPv4 form. Exactly one "::" may stand for one or more zero groups.
bool isIpv6WithZone(std::string_view text) {
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    // A "%" with nothing after it is an empty zone and fails.
    if (percent + 1 == text.size()) return false;
    text = text.substr(0, percent);
  }
  int groups = 0;
  bool ellipsis = false;
  if (text.substr(0, 2) == "::") {
    ellipsis = true;
    text.remove_prefix(2);
  }
  while (!text.empty()) {
    std::size_t digits = 0;
    while (digits < text.size() && isHex(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits < text.size() && text[digits] == '.') {
      // A dotted quad must end the address and counts as two groups, so at most six groups may
      // come before it.
      if (groups > 6 || !isIpv4(text)) return false;
      groups += 2;
      break;
    }
    // Each group is one to four hex digits.
    if (digits == 0 || digits > 4) return false;
    ++groups;
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':') return false;
    if (text.substr(0, 2) == "::") {
      if (ellipsis) return false;
      ellipsis = true;
      text.remove_prefix(2);
    } else {
      text.remove_prefix(1);
      if (text.empty()) return false;  // a single trailing ":"
    }
    if (groups > 8) return false;
  }
  // "::" stands for at least one zero group, so with it fewer than eight groups are needed and
  // "::1", with one group, passes. Without it, exactly eight groups are needed.
  return ellipsis ? groups < 8 : groups == 8;
}

Result<std::string> parseBracketedHost(std::string_view host) {
  // The last "]" ends the literal, and only an optional ":digits" port may follow it.
  const std::size_t close = host.rfind(']');
  if (close == std::string_view::npos) return Error::New("missing ']' in host");
  const std::string_view colonPort = host.substr(close + 1);
  if (!validOptionalPort(colonPort)) {
    return Error::New("invalid port " + Quote(colonPort) + " after host");
  }
  const std::string_view literal = host.substr(1, close - 1);
  // "%25" starts the zone, whose escapes follow looser rules than the address.
  const std::size_t zone = literal.find("%25");
  // The address part may escape only non-ASCII bytes. The zone, from "%25" on, decodes under Zone
  // rules and its "%25" becomes "%", so "[fe80::1%25en0]" is checked as "fe80::1%en0".
  auto address = unescape(literal.substr(0, zone), Part::Host);
  if (!address) return address.error();
  std::string decoded = std::move(*address);
  if (zone != std::string_view::npos) {
    auto zoneText = unescape(literal.substr(zone), Part::Zone);
    if (!zoneText) return zoneText.error();
    decoded += *zoneText;
  }
  if (!isIpv6WithZone(decoded)) {
    return Error::New("invalid host: " + Quote(decoded) + " is not an IPv6 address");
  }
  // The host is stored decoded, with its brackets and port.
  return "[" + decoded + "]" + std::string(colonPort);
}

Result<std::string> parseHost(std::string_view scheme, std::string_view host) {
  const std::size_t open = host.rfind('[');
  // A "[" anywhere but at the start is refused.
  if (open != std::string_view::npos && open > 0) return Error::New("invalid IP-literal");
  if (open == 0) return parseBracketedHost(host);
  if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    // Several colons are tolerated, the last one starting the port, except in web
    // URLs, where a name cannot hold a colon.
    if (scheme != "http" && scheme != "https") colon = host.rfind(':');
    // The port is only checked here; it stays part of the host text that is unescaped and
    // returned. For http, "a:b:80" fails because ":b:80" is not a port.
    const std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) {
      return Error::New("invalid port " + Quote(colonPort) + " after host");
    }
  }
  return unescape(host, Part::Host);
}

base::Status parseAuthority(std::string_view authority, Url& url) {
  // The last "@" splits the user info from the host. The host is parsed first, so a bad host is
  // reported before bad user info.
  const std::size_t at = authority.rfind('@');
  auto host =
      parseHost(url.scheme, at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return host.error();
  url.host = std::move(*host);
  if (at == std::string_view::npos) return {};
  const std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return Error::New("net/url: invalid userinfo");
  // The first ":" splits the username from the password, so a password may hold colons. With no
  // colon, the password stays unset.
  const std::size_t colon = userinfo.find(':');
  auto username = unescape(userinfo.substr(0, colon), Part::UserPassword);
  if (!username) return username.error();
  UrlUser user{std::move(*username), std::nullopt};
  if (colon != std::string_view::npos) {
    auto password = unescape(userinfo.substr(colon + 1), Part::UserPassword);
    if (!password) return password.error();
    user.password = std::move(*password);
  }
  url.user = std::move(user);
  return {};
}

// The scheme is letters, then letters, digits, "+", "-" or "."; anything else
// before the first ":" means there is no scheme at all.
Result<std::size_t> schemeLength(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::size_t{0};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error::New("missing protocol scheme");
      return i;
    }
    return std::size_t{0};
  }
  return std::size_t{0};
}

base::Status setPath(std::string_view raw, Url& url) {
  auto path = unescape(raw, Part::Path);
  if (!path) return path.error();
  url.path = std::move(*path);
  // rawPath is kept only when re-escaping differs. "/a%2Fb" decodes to "/a/b", which escapes back
  // as "/a/b", so the raw text is kept. "/a%20b" round-trips, so rawPath stays empty.
  url.rawPath = escape(url.path, Part::Path) == raw ? std::string() : std::string(raw);
  return {};
}

base::Status setFragment(std::string_view raw, Url& url) {
  auto fragment = unescape(raw, Part::Fragment);
  if (!fragment) return fragment.error();
  url.fragment = std::move(*fragment);
  // Follows the same rule as rawPath but with fragment escaping, under which "!()*" and the
  // reserved characters stay literal.
  url.rawFragment = escape(url.fragment, Part::Fragment) == raw ? std::string() : std::string(raw);
  return {};
}

bool hasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

base::Status parseWithoutFragment(std::string_view text, Url& url) {
  // Bytes below 0x20 and 0x7F are refused before any splitting.
  if (hasControlByte(text)) return Error::New("net/url: invalid control character in URL");
  // "*" alone is taken as the path with no further parsing.
  if (text == "*") {
    url.path = "*";
    return {};
  }
  auto schemeEnd = schemeLength(text);
  if (!schemeEnd) return schemeEnd.error();
  std::string_view rest = text;
  if (*schemeEnd > 0) {
    url.scheme = std::string(text.substr(0, *schemeEnd));
    // The scheme is lower-cased, ASCII letters only.
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    rest.remove_prefix(*schemeEnd + 1);
  }
  // A single trailing "?" sets forceQuery with an empty query. Otherwise the first "?" starts
  // rawQuery, which stays escaped, so "a?b?" has rawQuery "b?".
  if (!rest.empty() && rest.back() == '?' && std::count(rest.begin(), rest.end(), '?') == 1) {
    url.forceQuery = true;
    rest.remove_suffix(1);
  } else if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.rawQuery = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  const bool rooted = rest.substr(0, 1) == "/";
  if (!rooted) {
    if (!url.scheme.empty()) {
      // With a scheme, a rest that does not start with "/" is opaque and no path is set, so
      // "mailto:a@b" keeps "a@b".
      url.opaque = std::string(rest);
      return {};
    }
    // "cache_object:foo/bar" is a malformed scheme, not a relative path.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return Error::New("first path segment in URL cannot contain colon");
    }
  }
  if ((!url.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (const std::size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (auto parsed = parseAuthority(authority, url); !parsed) return parsed;
  } else if (!url.scheme.empty() && rooted) {
    // "http:/x" has a rooted path but no authority. omitHost records that, so formatting writes no
    // "//".
    url.omitHost = true;
  }
  return setPath(rest, url);
}

std::string escapedPath(const Url& url) {
  // The raw form wins only while it is valid and still decodes to the current path, so a changed
  // url.path makes it ignored.
  if (!url.rawPath.empty() && validEncoded(url.rawPath, Part::Path)) {
    auto decoded = unescape(url.rawPath, Part::Path);
    if (decoded && *decoded == url.path) return url.rawPath;
  }
  // Escaping would turn "*" into %2A.
  if (url.path == "*") return "*";
  return escape(url.path, Part::Path);
}

std::string escapedFragment(const Url& url) {
  if (!url.rawFragment.empty() && validEncoded(url.rawFragment, Part::Fragment)) {
    auto decoded = unescape(url.rawFragment, Part::Fragment);
    if (decoded && *decoded == url.fragment) return url.rawFragment;
  }
  return escape(url.fragment, Part::Fragment);
}

void appendAuthority(const Url& url, std::string& out) {
  // No authority is written for a relative URL with no host or user.
  if (url.scheme.empty() && url.host.empty() && !url.user) return;
  if (url.omitHost && url.host.empty() && !url.user) return;
  if (!url.host.empty() || !url.path.empty() || url.user) out += "//";
  if (url.user) {
    out += escape(url.user->username, Part::UserPassword);
    if (url.user->password) out += ":" + escape(*url.user->password, Part::UserPassword);
    out += '@';
  }
  // Host rules escape non-ASCII bytes but keep sub-delimiters, ":" and brackets.
  out += escape(url.host, Part::Host);
}

}  // namespace

Result<Url> ParseUrl(std::string_view text) {
  const std::size_t hash = text.find('#');
  const std::string_view beforeFragment = text.substr(0, hash);
  Url url;
  if (auto parsed = parseWithoutFragment(beforeFragment, url); !parsed) {
    return base::Wrap(parsed.error(), "parse " + Quote(beforeFragment));
  }
  // A "#" at the very end leaves the fragment empty, so formatting drops it.
  if (hash == std::string_view::npos || hash + 1 == text.size()) return url;
  if (auto parsed = setFragment(text.substr(hash + 1), url); !parsed) {
    return base::Wrap(parsed.error(), "parse " + Quote(text));
  }
  return url;
}

std::string FormatUrl(const Url& url) {
  std::string out;
  if (!url.scheme.empty()) out += url.scheme + ":";
  if (!url.opaque.empty()) {
    out += url.opaque;
  } else {
    appendAuthority(url, out);
    std::string path = escapedPath(url);
    // Without an authority, a path starting with "//" would read back as one.
    if (url.omitHost && url.host.empty() && !url.user && path.substr(0, 2) == "//") {
      // Without an authority, the path "//x" is written as "%2F/x".
      out += "%2F";
      path.erase(0, 1);
    }
    // A host followed by a relative path needs a separating "/", so host "h" with path "x" gives
    // "//h/x".
    if (!path.empty() && path[0] != '/' && !url.host.empty()) out += '/';
    // A colon in the first segment of a relative path would read back as a scheme.
    if (out.empty() && path.substr(0, path.find('/')).find(':') != std::string::npos) {
      // out is empty only when there is no scheme and no authority, and then "a:b" becomes
      // "./a:b".
      out += "./";
    }
    out += path;
  }
  // forceQuery writes "?" even when rawQuery is empty. rawQuery is written exactly as stored.
  if (url.forceQuery || !url.rawQuery.empty()) out += "?" + url.rawQuery;
  if (!url.fragment.empty()) out += "#" + escapedFragment(url);
  return out;
}

std::string UrlHostname(const Url& url) {
  std::string_view host = url.host;
  // A trailing ":digits" is dropped, so "[::1]:80" gives "::1". For "[::1]" the last colon comes
  // before "1]", which is not a port, so only the brackets are removed.
  if (const std::size_t colon = host.rfind(':');
      colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

QueryValues ParseQuery(std::string_view rawQuery) {
  QueryValues values;
  while (!rawQuery.empty()) {
    const std::size_t amp = rawQuery.find('&');
    const std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    // Empty pairs and any pair holding ";" are skipped rather than treated as errors.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const std::size_t equals = pair.find('=');
    auto key = unescape(pair.substr(0, equals), Part::QueryComponent);
    // A bad escape drops only that pair.
    if (!key) continue;
    auto value =
        unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1),
                 Part::QueryComponent);
    if (!value) continue;
    // A key without "=" gets an empty value. Repeated keys collect their values in order, so
    // "a=1&a=2" gives ["1", "2"].
    values[std::move(*key)].push_back(std::move(*value));
  }
  return values;
}

std::string QueryEscape(std::string_view text) { return escape(text, Part::QueryComponent); }

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  // Each value yields one key=value pair, so a key with an empty list writes nothing.
  for (const auto& [key, list] : values) {
    const std::string escapedKey = QueryEscape(key);
    for (const std::string& value : list) {
      if (!out.empty()) out += '&';
      out += escapedKey + "=" + QueryEscape(value);
    }
  }
  return out;
}

}  // namespace tarvik::textfmt
