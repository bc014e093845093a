// Text-code conversion of decoded code texts (the code reader hands texts on in GB2312).
#pragma once

#include <cstddef>

namespace tvk {

// Converts inLen bytes of `in` from the charset `fromCharset` to `toCharset` with iconv, writing
// at most outCap bytes to `out` and no terminator.
// Returns the number of bytes written (>= 0), or -1 when the conversion cannot be opened, the
// input holds a character the target charset lacks or an incomplete sequence, or the output does
// not fit in outCap bytes. On -1 the content of `out` is unspecified, and errno tells why.
int code_convert(const char* fromCharset, const char* toCharset, const char* in, size_t inLen, char* out,
                 size_t outCap);

}  // namespace tvk
