#pragma once
// JSON as this system writes and reads it.
//
// Writing is ours, not the library's: record keys in declared order, map keys in
// byte order, <, > and & as \u003c \u003e \u0026, U+2028/U+2029 escaped, invalid
// UTF-8 as \ufffd, numbers in their shortest round-trip form, compact or indented
// by two blanks. Reading goes through nlohmann/json, wrapped so that no exception
// leaves this library; record decoders use the Read* helpers, which match keys
// exactly first and then by case folding, and leave a field alone for an absent
// or null key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace tarvik::textfmt {

/// A generic JSON value. Objects keep their keys in ascending byte order.
/// Numbers keep the parser's kind (integer or floating) so that integer fields can
/// reject fractions; they are written and printed as doubles.
using JsonValue = nlohmann::json;

/// Appends text as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

/// Streams JSON into a string. Compact, or indented by two blanks per level with a
/// blank after each colon and empty containers kept on one line.
class JsonWriter {
 public:
  enum class Style { Compact, Indented };
  explicit JsonWriter(std::string& out, Style style = Style::Compact)
      : out_(out), indented_(style == Style::Indented) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  /// The key of the next object member.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(double value);
  void Int(std::int64_t value);
  void Bool(bool value);
  void Null();
  /// A generic value, object keys in byte order, numbers as doubles.
  void Value(const JsonValue& value);
  /// A list of texts; null when absent.
  void StringList(const std::optional<std::vector<std::string>>& list);
  /// Makes room for at least bytes more output, so that a large document is
  /// built in one allocation.
  void Reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

 private:
  void beforeValue();
  void newline();
  void closeContainer(char bracket);
  std::string& out_;
  bool indented_;
  std::vector<int> counts_;  // members written so far, one entry per open container
  bool afterKey_ = false;
};

/// value written compactly, or indented without a final newline.
std::string WriteJson(const JsonValue& value, JsonWriter::Style style = JsonWriter::Style::Compact);

/// Parses a JSON text. Bytes that are not valid UTF-8 read as U+FFFD.
base::Result<JsonValue> ParseJson(std::string_view text);

/// The plain form of a value: <nil>, texts bare, numbers shortest, lists as
/// [a b], objects as map[k:v k2:v2].
std::string PlainForm(const JsonValue& value);

/// The member of object named key: exact match first, then case-insensitive.
/// nullptr when absent or null.
const JsonValue* FindMember(const JsonValue& object, std::string_view key);
/// Fails unless value is an object; null is for the caller to handle.
base::Status ExpectObject(const JsonValue& value, std::string_view what);
// Field readers: an absent or null member leaves out unchanged; a member of the
// wrong JSON type fails.
base::Status ReadString(const JsonValue& object, std::string_view key, std::string& out);
/// Accepts only numbers written without fraction or exponent that fit.
base::Status ReadInt(const JsonValue& object, std::string_view key, std::int64_t& out);
base::Status ReadDouble(const JsonValue& object, std::string_view key, double& out);
base::Status ReadBool(const JsonValue& object, std::string_view key, bool& out);
base::Status ReadStringList(const JsonValue& object, std::string_view key,
                            std::vector<std::string>& out);

/// Decodes a JSON text into a record with decode(const JsonValue&, T&). A text
/// holding null leaves the record as it is.
template <class T, class Decode>
base::Status DecodeJson(std::string_view text, T& out, Decode decode) {
  auto parsed = ParseJson(text);
  if (!parsed) return parsed.error();
  if (parsed->is_null()) return {};
  return decode(*parsed, out);
}

}  // namespace tarvik::textfmt

namespace tarvik::textfmt {

/// Reads an optional nested record with decode(const JsonValue&, T&); an absent or
/// null member leaves out unchanged.
template <class T, class Decode>
base::Status ReadRecord(const JsonValue& object, std::string_view key, std::optional<T>& out,
                        Decode decode) {
  const JsonValue* member = FindMember(object, key);
  if (member == nullptr) return {};
  T record{};
  if (auto decoded = decode(*member, record); !decoded) return decoded;
  out = std::move(record);
  return {};
}

/// Reads a list of records with decode(const JsonValue&, T&); absent or null
/// leaves out unchanged.
template <class T, class Decode>
base::Status ReadRecordList(const JsonValue& object, std::string_view key, std::vector<T>& out,
                            Decode decode) {
  const JsonValue* member = FindMember(object, key);
  if (member == nullptr) return {};
  if (!member->is_array()) {
    return base::Error::New("json: cannot read " + std::string(member->type_name()) +
                            " into field \"" + std::string(key) + "\" of type list");
  }
  std::vector<T> records;
  records.reserve(member->size());
  for (const JsonValue& element : *member) {
    T record{};
    if (!element.is_null()) {
      if (auto decoded = decode(element, record); !decoded) return decoded;
    }
    records.push_back(std::move(record));
  }
  out = std::move(records);
  return {};
}

}  // namespace tarvik::textfmt
