#pragma once
// Number forms. All use the shortest decimal digits that read back as the same
// double.

#include <string>

namespace tarvik::textfmt {

/// JSON form: plain decimal for magnitudes from 1e-6 up to below 1e21 (and zero),
/// exponent form otherwise with the exponent's leading zero dropped: 1e+21, 1e-7.
std::string FormatJsonNumber(double value);
/// Plain form of messages: plain decimal while the decimal exponent is from -4 to
/// 5, otherwise d.ddde±XX with at least two exponent digits (1e+06, 1e-05).
std::string FormatPlainNumber(double value);
/// The %.0f form: rounded to an integer, an exact half to the even neighbour,
/// written out in full ("-0" for negative values that round to zero).
std::string FormatRounded(double value);

}  // namespace tarvik::textfmt
