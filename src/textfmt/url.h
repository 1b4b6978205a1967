#pragma once
// URLs as web clients read and write them: parsing into parts, the query's
// key/value pairs with form encoding, and writing a URL back in standard form.
// Parsing is lenient where browsers are (relative references, opaque forms such
// as mailto:x@y) and strict about escapes, hosts and ports.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarvik::textfmt {

struct UrlUser {
  std::string username;                 // decoded
  std::optional<std::string> password;  // decoded; absent without a ":"
};

/// The parts of [scheme:][//[userinfo@]host][/]path[?query][#fragment], or of
/// scheme:opaque[?query][#fragment] when no "/" follows the scheme.
struct Url {
  std::string scheme;  // lower case
  std::string opaque;  // still encoded
  std::optional<UrlUser> user;
  std::string host;         // "name" or "name:port", decoded; IPv6 in brackets
  std::string path;         // decoded
  std::string rawPath;      // as written, when that differs from path's standard encoding
  bool forceQuery = false;  // written as a lone "?"
  std::string rawQuery;     // still encoded, without the "?"
  std::string fragment;     // decoded
  std::string rawFragment;  // as written, when that differs from the standard encoding
  bool omitHost = false;    // "scheme:/path": no authority at all
};

/// Parses a URL or relative reference. Fails, with a message naming the URL, on
/// control characters, a missing scheme before ":", a colon in the first segment
/// of a relative path, a bad "%" escape, a bad host, IPv6 literal or port.
base::Result<Url> ParseUrl(std::string_view text);

/// The URL in standard form: parts re-encoded where needed, the query as stored.
std::string FormatUrl(const Url& url);

/// The host without its port and without the brackets of an IPv6 literal.
std::string UrlHostname(const Url& url);

/// Query keys, in ascending byte order, each with its values in their order.
using QueryValues = std::map<std::string, std::vector<std::string>>;

/// The pairs of a raw query, split at "&", each at its first "=" (a missing "="
/// gives an empty value), "+" read as a blank and "%XX" decoded. Empty pairs, pairs
/// holding ";" and pairs that cannot be decoded are dropped.
QueryValues ParseQuery(std::string_view rawQuery);

/// text form-encoded: a blank as "+", every byte other than ASCII letters, digits,
/// "-", "_", "." and "~" as "%XX" with upper-case hexadecimal digits.
std::string QueryEscape(std::string_view text);

/// The pairs as "key=value" joined by "&", keys in ascending byte order, both
/// sides form-encoded.
std::string EncodeQuery(const QueryValues& values);

}  // namespace tarvik::textfmt
