/*
 * Writes JSON into a string stream, with commas placed by two flags instead of a stack, and holds
 * the text conversion and shared record helpers. Values, keys and opening brackets pass through
 * separate() first. Nesting is not checked, so callers must pair begin and end calls themselves.
 */
#include "host/json_out.h"

#include <cstdio>
#include <iconv.h>

namespace quarnhost {
namespace {

// Length of the well-formed multi-byte sequence at i, or 1.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 1;
    // Bytes from 0xf5 up land in the three-byte branch above and are turned away here, as is a
    // sequence cut off by the end of the text.
    if (n == 1 || c >= 0xf5 || i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
    return n;
}

}  // namespace

JsonOut& JsonOut::begin_object() { return open('{'); }
JsonOut& JsonOut::end_object() { return close('}'); }
JsonOut& JsonOut::begin_array() { return open('['); }
JsonOut& JsonOut::end_array() { return close(']'); }

JsonOut& JsonOut::key(const char* k) {
    separate();
    out_ << '"' << k << "\":";
    afterKey_ = true;
    return *this;
}

JsonOut& JsonOut::value(long long v) {
    separate();
    out_ << v;
    return *this;
}

// A string literal passed to value() would land here, as pointer to bool beats the conversion to
// std::string.
JsonOut& JsonOut::value(bool v) {
    separate();
    out_ << (v ? "true" : "false");
    return *this;
}

// Seventeen significant digits bring back the same double when read; 0.1 is written as
// 0.10000000000000001.
JsonOut& JsonOut::value(double v) {
    separate();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out_ << buf;
    return *this;
}

JsonOut& JsonOut::value(const std::string& utf8) {
    separate();
    write_string(utf8);
    return *this;
}

JsonOut& JsonOut::null() {
    separate();
    out_ << "null";
    return *this;
}

std::string JsonOut::str() const { return out_.str(); }

JsonOut& JsonOut::open(char c) {
    separate();
    out_ << c;
    first_ = true;
    return *this;
}

// One flag serves all depths: a container just closed is itself an element of its parent, so the
// next sibling needs a comma, as in [[],1].
JsonOut& JsonOut::close(char c) {
    out_ << c;
    first_ = false;
    return *this;
}

void JsonOut::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) out_ << ',';
    first_ = false;
}

void JsonOut::write_string(const std::string& s) {
    out_ << '"';
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = utf8_length(s, i);
        if (n > 1) {
            out_.write(s.data() + i, static_cast<std::streamsize>(n));
            i += n;
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            out_ << '\\' << c;
        } else if (c >= 0x20 && c < 0x7f) {
            out_ << c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ << buf;
        }
    }
    out_ << '"';
}

std::string gb2312_to_utf8(const std::string& text) {
    if (text.empty()) return text;
    iconv_t cd = iconv_open("UTF-8", "GB2312");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    // Roomy enough for any result: a two-byte GB2312 character becomes at most three bytes of
    // UTF-8.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = &out[0];
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return text;
    out.resize(out.size() - outLeft);
    return out;
}

void ints(JsonOut& j, const char* name, const std::vector<int32_t>& v) {
    // The cast picks an overload; a plain int32_t would be ambiguous between long long, bool and
    // double.
    array(j, name, v, [](JsonOut& o, int32_t x) { o.value(static_cast<long long>(x)); });
}

void box(JsonOut& j, const preinfo::CenterBox& b) {
    j.key("box").begin_object();
    j.key("centerx").value(b.centerx).key("centery").value(b.centery);
    j.key("width").value(b.width).key("height").value(b.height);
    j.end_object();
}

}  // namespace quarnhost
