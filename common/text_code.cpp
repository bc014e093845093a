#include "common/text_code.h"

#include <cerrno>
#include <climits>

#include <iconv.h>

namespace tvk {

int code_convert(const char* fromCharset, const char* toCharset, const char* in, size_t inLen, char* out,
                 size_t outCap) {
    if (in == nullptr && inLen > 0) {
        errno = EINVAL;
        return -1;
    }
    // The result must fit the int the callers receive.
    if (outCap > static_cast<size_t>(INT_MAX)) outCap = static_cast<size_t>(INT_MAX);

    iconv_t cd = iconv_open(toCharset, fromCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;

    // iconv takes a non-const input pointer but never writes through it.
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLen;
    char* outPtr = out;
    size_t outLeft = outCap;
    bool ok = iconv(cd, inLen > 0 ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    // Flush the shift state for stateful target charsets; a no-op for GB2312.
    if (ok) ok = iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);

    const int savedErrno = errno;
    iconv_close(cd);
    errno = savedErrno;
    if (!ok) return -1;
    return static_cast<int>(outCap - outLeft);
}

}  // namespace tvk
