#pragma once
// Double-quoted quoting for messages (the %q of our error texts).

#include <string>
#include <string_view>

namespace tarvik::textfmt {

/// text in double quotes: \" and \\ escaped; \a \b \f \n \r \t \v for those
/// controls; \xHH for other ASCII controls, DEL and every byte that is not valid
/// UTF-8; \uHHHH or \UHHHHHHHH for other non-printable code points. Printable
/// code points, non-ASCII letters included, stand as they are.
std::string Quote(std::string_view text);
/// True when the code point is printable: a letter, mark, number, punctuation or
/// symbol, or the ASCII blank.
bool IsPrintRune(char32_t rune);

}  // namespace tarvik::textfmt
