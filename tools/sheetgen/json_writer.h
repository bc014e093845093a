// The key-value writes the generator's JSON documents (the sheet template, the ground truth)
// are made of.
#pragma once

#include <string>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace quarn::sheetgen {

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

inline void put_int(JsonWriter& w, const char* key, int v) {
    w.Key(key);
    w.Int(v);
}

inline void put_bool(JsonWriter& w, const char* key, bool v) {
    w.Key(key);
    w.Bool(v);
}

inline void put_double(JsonWriter& w, const char* key, double v) {
    w.Key(key);
    w.Double(v);
}

inline void put_string(JsonWriter& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
}

inline void put_ints(JsonWriter& w, const char* key, const std::vector<int>& values) {
    w.Key(key);
    w.StartArray();
    for (int v : values) w.Int(v);
    w.EndArray();
}

// key: [ write(item) for each item ].
template <typename Item, typename Write>
void put_array(JsonWriter& w, const char* key, const std::vector<Item>& items, Write write) {
    w.Key(key);
    w.StartArray();
    for (const Item& item : items) write(item);
    w.EndArray();
}

// The finished document, with the final line end.
inline std::string finished_document(const rapidjson::StringBuffer& buffer) {
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace quarn::sheetgen
