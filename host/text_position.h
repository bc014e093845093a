// Where a byte of a text file lies, as an editor shows it.
#pragma once

#include <cstddef>
#include <string>

namespace quarnhost {

struct TextPosition {
    size_t line = 1;    // from 1
    size_t column = 1;  // from 1, in characters of UTF-8 (a continuation byte counts with its lead)
};

// The position of byte `offset` of `text` (the end of the text for an offset past it).
TextPosition position_of(const std::string& text, size_t offset);

// "line L, column C".
std::string describe(const TextPosition& at);

}  // namespace quarnhost
