#include "textfmt/json.h"

#include <limits>

#include "textfmt/number.h"
#include "textfmt/text.h"
#include "textfmt/utf8.h"

namespace tarvik::textfmt {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that leave the fast copy loop: controls, quote, backslash, <, >, & and
// every non-ASCII byte (checked for validity and for U+2028/U+2029).
constexpr bool needsCare(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
}

struct CareTable {
  bool care[256];
  constexpr CareTable() : care() {
    for (int c = 0; c < 256; ++c) care[c] = needsCare(static_cast<unsigned char>(c));
  }
};
constexpr CareTable kCare;

void appendEscapedControl(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

double numberValue(const JsonValue& v) { return v.get<double>(); }

std::string typeName(const JsonValue& v) {
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  return v.type_name();
}

base::Error wrongType(const JsonValue& v, std::string_view key, std::string_view want) {
  return base::Error::New("json: cannot read " + typeName(v) + " into field \"" +
                          std::string(key) + "\" of type " + std::string(want));
}

std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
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
  out += '"';
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    std::size_t run = i;
    while (run < size && !kCare.care[static_cast<unsigned char>(data[run])]) ++run;
    out.append(data + i, run - i);
    i = run;
    if (i >= size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '<' || c == '>' || c == '&') {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        appendEscapedControl(out, c);
      }
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(text, i);
    if (!d.valid) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(data + i, d.width);
    }
    i += d.width;
  }
  out += '"';
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(counts_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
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

base::Result<JsonValue> ParseJson(std::string_view text) {
  std::string sanitized;
  if (!IsValidUtf8(text)) {
    sanitized = replaceInvalidUtf8(text);
    text = sanitized;
  }
  std::string withNegativeZero;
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
  if (found == nullptr || found->is_null()) return nullptr;
  return found;
}

base::Status ExpectObject(const JsonValue& value, std::string_view what) {
  if (value.is_object()) return {};
  return base::Error::New("json: cannot read " + typeName(value) + " into " + std::string(what));
}

base::Status ReadString(const JsonValue& object, std::string_view key, std::string& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  if (!v->is_string()) return wrongType(*v, key, "string");
  out = v->get<std::string>();
  return {};
}

base::Status ReadInt(const JsonValue& object, std::string_view key, std::int64_t& out) {
  const JsonValue* v = FindMember(object, key);
  if (v == nullptr) return {};
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<std::int64_t>();
    return {};
  }
  if (v->is_number_unsigned() &&
      v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v->get<std::uint64_t>());
    return {};
  }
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
    if (element.is_null()) {
      list.emplace_back();
      continue;
    }
    if (!element.is_string()) return wrongType(element, key, "list of string");
    list.push_back(element.get<std::string>());
  }
  out = std::move(list);
  return {};
}

}  // namespace tarvik::textfmt
