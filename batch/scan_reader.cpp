#include "batch/scan_reader.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "common/recycled_images.h"

namespace quarn {
namespace {

// Decoding at an eighth of the size still reads every bit of the entropy-coded data, which is
// what reveals a cut or a corrupt stretch, while it skips most of the inverse transforms: about
// 2 ms for a 1304 x 1845 colour scan against 17 ms for the image library's colour read.
constexpr unsigned kCheckScaleDenominator = 8;
// Past the image library's own pixel limit the scan is refused anyway; a progressive JPEG of that
// size would make the check buffer all its coefficients first.
constexpr double kMaxCheckedPixels = 1 << 30;
// Rows looked at first for colour: print and ink are taller than this, so a colour scan usually
// shows a pixel of colour in a small share of its rows.
constexpr int kColourProbeRowStep = 16;
// A scan file's bytes are read into a buffer of a multiple of this, so that files of a batch,
// which differ in length, share their buffers.
constexpr size_t kFileBufferStep = size_t(1) << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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

// Decodes the JPEG of `file` at a reduced size and discards the rows. Only trivially destructible
// objects live here, since libjpeg's errors leave by longjmp. False with the message when the data
// is damaged; true when it is complete or too large to check.
bool check_jpeg_file(std::FILE* file, CheckErrors& errors) {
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
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (static_cast<double>(cinfo.image_width) * cinfo.image_height > kMaxCheckedPixels) {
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

bool row_has_colour(const cv::Mat& scan, int y) {
    const uchar* p = scan.ptr<uchar>(y);
    const uchar* end = p + static_cast<size_t>(scan.cols) * 3;
    for (; p != end; p += 3)
        if (p[0] != p[1] || p[1] != p[2]) return true;
    return false;
}

// A JPEG whose data stops without its end-of-image marker: the image library fills in the blocks
// it ran out of bits for differently from a file than from memory.
bool jpeg_without_end_marker(const cv::Mat& bytes) {
    const uchar* b = bytes.ptr<uchar>(0);
    const size_t n = bytes.total();
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && !(n >= 5 && b[n - 2] == 0xFF && b[n - 1] == 0xD9);
}

// The file's bytes, in a recycled buffer; empty when it cannot be read.
cv::Mat read_file_bytes(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return cv::Mat();
    const long length = std::ftell(file.get());
    if (length <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return cv::Mat();
    const size_t size = static_cast<size_t>(length);
    cv::Mat buffer = recycled_image();
    buffer.create(1, static_cast<int>((size + kFileBufferStep - 1) / kFileBufferStep * kFileBufferStep), CV_8U);
    if (std::fread(buffer.data, 1, size, file.get()) != size) return cv::Mat();
    return buffer.colRange(0, static_cast<int>(size));
}

}  // namespace

std::string jpeg_data_problem(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {};
    unsigned char head[3] = {0, 0, 0};
    const bool isJpeg = std::fread(head, 1, sizeof head, file.get()) == sizeof head && head[0] == 0xFF &&
                        head[1] == 0xD8 && head[2] == 0xFF;
    if (!isJpeg) return {};
    std::rewind(file.get());
    std::unique_ptr<CheckErrors> errors(new CheckErrors());
    if (check_jpeg_file(file.get(), *errors)) return {};
    return errors->message;
}

cv::Mat read_scan(const std::string& path, bool colour) {
    const std::string problem = jpeg_data_problem(path);
    if (!problem.empty()) {
        QLOG(Trace) << path << " data cut short or damaged: " << problem;
        return cv::Mat();
    }
    // Decoded from the file's bytes into a recycled buffer: the image library's own read would
    // map a new one for every scan. It reads the few files that need it itself, so that every scan
    // is exactly what it reads.
    const int flags = colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE;
    cv::Mat scan = recycled_image();
    // The image library refuses some files by exception (a size past its limit) rather than with
    // an empty image.
    try {
        const cv::Mat bytes = read_file_bytes(path);
        if (bytes.empty() || jpeg_without_end_marker(bytes)) {
            scan = cv::imread(path, flags);
        } else {
            cv::imdecode(bytes, flags, &scan);
        }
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
