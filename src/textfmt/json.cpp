/*
 * Writes and reads JSON text. AppendJsonString escapes a string by scanning eight bytes at a time
 * for bytes that need care and copying plain runs whole, and JsonWriter builds on it, keeping a
 * stack of value counts to place commas and indenting when asked. ParseJson repairs invalid UTF-8
 * and keeps -0 before handing the text to the parser, and turns the parser's exceptions into
 * errors. FindMember and the Read functions pull typed fields out of a parsed object, matching a
 * key exactly first and then ignoring case, and leave the target untouched when the field is
 * absent or null.
 */
#include "textfmt/json.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "textfmt/number.h"
#include "textfmt/text.h"
#include "textfmt/utf8.h"

namespace tarvik::textfmt {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// How every ASCII byte is written (itself, or its escape), padded to eight bytes
// so that it can be stored as one word whatever it is.
struct AsciiEscapes {
  // Each entry is the written form followed by zero bytes, so copying all eight bytes stays within
  // the entry; the bytes past size are overwritten by whatever is written next.
  char text[128][8];
  unsigned char size[128];
  constexpr AsciiEscapes() : text(), size() {
    for (int c = 0; c < 128; ++c) {
      const auto set = [&](const char* escaped, int n) {
        for (int k = 0; k < n; ++k) text[c][k] = escaped[k];
        size[c] = static_cast<unsigned char>(n);
      };
      const char itself[1] = {static_cast<char>(c)};
      set(itself, 1);
      if (c == '"') {
        set("\\\"", 2);
      } else if (c == '\\') {
        set("\\\\", 2);
      } else if (c == '\n') {
        set("\\n", 2);
      } else if (c == '\r') {
        set("\\r", 2);
      } else if (c == '\t') {
        set("\\t", 2);
      } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        set(escaped, 6);
      }
    }
  }
};
constexpr AsciiEscapes kEscapes;

// Texts are scanned eight bytes at a time for the bytes that need care (controls,
// quote, backslash, <, >, & and every non-ASCII byte): submissions carry patches
// and transcripts of many megabytes, and most of their bytes need no escape.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// High bit set in each zero byte of v. Bytes above a zero byte may be flagged too,
// so only the lowest flag is exact.
constexpr std::uint64_t zeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; }

// Flags the bytes of w that need care; the lowest flag is exact.
constexpr std::uint64_t careBytes(std::uint64_t w) {
  // A byte below 0x20 borrows in the subtraction and so gets its high bit; a byte of 0x80 or more
  // has it already. A borrow also lowers the byte above, which can flag it wrongly, hence only the
  // lowest flag is exact.
  const std::uint64_t controlOrHigh = ((w - 0x20 * kOnes) | w) & kHighBits;
  // Or-ing 0x02 maps both '<' (0x3C) and '>' (0x3E) to 0x3E and no other byte there, so one zero
  // test after the xor finds both.
  const std::uint64_t angle = zeroBytes((w | 0x02 * kOnes) ^ (0x3E * kOnes));      // < >
  // Or-ing 0x04 likewise maps '"' (0x22) and '&' (0x26) to 0x26 and nothing else.
  const std::uint64_t quoteOrAmp = zeroBytes((w | 0x04 * kOnes) ^ (0x26 * kOnes));  // " &
  const std::uint64_t backslash = zeroBytes(w ^ (0x5C * kOnes));
  return controlOrHigh | angle | quoteOrAmp | backslash;
}

// Signed, unsigned and floating values all come out as double, so every numeric kind is formatted
// the same way.
double numberValue(const JsonValue& v) { return v.get<double>(); }

// All numeric kinds are reported as "number" and booleans as "bool"; other kinds keep the
// library's name.
std::string typeName(const JsonValue& v) {
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  return v.type_name();
}

// Reading a boolean into field "age" as int gives: json: cannot read bool into field "age" of type
// int.
base::Error wrongType(const JsonValue& v, std::string_view key, std::string_view want) {
  return base::Error::New("json: cannot read " + typeName(v) + " into field \"" +
                          std::string(key) + "\" of type " + std::string(want));
}

std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // Each valid rune is copied as it is; each invalid sequence, as wide as DecodeRune reports,
  // becomes one U+FFFD, which can make the text longer, hence the extra reserve.
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedRune d = DecodeRune(text, i);
    if (d.valid) {
      out.append(text.substr(i, d.width));
    } else {
      AppendRune(out, kReplacementChar);
    }
    i += d.width;
  }
  return out;
}

// The parser reads the integer literal -0 as plain 0; written back it must stay
// -0, so such literals are handed to it as the floating -0.0.
std::string keepNegativeZero(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out += c;
    // Inside a string a backslash copies the escaped byte at once, so an escaped quote does not
    // end the string and "-0" inside a string is never touched.
    if (inString) {
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
      const char next = i + 2 < text.size() ? text[i + 2] : ' ';
      if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9')) {
        out += "0.0";
        ++i;
      }
    }
  }
  return out;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  // Escaping writes through a buffer with room for the worst case (six bytes per
  // input byte, plus slack for whole-word stores), so that a plain run costs word
  // copies and an escape one table store rather than a string append each.
  constexpr std::size_t kChunk = 4096;
  char buffer[kChunk * 6 + 16];
  const char* data = text.data();
  const std::size_t size = text.size();
  out += '"';
  std::size_t i = 0;
  while (i < size) {
    const std::size_t end = std::min(size, i + kChunk);
    char* p = buffer;
    while (i < end) {
      // countr_zero finds the first byte in memory only when the lowest byte of the word is the
      // first one, so on other byte orders every byte takes the one-at-a-time path below.
      if constexpr (std::endian::native == std::endian::little) {
        if (i + 8 <= end) {
          // Store the word whole, then keep only its plain prefix.
          std::uint64_t word;
          std::memcpy(&word, data + i, sizeof word);
          // The word is copied before it is tested, so a plain word costs one store; after an
          // escape only the plain prefix is kept and the rest is overwritten.
          std::memcpy(p, &word, sizeof word);
          const std::uint64_t flags = careBytes(word);
          if (flags == 0) {
            p += 8;
            i += 8;
            continue;
          }
          // The lowest flag marks the first byte needing care: a flag at bit 23 gives plain = 2,
          // and data[i] is then that third byte, handled below.
          const auto plain = static_cast<std::size_t>(std::countr_zero(flags) / 8);
          p += plain;
          i += plain;
        }
      }
      // ASCII bytes reached here either need care or lie in the last seven bytes of a chunk; the
      // eight-byte entry is stored whole and p advances only by its real size.
      const auto c = static_cast<unsigned char>(data[i]);
      if (c < 0x80) {
        std::memcpy(p, kEscapes.text[c], 8);
        p += kEscapes.size[c];
        ++i;
        continue;
      }
      // DecodeRune reads the whole text rather than the chunk, so a rune crossing the chunk end is
      // copied whole and i may pass end; the next chunk starts where i stopped.
      const DecodedRune d = DecodeRune(text, i);
      if (!d.valid) {
        std::memcpy(p, "\\ufffd", 6);
        p += 6;
      } else if (d.rune == 0x2028 || d.rune == 0x2029) {
        std::memcpy(p, d.rune == 0x2028 ? "\\u2028" : "\\u2029", 6);
        p += 6;
      } else {
        std::memcpy(p, data + i, d.width);
        p += d.width;
      }
      i += d.width;
    }
    out.append(buffer, static_cast<std::size_t>(p - buffer));
  }
  out += '"';
}

// Two blanks per open container; closeContainer pops before calling this, so a closing bracket
// lines up with its opening line.
void JsonWriter::newline() {
  out_ += '\n';
  out_.append(counts_.size() * 2, ' ');
}

// A value right after a key gets neither comma nor line break, and a top-level value, with no open
// container, gets neither either.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  // Keys also pass through here, so in an object the count goes up once per member rather than
  // twice, and a comma precedes every member after the first.
  if (counts_.back()++ > 0) out_ += ',';
  if (indented_) newline();
}

void JsonWriter::BeginObject() {
  beforeValue();
  out_ += '{';
  counts_.push_back(0);
}

void JsonWriter::closeContainer(char bracket) {
  const int count = counts_.back();
  counts_.pop_back();
  // An empty container gets no line break, so it is written as {} or [] even when indented.
  if (indented_ && count > 0) newline();
  out_ += bracket;
}

void JsonWriter::EndObject() { closeContainer('}'); }

void JsonWriter::BeginArray() {
  beforeValue();
  out_ += '[';
  counts_.push_back(0);
}

void JsonWriter::EndArray() { closeContainer(']'); }

// Indented output puts a blank after the colon, so an object with one member a set to 1 comes out
// as {, then a line of two blanks, "a": 1, then }.
void JsonWriter::Key(std::string_view key) {
  beforeValue();
  AppendJsonString(out_, key);
  out_ += indented_ ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  beforeValue();
  AppendJsonString(out_, text);
}

void JsonWriter::Number(double value) {
  beforeValue();
  out_ += FormatJsonNumber(value);
}

void JsonWriter::Int(std::int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  beforeValue();
  out_ += "null";
}

// An absent list is written as null, which differs from an empty list written as [].
void JsonWriter::StringList(const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    Null();
    return;
  }
  BeginArray();
  for (const std::string& s : *list) String(s);
  EndArray();
}

void JsonWriter::Value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::object:
      BeginObject();
      for (const auto& [key, member] : value.items()) {
        Key(key);
        Value(member);
      }
      EndObject();
      return;
    case JsonValue::value_t::array:
      BeginArray();
      for (const JsonValue& element : value) Value(element);
      EndArray();
      return;
    case JsonValue::value_t::string:
      String(value.get_ref<const std::string&>());
      return;
    case JsonValue::value_t::boolean:
      Bool(value.get<bool>());
      return;
    // All three numeric kinds are written through Number as doubles, never through Int.
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float:
      Number(numberValue(value));
      return;
    default:
      Null();
  }
}

std::string WriteJson(const JsonValue& value, JsonWriter::Style style) {
  std::string out;
  JsonWriter writer(out, style);
  writer.Value(value);
  return out;
}

// The parser gets text with every invalid byte sequence already replaced by U+FFFD.
base::Result<JsonValue> ParseJson(std::string_view text) {
  std::string sanitized;
  if (!IsValidUtf8(text)) {
    sanitized = replaceInvalidUtf8(text);
    text = sanitized;
  }
  std::string withNegativeZero;
  // The copy for -0 is made only when "-0" occurs somewhere, strings included; otherwise the text
  // is parsed as it is.
  if (text.find("-0") != std::string_view::npos) {
    withNegativeZero = keepNegativeZero(text);
    text = withNegativeZero;
  }
  try {
    return JsonValue::parse(text.begin(), text.end());
  } catch (const JsonValue::exception& e) {
    std::string message = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    if (const auto close = message.find("] "); message.rfind("[json.exception", 0) == 0 &&
                                               close != std::string::npos) {
      message.erase(0, close + 2);
    }
    return base::Error::New(message);
  }
}

// Nested values are written without quotes: an object whose member a is the list "x", true and
// whose member b is null gives map[a:[x true] b:<nil>].
std::string PlainForm(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
      return "<nil>";
    case JsonValue::value_t::string:
      return value.get<std::string>();
    case JsonValue::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float:
      return FormatPlainNumber(numberValue(value));
    case JsonValue::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const JsonValue& element : value) {
        if (!first) out += ' ';
        out += PlainForm(element);
        first = false;
      }
      return out + "]";
    }
    case JsonValue::value_t::object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ' ';
        out += key;
        out += ':';
        out += PlainForm(member);
        first = false;
      }
      return out + "]";
    }
    default:
      return "<nil>";
  }
}

const JsonValue* FindMember(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const JsonValue* found = nullptr;
  // An exact key wins; otherwise the first key equal to it ignoring case, in the object's
  // iteration order, is taken.
  if (auto it = object.find(key); it != object.end()) {
    found = &*it;
  } else {
    for (const auto& [name, member] : object.items()) {
      if (EqualFold(name, key)) {
        found = &member;
        break;
      }
    }
  }
  // A null member counts as absent, so the Read functions leave their target unchanged for it.
  if (found == nullptr || found->is_null()) return nullptr;
  return found;
}

// A number gives: json: cannot read number into the text in what.
base::Status ExpectObject(const JsonValue& value, std::string_view what) {
  if (value.is_object()) return {};
  return base::Error::New("json: cannot read " + typeName(value) + " into " + std::string(what));
}

base::Status ReadString(const JsonValue& object, std::string_view key, std::string& out) {
  const JsonValue* v = FindMember(object, key);
  // An absent or null field is no error, and out keeps whatever value it had.
  if (v == nullptr) return {};
  if (!v->is_string()) return wrongType(*v, key, "string");
  out = v->get<std::string>();
  return {};
}

base::Status ReadInt(const JsonValue& object, std::string_view key, std::int64_t& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  // Unsigned values also answer true to is_number_integer, so they are excluded here and checked
  // against the int64 range below.
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<std::int64_t>();
    return {};
  }
  if (v->is_number_unsigned() &&
      v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v->get<std::uint64_t>());
    return {};
  }
  // Floating values, whole or not, and unsigned ones above the int64 maximum are refused with the
  // number shown in the message.
  if (v->is_number()) {
    return base::Error::New("json: cannot read number " + FormatJsonNumber(numberValue(*v)) +
                            " into field \"" + std::string(key) + "\" of type int");
  }
  return wrongType(*v, key, "int");
}

base::Status ReadDouble(const JsonValue& object, std::string_view key, double& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  if (!v->is_number()) return wrongType(*v, key, "number");
  out = numberValue(*v);
  return {};
}

base::Status ReadBool(const JsonValue& object, std::string_view key, bool& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  if (!v->is_boolean()) return wrongType(*v, key, "bool");
  out = v->get<bool>();
  return {};
}

base::Status ReadStringList(const JsonValue& object, std::string_view key,
                            std::vector<std::string>& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  if (!v->is_array()) return wrongType(*v, key, "list of string");
  std::vector<std::string> list;
  list.reserve(v->size());
  for (const JsonValue& element : *v) {
    // A null element becomes an empty string, and any other element that is no string fails the
    // whole read.
    if (element.is_null()) {
      list.emplace_back();
      continue;
    }
    if (!element.is_string()) return wrongType(element, key, "list of string");
    list.push_back(element.get<std::string>());
  }
  // The list is built apart and moved in only at the end, so a failed read leaves out unchanged.
  out = std::move(list);
  return {};
}

}  // namespace tarvik::textfmt
