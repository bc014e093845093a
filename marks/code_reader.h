// Reader of the bar codes (Code 128) and QR codes of a sheet's code boxes. zbar scans the region
// first and again on cleaned-up versions of it; ZXing is a second, independent reader. Every
// decoded text is handed on in GB2312. The functions keep no state.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Symbologies of the zbar path (zbar's own symbol type numbers) and hints of the ZXing path.
constexpr int kZbarQrCode = 64;
constexpr int kZbarCode128 = 128;
constexpr int kZxingCode128 = 32;
constexpr int kZxingQrCode = 4096;

// Texts of the symbols of the requested zbar symbology found in an 8-bit region of one (grey) or
// three (BGR) channels: the plain scan, then the contrast-stretched region, then binarised copies
// at the thresholds of quarn::threshold_sweep_order(step, maxTry); each attempt with up to three
// morphological openings. Stops at the first attempt that yields a text. Never throws: an
// exception on the way leaves what was found so far.
// A Code 128 text counts only once zbar has read it on quarn::kMinCode128Lines scan lines, in one
// attempt or over several, and on more lines than any other text; the attempts go on until one
// does, and the list holds that text alone.
std::vector<std::string> read_codes(const cv::Mat& region, int symbology, int step, int maxTry);

// decode_by_zbar, then on openings with 1 x 1, 2 x 2 and 3 x 3 rectangles while nothing is found.
std::vector<std::string> decode_by_zbar_morph(const cv::Mat& gray, int symbology);

// One zbar scan of an 8-bit grey image for one symbology; texts in zbar's result order, those
// without a GB2312 form dropped. Empty for an empty or non-grey image.
std::vector<std::string> decode_by_zbar(const cv::Mat& gray, int symbology);

// One ZXing decode (Code 128 for hint 32, QR code for 4096) of an 8-bit region; "" when nothing is
// read, for any other hint, or when the text has no GB2312 form.
std::string decode_by_zxing(const cv::Mat& region, int hint);

// Converts len bytes of UTF-8 into GB2312 in out (outSize bytes, zero-filled by the caller), with
// room left for the terminating zero. Returns 0, or -1 when a character has no GB2312 form, the
// input is not UTF-8 or the text does not fit.
int utf8_to_gb2312(const char* in, size_t len, char* out, size_t outSize);

// Console and window diagnostic: decodes the QR code of one image file with both readers and prints
// the results. Always returns 0; a failure is printed as "catch error!" and its message.
int code_read_test(const std::string& path);

namespace quarn {

// Size of the buffer a decoded text is converted into.
constexpr size_t kCodeTextBuffer = 2048;

// The thresholds read_codes tries, in order: 170, then alternately up and down by step (170 +
// step, 170 - step, 170 + 2 step, ...); a value past 230 or below 30 is replaced by the next one
// on the other side, and the sweep ends when that one is out of range too or after maxTry + 1
// values. Step 5 and maxTry 10 give 170 175 165 180 160 185 155 190 150 195 145.
std::vector<int> threshold_sweep_order(int step, int maxTry);

// Converts a decoded UTF-8 text into GB2312; false when it has no GB2312 form or does not fit.
bool code_text_to_gb2312(const char* data, size_t len, std::string& out);

// A symbol of one zbar scan: its text (GB2312) and the number of scan lines zbar read it on (its
// quality: zbar scans every row and every column of the image, and counts each line that gave
// the same text).
struct CodeSymbol {
    std::string text;
    int lines = 0;
};

// decode_by_zbar with the line count of each symbol.
std::vector<CodeSymbol> scan_code_symbols(const cv::Mat& gray, int symbology);

// zbar's Code 128 check character lets a misread line through now and then (two wrong characters
// whose weighted values differ by a multiple of 103), and a soft print that zbar reads on a line
// or two is where such lines come from. A text read on one line is therefore not taken; ZXing
// asks for two equal lines of a linear code too.
constexpr int kMinCode128Lines = 2;

// The scan lines each Code 128 text has been read on so far, over the attempts of one region.
class Code128Tally {
public:
    // Adds the symbols of one scan; those without text are left out.
    void add(const std::vector<CodeSymbol>& symbols);
    // The text read on kMinCode128Lines lines or more and on more lines than any other; "" while
    // there is none.
    std::string leader() const;

private:
    std::vector<CodeSymbol> tally_;  // in the order first read
};

// The text of one code box of the given template kind (5 bar code, 4 QR code): the first text of
// read_codes (step 5, maximum try index 10), else ZXing's; "" when neither reads it or for any
// other kind.
std::string read_code_box(const cv::Mat& region, int boxType);

}  // namespace quarn
