#include "batch/scan_size.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace quarn {
namespace {

// Text headers (PNM, PAM, PFM, Radiance HDR) are looked at this far: comments longer than that
// are no scanner's, and a file of binary data after a text signature is not searched to its end.
constexpr size_t kMaxTextHeaderBytes = size_t{1} << 16;
// Digits of a size in a text header: more would overflow, and no image is that large.
constexpr size_t kMaxSizeDigits = 12;
// The version numbers after a TIFF file's byte order mark.
constexpr uint64_t kClassicTiff = 42, kBigTiff = 43;
// A JPEG 2000 file (rather than a bare code stream) opens with this box.
constexpr unsigned char kJp2Signature[12] = {0, 0, 0, 0x0c, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};

// Bounded reads of big- and little-endian numbers: false past the end of the data.
class Bytes {
public:
    Bytes(const unsigned char* data, size_t size, bool bigEndian = true) : d_(data), n_(size), big_(bigEndian) {}

    bool has(size_t at, size_t count) const { return at <= n_ && count <= n_ - at; }
    bool starts(size_t at, const char* text) const {
        const size_t len = std::strlen(text);
        return has(at, len) && std::memcmp(d_ + at, text, len) == 0;
    }
    bool read(size_t at, size_t count, uint64_t& value) const {
        if (!has(at, count)) return false;
        value = 0;
        for (size_t k = 0; k < count; ++k) {
            const uint64_t byte = d_[at + (big_ ? k : count - 1 - k)];
            value = (value << 8) | byte;
        }
        return true;
    }
    uint64_t get(size_t at, size_t count) const {
        uint64_t v = 0;
        return read(at, count, v) ? v : 0;
    }
    unsigned char at(size_t k) const { return d_[k]; }
    // The position of the first zero byte from `from` on, or size() when there is none.
    size_t zero_from(size_t from) const {
        if (from >= n_) return n_;
        const void* z = std::memchr(d_ + from, 0, n_ - from);
        return z ? static_cast<size_t>(static_cast<const unsigned char*>(z) - d_) : n_;
    }
    size_t size() const { return n_; }

private:
    const unsigned char* d_;
    size_t n_;
    bool big_;
};

struct HeaderErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void on_header_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<HeaderErrors*>(cinfo->err)->jump, 1); }

void on_header_message(j_common_ptr, int) {}  // a warning in a header leaves its size as it is

// libjpeg's own header read: the size the decoder itself would use. Only trivially destructible
// objects live here, since libjpeg's errors leave by longjmp.
ImageSize jpeg_size(const unsigned char* data, size_t size) {
    jpeg_decompress_struct cinfo;
    HeaderErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_header_error;
    errors.mgr.emit_message = on_header_message;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const ImageSize out{cinfo.image_width, cinfo.image_height};
    jpeg_destroy_decompress(&cinfo);
    return out;
}

ImageSize png_size(const Bytes& b) {
    if (!b.starts(12, "IHDR")) return {};
    return {b.get(16, 4), b.get(20, 4)};
}

// The info header's size tells the old OS/2 header (16-bit sides) from the later ones (signed
// 32-bit sides, a negative height for rows stored top down).
ImageSize bmp_size(const unsigned char* data, size_t size) {
    const Bytes b(data, size, false);
    const uint64_t infoSize = b.get(14, 4);
    if (infoSize == 12) return {b.get(18, 2), b.get(20, 2)};
    if (infoSize < 16 || !b.has(18, 8)) return {};
    const int64_t width = static_cast<int32_t>(b.get(18, 4));
    const int64_t height = static_cast<int32_t>(b.get(22, 4));
    if (width <= 0) return {};
    return {static_cast<uint64_t>(width), static_cast<uint64_t>(height < 0 ? -height : height)};
}

// The first directory's ImageWidth and ImageLength, in classic TIFF (32-bit offsets, 12-byte
// entries) and in BigTIFF (64-bit offsets, 20-byte entries).
ImageSize tiff_size(const unsigned char* data, size_t size, bool bigTiff) {
    const Bytes b(data, size, data[0] == 'M');
    constexpr uint64_t kImageWidth = 256, kImageLength = 257;
    constexpr uint64_t kShort = 3, kLong = 4, kLong8 = 16;
    const size_t offsetBytes = bigTiff ? 8 : 4;
    const size_t countBytes = bigTiff ? 8 : 2;
    const size_t entryBytes = bigTiff ? 20 : 12;
    const size_t valueAt = bigTiff ? 12 : 8;
    uint64_t directory = 0, entries = 0;
    if (!b.read(bigTiff ? 8 : 4, offsetBytes, directory) || directory > size) return {};
    if (!b.read(static_cast<size_t>(directory), countBytes, entries)) return {};
    ImageSize out;
    const size_t first = static_cast<size_t>(directory) + countBytes;
    for (uint64_t k = 0; k < entries && b.has(first + k * entryBytes, entryBytes); ++k) {
        const size_t entry = first + static_cast<size_t>(k) * entryBytes;
        const uint64_t tag = b.get(entry, 2), type = b.get(entry + 2, 2);
        if (tag != kImageWidth && tag != kImageLength) continue;
        const size_t valueBytes = type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
        if (valueBytes == 0) return {};
        (tag == kImageWidth ? out.width : out.height) = b.get(entry + valueAt, valueBytes);
    }
    return out;
}

// The lossy frame's header, the lossless stream's first bits, or the extended canvas.
ImageSize webp_size(const unsigned char* data, size_t size) {
    const Bytes b(data, size, false);
    if (b.starts(12, "VP8 ")) {
        if (!b.has(23, 7) || b.at(23) != 0x9d || b.at(24) != 0x01 || b.at(25) != 0x2a) return {};
        return {b.get(26, 2) & 0x3fff, b.get(28, 2) & 0x3fff};
    }
    if (b.starts(12, "VP8L")) {
        if (!b.has(20, 5) || b.at(20) != 0x2f) return {};
        const uint64_t bits = b.get(21, 4);
        return {(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
    }
    if (b.starts(12, "VP8X")) {
        if (!b.has(24, 6)) return {};
        return {b.get(24, 3) + 1, b.get(27, 3) + 1};
    }
    return {};
}

// The code stream's SIZ segment: the image area is the grid's size less its offset.
ImageSize j2k_size(const Bytes& b, size_t at) {
    uint64_t x = 0, y = 0, x0 = 0, y0 = 0;
    if (!b.read(at + 8, 4, x) || !b.read(at + 12, 4, y) || !b.read(at + 16, 4, x0) || !b.read(at + 20, 4, y0))
        return {};
    if (x <= x0 || y <= y0) return {};
    return {x - x0, y - y0};
}

// A JP2 file's boxes, then those of its header box, down to the image header box.
ImageSize jp2_size(const Bytes& b) {
    size_t at = 12, end = b.size();
    while (b.has(at, 8)) {
        uint64_t length = b.get(at, 4);
        size_t header = 8;
        if (length == 1) {
            length = b.get(at + 8, 8);
            header = 16;
        }
        if (length == 0) length = end - at;
        if (length < header || length > end - at) return {};
        if (b.starts(at + 4, "ihdr")) return {b.get(at + header + 4, 4), b.get(at + header, 4)};
        if (b.starts(at + 4, "jp2h")) {
            end = at + static_cast<size_t>(length);
            at += header;
        } else {
            at += static_cast<size_t>(length);
        }
    }
    return {};
}

// OpenEXR: the attributes of the (first) header, each a name, a type name, a length and a value,
// up to an empty name; the data window holds the first and last pixel of each axis, inclusive.
ImageSize exr_size(const unsigned char* data, size_t size) {
    const Bytes b(data, size, false);
    size_t at = 8;  // after the magic number and the version field
    while (b.has(at, 1) && b.at(at) != 0) {
        const size_t nameEnd = b.zero_from(at);
        const size_t typeEnd = b.zero_from(nameEnd + 1);
        uint64_t length = 0;
        if (typeEnd >= size || !b.read(typeEnd + 1, 4, length) || !b.has(typeEnd + 5, static_cast<size_t>(length)))
            return {};
        const size_t value = typeEnd + 5;
        const std::string name(reinterpret_cast<const char*>(data + at), nameEnd - at);
        const std::string type(reinterpret_cast<const char*>(data + nameEnd + 1), typeEnd - nameEnd - 1);
        if (name == "dataWindow" && type == "box2i" && length == 16) {
            const int64_t xMin = static_cast<int32_t>(b.get(value, 4)), yMin = static_cast<int32_t>(b.get(value + 4, 4));
            const int64_t xMax = static_cast<int32_t>(b.get(value + 8, 4)), yMax = static_cast<int32_t>(b.get(value + 12, 4));
            if (xMax < xMin || yMax < yMin) return {};
            return {static_cast<uint64_t>(xMax - xMin + 1), static_cast<uint64_t>(yMax - yMin + 1)};
        }
        at = value + static_cast<size_t>(length);
    }
    return {};
}

// The words of a text header, separated by white space, with "#" comments to the end of a line.
class TextHeader {
public:
    TextHeader(const unsigned char* data, size_t size, size_t from)
        : d_(data), n_(size < kMaxTextHeaderBytes ? size : kMaxTextHeaderBytes), at_(from) {}

    bool word(std::string& out) {
        skip_space();
        out.clear();
        while (at_ < n_ && !is_space(d_[at_]) && d_[at_] != '#') out.push_back(static_cast<char>(d_[at_++]));
        return !out.empty();
    }
    bool number(uint64_t& value) {
        std::string w;
        if (!word(w) || w.size() > kMaxSizeDigits) return false;
        value = 0;
        for (char c : w) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        return true;
    }

private:
    static bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skip_space() {
        while (at_ < n_) {
            if (d_[at_] == '#') {
                while (at_ < n_ && d_[at_] != '\n') ++at_;
            } else if (is_space(d_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }

    const unsigned char* d_;
    size_t n_;
    size_t at_;
};

// PNM (P1 to P6) and PFM: width and height are the first two numbers after the signature.
ImageSize pnm_size(const unsigned char* data, size_t size) {
    TextHeader text(data, size, 2);
    ImageSize out;
    if (!text.number(out.width) || !text.number(out.height)) return {};
    return out;
}

// PAM: "WIDTH" and "HEIGHT" lines before "ENDHDR".
ImageSize pam_size(const unsigned char* data, size_t size) {
    TextHeader text(data, size, 2);
    ImageSize out;
    for (std::string w; text.word(w) && w != "ENDHDR";) {
        if (w == "WIDTH" && !text.number(out.width)) return {};
        if (w == "HEIGHT" && !text.number(out.height)) return {};
    }
    return out;
}

// Radiance HDR: header lines up to an empty one, then the resolution line "-Y <height> +X
// <width>", the only orientation the image library reads.
ImageSize hdr_size(const unsigned char* data, size_t size) {
    const size_t n = size < kMaxTextHeaderBytes ? size : kMaxTextHeaderBytes;
    size_t at = 0;
    while (at + 1 < n && !(data[at] == '\n' && data[at + 1] == '\n')) ++at;
    if (at + 1 >= n) return {};
    TextHeader text(data, size, at + 2);
    std::string y, x;
    ImageSize out;
    if (!text.word(y) || y != "-Y" || !text.number(out.height) || !text.word(x) || x != "+X" ||
        !text.number(out.width))
        return {};
    return out;
}

bool is_space_byte(const Bytes& b, size_t at) {
    return b.has(at, 1) && (b.at(at) == ' ' || (b.at(at) >= '\t' && b.at(at) <= '\r'));
}

}  // namespace

ImageSize declared_image_size(const unsigned char* data, size_t size) {
    const Bytes b(data, size);
    if (b.starts(0, "\xFF\xD8\xFF")) return jpeg_size(data, size);
    if (b.starts(0, "\x89PNG\r\n\x1a\n")) return png_size(b);
    if (b.starts(0, "BM")) return bmp_size(data, size);
    if (b.starts(0, "II") || b.starts(0, "MM")) {
        const uint64_t version = Bytes(data, size, data[0] == 'M').get(2, 2);
        if (version == kClassicTiff || version == kBigTiff) return tiff_size(data, size, version == kBigTiff);
    }
    if (b.starts(0, "RIFF") && b.starts(8, "WEBP")) return webp_size(data, size);
    if (b.get(0, 4) == 0x59a66a95) return {b.get(4, 4), b.get(8, 4)};  // Sun raster
    if (b.starts(0, "\xFF\x4F\xFF\x51")) return j2k_size(b, 0);
    if (b.has(0, sizeof kJp2Signature) && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
        return jp2_size(b);
    if (b.has(0, 2) && data[0] == 'P' && is_space_byte(b, 2)) {
        if (data[1] >= '1' && data[1] <= '6') return pnm_size(data, size);
        if (data[1] == 'F' || data[1] == 'f') return pnm_size(data, size);
        if (data[1] == '7') return pam_size(data, size);
    }
    if (b.starts(0, "#?RADIANCE") || b.starts(0, "#?RGBE")) return hdr_size(data, size);
    if (b.get(0, 4) == 0x762f3101) return exr_size(data, size);
    return {};
}

bool within_scan_limits(ImageSize size) {
    if (size.width > kMaxScanSide || size.height > kMaxScanSide) return false;
    return size.width * size.height <= kMaxScanPixels;
}

}  // namespace quarn
