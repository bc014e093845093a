#include "host/scan_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnhost {
namespace {

struct Signature {
    size_t offset;
    const char* bytes;
    size_t length;
};

// The signatures the image library's decoders test a file by (OpenCV 4.6 imgcodecs): it picks the
// decoder by them alone, whatever the file's name, so a file that starts with none of these is
// decoded by none. The list holds every decoder, also those a build may leave out, so that a file
// the library can read is never called unreadable here. (GDAL reads only when asked by a flag,
// which the library never passes.)
constexpr Signature kSignatures[] = {
    {0, "\xFF\xD8\xFF", 3},                                        // JPEG
    {0, "\x89PNG\r\n\x1A\n", 8},                                   // PNG
    {0, "II\x2A\x00", 4}, {0, "MM\x00\x2A", 4},                    // TIFF
    {0, "II\x2B\x00", 4}, {0, "MM\x00\x2B", 4},                    // BigTIFF
    {0, "BM", 2},                                                  // BMP
    {0, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12},                     // JPEG 2000 file
    {0, "\xFF\x4F\xFF\x51", 4},                                    // JPEG 2000 code stream
    {0, "\x59\xA6\x6A\x95", 4},                                    // Sun raster
    {0, "\x76\x2F\x31\x01", 4},                                    // OpenEXR
    {0, "#?RGBE", 6}, {0, "#?RADIANCE", 10},                       // Radiance HDR
    {128, "DICM", 4},                                              // DICOM
};
// The longest prefix a decoder looks at: the DICOM mark after its 128-byte preamble.
constexpr size_t kSignatureBytes = 132;

bool starts_as_image(const unsigned char* head, size_t n) {
    for (const Signature& s : kSignatures)
        if (n >= s.offset + s.length && std::memcmp(head + s.offset, s.bytes, s.length) == 0) return true;
    // WebP: a RIFF container of the WEBP form.
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return true;
    // Netpbm: P1 to P6, PAM (P7) and PFM (PF, Pf).
    return n >= 2 && head[0] == 'P' && ((head[1] >= '1' && head[1] <= '7') || head[1] == 'F' || head[1] == 'f');
}

}  // namespace

std::string undecodable_scan_reason(const std::string& path) {
    // Looked at by name first, as the library does, so that a device given as a scan is not even
    // opened (opening one can act); without O_NONBLOCK, opening a pipe put there since would wait
    // for a writer.
    struct stat byName {};
    if (::stat(path.c_str(), &byName) == 0 && !S_ISREG(byName.st_mode)) return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
    struct stat st {};
    std::string reason;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else if (st.st_size == 0) {
        reason = "an empty file";
    } else {
        unsigned char head[kSignatureBytes];
        size_t n = 0;
        for (ssize_t got; n < sizeof head && (got = ::read(fd, head + n, sizeof head - n)) != 0;) {
            if (got > 0) n += static_cast<size_t>(got);
            else if (errno != EINTR) break;
        }
        if (!starts_as_image(head, n)) reason = "not an image: its first bytes match no image format";
    }
    ::close(fd);
    return reason;
}

}  // namespace quarnhost
