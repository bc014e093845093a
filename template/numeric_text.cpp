/*
 * Parses integers in int64_t, so that the range is tested before narrowing to int32_t. leading_int
 * and text_to_int share read_signed: the first takes its saturated value, the second refuses a
 * text without digits or with overflow. digits_to_int32 has its own stricter loop, and
 * text_to_double relies on strtod.
 */
#include "template/numeric_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace quarn {
namespace {

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();

size_t skip_blanks(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// Reads [sign] digits from position i; digits counts the digits read. The value saturates at the
// int32 limits; `overflow` tells whether it did.
int32_t read_signed(const std::string& text, size_t i, size_t& digits, bool& overflow) {
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    digits = 0;
    overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (!overflow) {
            magnitude = magnitude * 10 + (text[i] - '0');
            // The bound is one above kIntMax because -2147483648 has that magnitude; the signed
            // test after the loop turns away +2147483648. Once overflow is set the magnitude stops
            // growing, so a long run of digits cannot overflow int64_t.
            if (magnitude > kIntMax + 1) overflow = true;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (overflow || value > kIntMax || value < kIntMin) {
        overflow = true;
        return negative ? static_cast<int32_t>(kIntMin) : static_cast<int32_t>(kIntMax);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t leading_int(const std::string& text) {
    size_t digits = 0;
    bool overflow = false;
    return read_signed(text, skip_blanks(text), digits, overflow);
}

bool text_to_int(const std::string& text, int32_t& value) {
    size_t digits = 0;
    bool overflow = false;
    const int32_t v = read_signed(text, skip_blanks(text), digits, overflow);
    if (digits == 0 || overflow) return false;
    value = v;
    return true;
}

bool text_to_double(const std::string& text, double& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    value = v;
    return true;
}

bool digits_to_int32(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v within int64_t however long the text is.
        if (v > kIntMax) return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace quarn
