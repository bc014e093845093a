// Conversions of the numeric texts a sheet template may hold. None of them throws: a text that
// does not convert is reported to the reader, which turns it into the document's error code.
#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// Optional leading blanks, an optional sign and the leading decimal digits; 0 when there are none.
// Never fails; a value beyond the int32 range saturates.
int32_t leading_int(const std::string& text);

// Leading blanks, an optional sign and at least one decimal digit, in the int32 range; the rest of
// the text is ignored ("12abc" gives 12). False for a text without a leading number or too large.
bool text_to_int(const std::string& text, int32_t& value);

// Leading blanks and a floating-point number as strtod reads it; the rest is ignored. False for a
// text without a leading number or one out of the double range.
bool text_to_double(const std::string& text, double& value);

// A non-empty text of the digits 0 to 9 only, in the int32 range.
bool digits_to_int32(const std::string& text, int32_t& value);

}  // namespace quarn
