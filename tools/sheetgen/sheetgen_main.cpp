// sheetgen: writes a batch of generated answer-sheet scans with their template and ground truth.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sheetgen/batch_writer.h"

namespace {

// Printed whole to stdout by --help, and to stderr after a bad option or a missing --out. The
// number limits that main checks are not all spelled out here: --papers takes 0 to 100000, --dpi
// 50 to 600 and --noise 0 to 50, so a change to those checks needs a look at this text too.
const char kUsage[] =
    "usage: sheetgen --out FOLDER [options]\n"
    "\n"
    "Writes a batch of synthetic answer-sheet scans, deterministically from a seed:\n"
    "  FOLDER/template.json         sheet template (pageName relative to FOLDER)\n"
    "  FOLDER/pageN.png             template page images\n"
    "  FOLDER/scans/PPPPP_K.jpg     scans: paper PPPPP, K-th image of the paper; the names\n"
    "                               sort in batch order\n"
    "  FOLDER/scans.txt             scan paths relative to FOLDER, in batch order\n"
    "  FOLDER/truth.json            per scan: paper, template page, orientation code, transform;\n"
    "                               per paper: the expected reading of every item\n"
    "\n"
    "options:\n"
    "  --out FOLDER      output folder (created when missing)\n"
    "  --papers N        number of papers (default 3)\n"
    "  --seed S          seed (default 1); the same seed gives the same bytes\n"
    "  --sheet KIND      'anchors' (card type 6/10, default), 'marks' (printed marks,\n"
    "                    card type 5/9, 200 dpi, half-scale coordinates) or 'document'\n"
    "                    (card type 6/10, 300 dpi, registered by four anchor areas on its\n"
    "                    print: title line, header block, examiner's table head and total\n"
    "                    row), scanned as a sheet feeder does at two thirds of the template's\n"
    "                    resolution (about 200 dpi) unless --clean\n"
    "  --gray            gray sheet and scans (card type 10 or 9) instead of colour\n"
    "  --dpi N           template resolution (default 150 for anchors, 200 for marks,\n"
    "                    300 for document)\n"
    "  --clean           no scanner distortion (upright, scale 1, no blur or noise)\n"
    "  --upright         no quarter turns\n"
    "  --no-shuffle      keep each paper's pages in template order\n"
    "  --jpeg-quality LO-HI  range of JPEG qualities (default 50-95)\n"
    "  --noise SIGMA     largest gray noise sigma (default 6)\n"
    "  --bold-letters G,W  print the option letters bold inside the bubbles, at grey level G\n"
    "                    (0 black .. 255) with strokes W pixels wide (such as 40,2)\n"
    "  --bad-cases       add four papers with a blank page, a page of another sheet,\n"
    "                    a truncated JPEG and a zero-byte file\n"
    "  --damaged         add three papers that a batch cannot register (registration marks\n"
    "                    hidden, a heavy tilt, corners cut off), scanned upright in page order,\n"
    "                    with FOLDER/anchors/PPPPP.json: the anchors a person would mark on their\n"
    "                    scans, for quarnhost --reprocess hand --anchors\n"
    "  --help            this text\n";

// Accepts the text only if strtoll consumed all of it: end == text rejects "" and "abc", and a
// character left at end rejects "12x". Leading blanks and a sign pass, as strtoll allows them. The
// value is overwritten even when the result is false.
bool parse_int(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

// "LO-HI" with 1 <= LO <= HI <= 100.
bool parse_range(const char* text, int& lo, int& hi) {
    int a = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing text: "50-95" converts two items and passes, "50-95x" converts
    // three and fails. The three comparisons together bound both ends, and lo and hi stay
    // untouched on failure.
    if (std::sscanf(text, "%d-%d%c", &a, &b, &tail) != 2 || a < 1 || b > 100 || a > b) return false;
    lo = a;
    hi = b;
    return true;
}

// "G,W" with 0 <= G <= 255 and 1 <= W <= 10.
bool parse_letters(const char* text, quarn::sheetgen::BubbleLetters& out) {
    int g = 0, w = 0;
    char tail = 0;
    // Same trailing-character check as in parse_range. "40,2" yields {true, 40, 2}; a rejected
    // text leaves the caller's letters as they were.
    if (std::sscanf(text, "%d,%d%c", &g, &w, &tail) != 2 || g < 0 || g > 255 || w < 1 || w > 10) return false;
    out = {true, g, w};
    return true;
}

}  // namespace

// Collects the command line first and builds the layout and scan options afterwards, so the order
// of options does not matter. Returns 0 on success or --help, 1 when the batch cannot be written
// and 2 for a command-line error.
int main(int argc, char** argv) {
    using namespace quarn::sheetgen;
    BatchOptions options;
    std::string sheet = "anchors";
    bool gray = false;
    // 0 stands for "not given", which the accepted range of 50 to 600 can never produce; the
    // layout then keeps its own resolution.
    long long dpi = 0;
    bool clean = false;
    bool upright = false;
    // 0 means no --jpeg-quality, since parse_range accepts nothing below 1.
    int qualityLo = 0, qualityHi = 0;
    // The unset mark is -1 because 0 is a valid --noise value.
    long long noise = -1;
    BubbleLetters letters;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Guards every read of argv[i + 1] below. A missing or out-of-range value makes its
        // branch's condition false, so the option falls through to the final else and is reported
        // there.
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        // Acts as soon as the loop reaches it, so a bad option earlier on the line still ends with
        // code 2.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--out" && hasValue) {
            options.folder = argv[++i];
        } else if (arg == "--papers" && hasValue && parse_int(argv[i + 1], n) && n >= 0 && n <= 100000) {
            options.papers = static_cast<int>(n);
            ++i;
        } else if (arg == "--seed" && hasValue && parse_int(argv[i + 1], n)) {
            // A negative seed wraps modulo 2^64: -1 becomes 18446744073709551615.
            options.seed = static_cast<uint64_t>(n);
            ++i;
        } else if (arg == "--sheet" && hasValue &&
                   (std::strcmp(argv[i + 1], "anchors") == 0 || std::strcmp(argv[i + 1], "marks") == 0 ||
                    std::strcmp(argv[i + 1], "document") == 0)) {
            sheet = argv[++i];
        } else if (arg == "--dpi" && hasValue && parse_int(argv[i + 1], n) && n >= 50 && n <= 600) {
            dpi = n;
            ++i;
        } else if (arg == "--jpeg-quality" && hasValue && parse_range(argv[i + 1], qualityLo, qualityHi)) {
            ++i;
        } else if (arg == "--noise" && hasValue && parse_int(argv[i + 1], n) && n >= 0 && n <= 50) {
            noise = n;
            ++i;
        } else if (arg == "--bold-letters" && hasValue && parse_letters(argv[i + 1], letters)) {
            ++i;
        } else if (arg == "--gray") {
            gray = true;
        } else if (arg == "--clean") {
            clean = true;
        } else if (arg == "--upright") {
            upright = true;
        } else if (arg == "--no-shuffle") {
            options.shufflePages = false;
        } else if (arg == "--bad-cases") {
            options.badCases = true;
        } else if (arg == "--damaged") {
            options.damagedCases = true;
        } else {
            // Names the option and not its value: "--dpi 20" is reported as '--dpi'.
            std::fprintf(stderr, "sheetgen: bad option '%s'\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // Checked after the loop because --out may stand anywhere; an empty folder name is refused
    // here too.
    if (options.folder.empty()) {
        std::fprintf(stderr, "sheetgen: --out is required\n\n%s", kUsage);
        return 2;
    }
    // Replaces the whole layout, so the colour, dpi and letter settings must come after it.
    options.layout = sheet == "marks" ? printed_mark_layout(!gray) : sheet == "document" ? document_layout() : standard_layout();
    options.layout.colour = !gray;
    if (dpi > 0) options.layout.dpi = static_cast<int>(dpi);
    options.layout.optionLetters = letters;
    // Document sheets are printed at 300 dpi and scanned at 200.
    if (sheet == "document") options.scan = ScanOptions::sheet_feeder(2.0 / 3.0);
    // Replaces all scan options, including the sheet feeder's, so it must come before the single
    // overrides below. With --clean --noise 3 the scan is clean except for a noise limit of 3.
    if (clean) options.scan = ScanOptions::clean();
    if (upright) options.scan.quarterTurns = false;
    if (qualityLo > 0) {
        options.scan.minJpegQuality = qualityLo;
        options.scan.maxJpegQuality = qualityHi;
    }
    if (noise >= 0) options.scan.maxNoiseSigma = static_cast<double>(noise);
    // Set after the presets, which would otherwise overwrite it, and from the same flag as the
    // layout, so that sheet and scans agree.
    options.scan.colour = !gray;
    BatchFiles files;
    std::string error;
    if (write_batch(options, &files, &error) != 0) {
        std::fprintf(stderr, "sheetgen: %s\n", error.c_str());
        return 1;
    }
    // The extra 4 and 3 are the papers that --bad-cases and --damaged add: the default 3 papers
    // with both options are reported as 10.
    std::fprintf(stderr, "sheetgen: %zu scans of %d papers, template %s, truth %s\n", files.scans.size(),
                 options.papers + (options.badCases ? 4 : 0) + (options.damagedCases ? 3 : 0), files.templateJson.c_str(),
                 files.truthJson.c_str());
    return 0;
}
