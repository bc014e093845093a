// Code reader: the order of the attempts of the zbar path, the text conversion and one code box.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/opencv_util.h"
#include "common/template_items.h"
#include "common/text_code.h"
#include "marks/code_reader.h"

namespace {

// Contrast stretch for faint prints: greys below 160 get darker, those between 160 and 220 are
// spread over 120 to 240.
constexpr double kStretchX1 = 160, kStretchY1 = 120, kStretchX2 = 220, kStretchY2 = 240;

// The threshold sweep starts at the grey that separates most prints from paper and stays inside
// the open range (kSweepLow, kSweepHigh).
constexpr int kSweepStart = 170;
constexpr int kSweepLow = 30;
constexpr int kSweepHigh = 230;
constexpr int kMaxOpening = 3;

// Arguments of read_codes for one code box.
constexpr int kBoxSweepStep = 5;
constexpr int kBoxSweepMaxTry = 10;

// One Code 128 attempt: the image, then its openings while no text leads. An opening with a 1 x 1
// rectangle leaves the image as it is, so it is left out: it would count the same lines twice.
void tally_with_openings(const cv::Mat& gray, quarn::Code128Tally& tally) {
    tally.add(quarn::scan_code_symbols(gray, kZbarCode128));
    for (int k = 2; k <= kMaxOpening && tally.leader().empty(); ++k) {
        cv::Mat opened;
        cv::morphologyEx(gray, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
        tally.add(quarn::scan_code_symbols(opened, kZbarCode128));
    }
}

}  // namespace

namespace quarn {

std::vector<int> threshold_sweep_order(int step, int maxTry) {
    std::vector<int> order;
    int t = kSweepStart, up = 0, down = 0;
    bool moveUp = true;
    for (int attempt = 0; kSweepLow < t && t < kSweepHigh && attempt <= maxTry; ++attempt) {
        order.push_back(t);
        if (moveUp) {
            t = kSweepStart + step * ++up;
            if (t > kSweepHigh)
                t = kSweepStart - step * ++down;
        } else {
            t = kSweepStart - step * ++down;
            if (t < kSweepLow)
                t = kSweepStart + step * ++up;
        }
        moveUp = !moveUp;
    }
    return order;
}

bool code_text_to_gb2312(const char* data, size_t len, std::string& out) {
    char buffer[kCodeTextBuffer] = {0};
    const int written = tvk::code_convert("utf-8", "gb2312", data, len, buffer, sizeof(buffer) - 1);
    if (written < 0)
        return false;
    out.assign(buffer, static_cast<size_t>(written));
    return true;
}

void Code128Tally::add(const std::vector<CodeSymbol>& symbols) {
    for (const CodeSymbol& symbol : symbols) {
        // A symbol without data is no reading of a code box.
        if (symbol.text.empty())
            continue;
        auto it = std::find_if(tally_.begin(), tally_.end(),
                               [&](const CodeSymbol& seen) { return seen.text == symbol.text; });
        if (it == tally_.end())
            tally_.push_back(symbol);
        else
            it->lines += symbol.lines;
    }
}

std::string Code128Tally::leader() const {
    const CodeSymbol* best = nullptr;
    bool tie = false;
    for (const CodeSymbol& symbol : tally_) {
        if (best && symbol.lines == best->lines)
            tie = true;
        if (!best || symbol.lines > best->lines) {
            best = &symbol;
            tie = false;
        }
    }
    return best && !tie && best->lines >= kMinCode128Lines ? best->text : std::string();
}

std::string read_code_box(const cv::Mat& region, int boxType) {
    int symbology = 0, hint = 0;
    if (boxType == preinfo::STU_BARCODE) {
        symbology = kZbarCode128;
        hint = kZxingCode128;
    } else if (boxType == preinfo::STU_QRCODE) {
        symbology = kZbarQrCode;
        hint = kZxingQrCode;
    } else {
        return "";
    }
    const std::vector<std::string> texts = read_codes(region, symbology, kBoxSweepStep, kBoxSweepMaxTry);
    if (!texts.empty())
        return texts.front();
    // ZXing's source makes its own grey copy of a colour region, the way read_codes does.
    return decode_by_zxing(region, hint);
}

}  // namespace quarn

int utf8_to_gb2312(const char* in, size_t len, char* out, size_t outSize) {
    if (outSize == 0)
        return -1;
    // One byte stays free so that the zero-filled buffer keeps its terminator.
    return tvk::code_convert("utf-8", "gb2312", in, len, out, outSize - 1) < 0 ? -1 : 0;
}

std::vector<std::string> decode_by_zbar_morph(const cv::Mat& gray, int symbology) {
    std::vector<std::string> texts = decode_by_zbar(gray, symbology);
    for (int k = 1; k <= kMaxOpening && texts.empty(); ++k) {
        // Opening removes dark specks that break the bars and modules apart.
        cv::Mat opened;
        cv::morphologyEx(gray, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
        texts = decode_by_zbar(opened, symbology);
    }
    return texts;
}

std::vector<std::string> read_codes(const cv::Mat& region, int symbology, int step, int maxTry) {
    std::vector<std::string> texts;
    if (region.empty())
        return texts;
    quarn::Code128Tally tally;
    // One attempt with its openings; true once the reading is settled.
    const auto attempt = [&](const cv::Mat& image) {
        if (symbology != kZbarCode128) {
            texts = decode_by_zbar_morph(image, symbology);
            return !texts.empty();
        }
        tally_with_openings(image, tally);
        const std::string leader = tally.leader();
        if (leader.empty())
            return false;
        texts = {leader};
        return true;
    };
    try {
        cv::Mat gray = region;
        if (region.channels() != 1)
            cv::cvtColor(region, gray, region.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);

        if (attempt(gray))
            return texts;

        cv::Mat stretched(gray.size(), gray.type());
        piecewise_linear_stretch(gray, stretched, kStretchX1, kStretchY1, kStretchX2, kStretchY2);
        if (attempt(stretched))
            return texts;

        for (int t : quarn::threshold_sweep_order(step, maxTry)) {
            cv::Mat binary;
            cv::threshold(gray, binary, t, 255, cv::THRESH_BINARY);
            if (attempt(binary))
                break;
        }
    } catch (const std::exception&) {
        // A failed attempt ends the reading; what was found so far is the answer.
    }
    return texts;
}
