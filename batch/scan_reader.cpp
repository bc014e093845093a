#include "batch/scan_reader.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/scan_size.h"
#include "common/logger.h"
#include "common/recycled_images.h"
#include "common/regular_file.h"

namespace quarn {
namespace {

// Decoding at an eighth of the size still reads every bit of the entropy-coded data, which is
// what reveals a cut or a corrupt stretch, while it skips most of the inverse transforms: about
// 2 ms for a 1304 x 1845 colour scan against 17 ms for the image library's colour read.
constexpr unsigned kCheckScaleDenominator = 8;
// Rows looked at first for colour: print and ink are taller than this, so a colour scan usually
// shows a pixel of colour in a small share of its rows.
constexpr int kColourProbeRowStep = 16;
// A scan file's bytes are read into a buffer of a multiple of this, so that files of a batch,
// which differ in length, share their buffers.
constexpr size_t kFileBufferStep = size_t(1) << 20;

// The reader's lines carry its name, whichever of its steps writes them.
constexpr const char* kReadScan = "read_scan";

// What libjpeg's file source inserts where a JPEG file ends early.
constexpr unsigned char kEndMarker[2] = {0xFF, 0xD9};

// libjpeg reports damaged data as warnings and goes on with grey blocks; these are the ones that
// say image data is missing or was decoded from garbage. Others (an unknown JFIF revision, a bad
// ICC profile, an odd progression) leave the image whole.
bool is_damage_warning(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:          // the file ends before the image
        case JWRN_HIT_MARKER:        // a scan's data ends before its blocks
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_EXTRANEOUS_DATA:   // data left over: the decoder lost step inside the scan
        case JWRN_MUST_RESYNC:       // a restart marker missing: blocks lost
            return true;
        default:
            return false;
    }
}

struct CheckErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool damaged;
    // Set once every row is decoded: what the decoder says while it reads on to the end marker
    // (padding before it, the marker itself missing) cannot touch the image any more, and such
    // files come from working scanners.
    bool imageComplete;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
    CheckErrors* errors = reinterpret_cast<CheckErrors*>(cinfo->err);
    errors->damaged = true;
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// The decoder reads a little ahead of the bits it needs, so a file that lacks only its end marker
// meets the end of the file while its last row of blocks is decoded. That alone loses nothing: a
// cut inside the row also makes the decoder run out of bits, which it reports as a hit marker.
bool is_end_of_file_after_last_row(j_common_ptr cinfo) {
    if (cinfo->err->msg_code != JWRN_JPEG_EOF || !cinfo->is_decompressor) return false;
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    return !d->progressive_mode && d->total_iMCU_rows > 0 && d->input_iMCU_row + 1 >= d->total_iMCU_rows;
}

void on_message(j_common_ptr cinfo, int level) {
    CheckErrors* errors = reinterpret_cast<CheckErrors*>(cinfo->err);
    if (level >= 0 || errors->damaged || errors->imageComplete || !is_damage_warning(cinfo->err->msg_code))
        return;
    if (is_end_of_file_after_last_row(cinfo)) return;
    errors->damaged = true;
    (*cinfo->err->format_message)(cinfo, errors->message);
}

// Decodes the JPEG in data at a reduced size and discards the rows. Only trivially destructible
// objects live here, since libjpeg's errors leave by longjmp. False with the message when the data
// is damaged; true when it is complete or too large to check.
bool check_jpeg_data(const unsigned char* data, size_t size, CheckErrors& errors) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_error;
    errors.mgr.emit_message = on_message;
    errors.damaged = false;
    errors.imageComplete = false;
    errors.message[0] = '\0';
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // From memory as from a file: at the end of the data libjpeg's source warns of the end of the
    // file and inserts an end-of-image marker, so what is said below is the same for both.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // A scan this large is refused before the check; a progressive JPEG of that size would make
    // the check buffer all its coefficients first.
    if (static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxScanPixels) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = kCheckScaleDenominator;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    // Luminance alone where the decoder converts to it directly; other colour spaces (CMYK) keep
    // their own output, which the decoder always supports.
    if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
    errors.imageComplete = true;
    jpeg_finish_decompress(&cinfo);  // reads on to the end-of-image marker
    jpeg_destroy_decompress(&cinfo);
    return !errors.damaged;
}

bool is_jpeg(const unsigned char* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// The decoder's message when the JPEG in data is cut or damaged; empty when it is whole or no JPEG.
std::string jpeg_problem_in(const unsigned char* data, size_t size) {
    if (!is_jpeg(data, size)) return {};
    std::unique_ptr<CheckErrors> errors(new CheckErrors());
    if (check_jpeg_data(data, size, *errors)) return {};
    return errors->message;
}

bool row_has_colour(const cv::Mat& scan, int y) {
    const uchar* p = scan.ptr<uchar>(y);
    const uchar* end = p + static_cast<size_t>(scan.cols) * 3;
    for (; p != end; p += 3)
        if (p[0] != p[1] || p[1] != p[2]) return true;
    return false;
}

// A JPEG whose data stops without its end-of-image marker.
bool jpeg_without_end_marker(const unsigned char* b, size_t n) {
    return is_jpeg(b, n) && !(n >= 5 && b[n - 2] == 0xFF && b[n - 1] == 0xD9);
}

// Reads the file's first size bytes into a recycled buffer of at least size + 2 bytes, the room
// for an end marker after them; false when they cannot all be read (an empty file, a file that
// shrank meanwhile, a failed read).
bool read_file_bytes(RegularFile& file, size_t size, cv::Mat& buffer) {
    if (size == 0) return false;
    buffer = recycled_image();
    const size_t room = size + sizeof kEndMarker;
    buffer.create(1, static_cast<int>((room + kFileBufferStep - 1) / kFileBufferStep * kFileBufferStep), CV_8U);
    return file.read_up_to(buffer.data, size) == size;
}

// The file opened for a scan, and its size, when it may be read; otherwise the reason is logged.
bool open_scan(const std::string& path, RegularFile& file, size_t& size) {
    if (!file.is_open()) {
        if (file.not_regular()) {
            QLOG_AS(Warn, kReadScan) << path << " is " << file.problem() << ", not a regular file: not read";
        } else {
            QLOG_AS(Trace, kReadScan) << path << " cannot be opened: " << file.problem();
        }
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(file.status().st_size);
    if (length > kMaxScanFileBytes) {
        QLOG_AS(Warn, kReadScan) << path << " holds " << length << " bytes, more than a scan of at most "
                                 << kMaxScanPixels << " pixels can: not read";
        return false;
    }
    size = static_cast<size_t>(length);
    return true;
}

}  // namespace

std::string jpeg_data_problem(const std::string& path) {
    RegularFile file(path);
    if (!file.is_open() || static_cast<uint64_t>(file.status().st_size) > kMaxScanFileBytes) return {};
    const size_t size = static_cast<size_t>(file.status().st_size);
    cv::Mat buffer;
    if (!read_file_bytes(file, size, buffer)) return {};
    return jpeg_problem_in(buffer.data, size);
}

cv::Mat read_scan(const std::string& path, bool colour) {
    // One descriptor from the test of the file to its last byte: a name changed meanwhile cannot
    // slip in a pipe or a device.
    RegularFile file(path);
    size_t size = 0;
    if (!open_scan(path, file, size)) return cv::Mat();
    cv::Mat buffer;
    if (!read_file_bytes(file, size, buffer)) {
        QLOG(Trace) << path << " empty or not read whole";
        return cv::Mat();
    }
    const unsigned char* data = buffer.data;
    // The size the header declares decides before any pixel is decoded: a valid scan of 20,000 x
    // 20,000 pixels took 1.6 GB to decode.
    const ImageSize declared = declared_image_size(data, size);
    if (declared.known() && !within_scan_limits(declared)) {
        QLOG(Warn) << path << " is " << declared.width << " x " << declared.height << " pixels, more than a scan may be ("
                   << kMaxScanSide << " a side, " << kMaxScanPixels << " in all): not read";
        return cv::Mat();
    }
    const std::string problem = jpeg_problem_in(data, size);
    if (!problem.empty()) {
        QLOG(Trace) << path << " data cut short or damaged: " << problem;
        return cv::Mat();
    }
    // Where a file ends, libjpeg's file source inserts an end-of-image marker, which the image
    // library's memory source does not: it decodes the blocks it then runs out of bits for
    // differently. Given the marker, a JPEG without one decodes from memory as from its file.
    size_t decoded = size;
    if (jpeg_without_end_marker(data, size)) {
        std::memcpy(buffer.data + size, kEndMarker, sizeof kEndMarker);
        decoded += sizeof kEndMarker;
    }
    // Decoded from the file's bytes into a recycled buffer: the image library's own read would
    // map a new one for every scan.
    const int flags = colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE;
    cv::Mat scan = recycled_image();
    // The image library refuses some files by exception (a size past its limit) rather than with
    // an empty image.
    try {
        cv::imdecode(buffer.colRange(0, static_cast<int>(decoded)), flags, &scan);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
    // A file whose header decodes and whose data does not (a cut PNG or BMP) comes back empty
    // but typed as a colour image, which the gray steps after reading refuse by assertion.
    if (scan.empty()) return cv::Mat();
    return scan;
}

bool holds_no_colour(const cv::Mat& scan) {
    if (scan.empty() || scan.depth() != CV_8U) return false;
    if (scan.channels() == 1) return true;
    if (scan.channels() != 3) return false;
    for (int y = 0; y < scan.rows; y += kColourProbeRowStep)
        if (row_has_colour(scan, y)) return false;
    for (int y = 0; y < scan.rows; ++y)
        if (y % kColourProbeRowStep != 0 && row_has_colour(scan, y)) return false;
    return true;
}

LoadedScan load_scan(const std::string& path, bool colour, const char* logAs) {
    LoadedScan scan;
    scan.image = read_scan(path, colour);
    if (scan.image.empty()) QLOG_AS(Trace, logAs) << path << " imread empty!";
    scan.noColour = colour && holds_no_colour(scan.image);
    if (scan.noColour) QLOG_AS(Warn, logAs) << path << " holds no colour: its score boxes are not read";
    // An unreadable colour scan goes on as an empty gray one and ends unregistered.
    scan.gray = scan.image;
    if (colour && !scan.image.empty()) {
        scan.gray = recycled_image();
        cv::cvtColor(scan.image, scan.gray, cv::COLOR_BGR2GRAY);
    }
    return scan;
}

}  // namespace quarn
