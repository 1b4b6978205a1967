/*
 * Turns doubles into text. shortest() takes std::to_chars' shortest round-trip scientific form and
 * splits it into sign, digits and decimal exponent. fixed() and exponential() lay those parts out,
 * and each public formatter picks one of them by magnitude or by exponent. FormatRounded uses
 * printf's %.0f instead.
 */
#include "textfmt/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarvik::textfmt {
namespace {

// The value is d.ddd × 10^exponent, so 1234.5 has digits "12345" and exponent 3.
struct Decimal {
  bool negative = false;
  std::string digits;  // significant digits, no leading zeros ("0" for zero)
  int exponent = 0;    // power of ten of the first digit
};

// For 1234.5, to_chars gives "1.2345e+03". The point is dropped and atoi reads "+03" as 3. A
// leading minus, as in -0, sets negative.
Decimal shortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  return d;
}

// The digits "15" come out as "0.0015" for exponent -3, "1500" for exponent 3, and "1.5" for
// exponent 0.
std::string fixed(const Decimal& d) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent + 1 >= n) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
  } else {
    out += d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
  }
  return out;
}

// The exponent's sign is always written and its digits are padded to minExponentDigits, so 1e6
// gives "1e+06" with 2 and 1e21 gives "1e+21" with 1.
std::string exponential(const Decimal& d, int minExponentDigits) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  const std::string exp = std::to_string(std::abs(d.exponent));
  for (int i = static_cast<int>(exp.size()); i < minExponentDigits; ++i) out += '0';
  out += exp;
  return out;
}

}  // namespace

std::string FormatJsonNumber(double value) {
  const Decimal d = shortest(value);
  const double magnitude = std::fabs(value);
  // Zero skips the test and prints as "0". 1e-7 gives "1e-7", while 123456789 stays plain.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) return exponential(d, 1);
  return fixed(d);
}

std::string FormatPlainNumber(double value) {
  const Decimal d = shortest(value);
  if (d.exponent < -4 || d.exponent > 5) return exponential(d, 2);
  return fixed(d);
}

std::string FormatRounded(double value) {
  // printf rounds exactly, ties to even under the default rounding mode. The
  // largest double has 309 integer digits, so the buffer always suffices.
  char buffer[512];
  const int size = std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return std::string(buffer, static_cast<std::size_t>(size));
}

}  // namespace tarvik::textfmt
