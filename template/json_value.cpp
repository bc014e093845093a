/*
 * Looks up keys in the parsed template and yields a value just when its type fits. The pointer and
 * value readers go through json_member, so a parent that is no object, a missing key and a wrong
 * type all end in null or false. On false the caller's variable keeps what it held, so a preset
 * default survives.
 */
#include "template/json_value.h"

#include <cmath>

namespace quarn {

const JsonValue* json_member(const JsonValue& obj, const char* name) {
    if (!obj.IsObject()) return nullptr;
    const auto it = obj.FindMember(name);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

const JsonValue* json_object(const JsonValue& obj, const char* name) {
    const JsonValue* v = json_member(obj, name);
    return v != nullptr && v->IsObject() ? v : nullptr;
}

const JsonValue* json_array(const JsonValue& obj, const char* name) {
    const JsonValue* v = json_member(obj, name);
    return v != nullptr && v->IsArray() ? v : nullptr;
}

bool json_int(const JsonValue& obj, const char* name, int32_t& value) {
    const JsonValue* v = json_member(obj, name);
    // A number written as 3.0 is a double to RapidJSON and fails IsInt.
    if (v == nullptr || !v->IsInt()) return false;
    value = v->GetInt();
    return true;
}

bool json_number(const JsonValue& obj, const char* name, double& value) {
    const JsonValue* v = json_member(obj, name);
    if (v == nullptr || !v->IsNumber()) return false;
    value = v->GetDouble();
    return true;
}

bool json_string(const JsonValue& obj, const char* name, std::string& value) {
    const JsonValue* v = json_member(obj, name);
    if (v == nullptr || !v->IsString()) return false;
    value = json_text(*v);
    return true;
}

std::string json_text(const JsonValue& value) { return std::string(value.GetString(), value.GetStringLength()); }

bool truncate_to_int32(double value, int32_t& out) {
    // Truncating before the range test lets 2147483647.9 through as 2147483647.
    const double t = std::trunc(value);
    // NaN fails both comparisons.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
    out = static_cast<int32_t>(t);
    return true;
}

}  // namespace quarn
