/*
 * Turns a byte offset into a line and column by scanning the text from its start, and words the
 * result for messages.
 */
#include "host/text_position.h"

#include <algorithm>

namespace quarnhost {
namespace {

// UTF-8 continuation bytes have 10 as their top two bits: 0xA9 & 0xC0 is 0x80.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

TextPosition position_of(const std::string& text, size_t offset) {
    TextPosition at;
    const size_t end = std::min(offset, text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else if (!is_continuation_byte(text[i])) {
            ++at.column;
        }
    }
    return at;
}

std::string describe(const TextPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

}  // namespace quarnhost
