// How large a scan may be, and the image size a scan file's header declares.
//
// A valid 20,000 x 20,000 scan took 1.6 GB to read before its paper failed, and with a worker per
// core a few such files took the machine down. The size is therefore read from the file's header
// and a scan past these limits is refused before anything is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

// Twice the long side of an A3 page at 600 dpi (9921 px): no page scan is longer.
constexpr uint64_t kMaxScanSide = 20000;
// An A3 page at 600 dpi (7016 x 9921, 69.6 million pixels) twice over, with room; an A4 page at
// 1200 dpi (9921 x 14031, 139 million) still fits. A colour scan this large takes 450 MB decoded,
// 600 MB with its gray copy.
constexpr uint64_t kMaxScanPixels = 150000000;
// Room for what a file holds besides its pixels (previews, colour profiles, text).
constexpr uint64_t kScanMetadataBytes = uint64_t{64} << 20;
// The largest file a scan within the limits can be: 48-bit colour without compression (6 bytes a
// pixel, the widest a scanner writes) and its metadata. A larger file is refused unread, so that
// its bytes are never held in memory; that also bounds the formats whose size is not looked at.
constexpr uint64_t kMaxScanFileBytes = kMaxScanPixels * 6 + kScanMetadataBytes;

struct ImageSize {
    uint64_t width = 0;
    uint64_t height = 0;
    bool known() const { return width > 0 && height > 0; }
};

// The size the header of the image file in data declares, for every format the image library
// decodes from a scan file but DICOM: JPEG (libjpeg's own header read), PNG, BMP, TIFF and BigTIFF
// (the first page, which the image library reads), WebP, JPEG 2000 (file and code stream),
// OpenEXR, PNM, PAM, PFM, Sun raster and Radiance HDR. Each is read from a few bytes at the start
// of the file, as the format's decoder reads it. Unknown (0 x 0) for DICOM, whose size lies behind
// a walk of its data elements, for other data and for a header that is cut or malformed: those
// are left to the image library, which refuses more than 2^30 pixels (and a header it cannot
// read), and to kMaxScanFileBytes.
ImageSize declared_image_size(const unsigned char* data, size_t size);

// Whether a scan of this size is read: neither side past kMaxScanSide, at most kMaxScanPixels.
bool within_scan_limits(ImageSize size);

}  // namespace quarn
