// The host program's JSON lines: a minimal writer in which the caller names every key and the
// writer places the commas, and the helpers the record writers share.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "quarncore.h"

namespace quarnhost {

class JsonOut {
public:
    JsonOut& begin_object();
    JsonOut& end_object();
    JsonOut& begin_array();
    JsonOut& end_array();
    JsonOut& key(const char* k);
    JsonOut& value(long long v);
    JsonOut& value(bool v);
    JsonOut& value(double v);
    // Valid UTF-8 sequences pass; every other byte becomes the code point of its value.
    JsonOut& value(const std::string& utf8);
    JsonOut& null();
    std::string str() const;

private:
    JsonOut& open(char c);
    JsonOut& close(char c);
    void separate();
    void write_string(const std::string& s);

    std::ostringstream out_;
    bool first_ = true;
    bool afterKey_ = false;
};

// A decoded code text (GB2312) as UTF-8; the text itself when it does not convert.
std::string gb2312_to_utf8(const std::string& text);

// name: [ each(item) for each item ].
template <class T, class F>
void array(JsonOut& j, const char* name, const std::vector<T>& items, F each) {
    j.key(name).begin_array();
    for (const T& item : items) each(j, item);
    j.end_array();
}

void ints(JsonOut& j, const char* name, const std::vector<int32_t>& v);

// "box": {"centerx": ..., "centery": ..., "width": ..., "height": ...}
void box(JsonOut& j, const preinfo::CenterBox& b);

}  // namespace quarnhost
