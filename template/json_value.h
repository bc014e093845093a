// Typed look-ups in the sheet template's JSON DOM. A key whose value has another type than the
// one asked for counts as absent.
#pragma once

#include <cstdint>
#include <string>

#include <rapidjson/document.h>

namespace quarn {

using JsonValue = rapidjson::Value;

// The member's value, or null when `obj` is not an object or has no such member.
const JsonValue* json_member(const JsonValue& obj, const char* name);
const JsonValue* json_object(const JsonValue& obj, const char* name);  // only an object value
const JsonValue* json_array(const JsonValue& obj, const char* name);   // only an array value

bool json_int(const JsonValue& obj, const char* name, int32_t& value);    // an integer in int32
bool json_number(const JsonValue& obj, const char* name, double& value);  // integer or floating
bool json_string(const JsonValue& obj, const char* name, std::string& value);  // bytes as they stand

// The value as text, byte for byte (embedded zero bytes included); the value must be a string.
std::string json_text(const JsonValue& value);

// Truncates toward zero into int32; false for a value outside the int32 range.
bool truncate_to_int32(double value, int32_t& out);

}  // namespace quarn
