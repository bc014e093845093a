/*
 * Turns the command line into a HostOptions and refuses combinations that do not belong together,
 * and builds the help text. parse_options works in three passes: a search for the help flag, a
 * walk over the arguments that fills the fields, then checks across the fields. The checks run
 * last because options may come in any order, and the first one that fails decides the message. A
 * new option needs a place in the walk, in the checks if it depends on others, and in usage_text.
 */
#include "host/host_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

#include "host/hand_anchors.h"

namespace quarnhost {
namespace {

// Accepts a whole decimal text that fits an int and leaves `value` untouched otherwise. The empty
// text is refused up front, because strtol would return 0 for it with `end` on the terminator,
// which looks like success.
bool parse_int(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "5x" fails because `end` stops at the x. Where long has 64 bits, 3000000000 parses without
    // ERANGE, and only the comparison with INT_MAX keeps the cast from changing it.
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

// Fields are written as the arguments are walked, so after an error `options` may be partly
// filled. An option given twice keeps its last value, while image arguments add up.
std::string parse_options(int argc, const char* const* argv, HostOptions& options) {
    // Options that take a value, and where the value goes.
    const std::map<std::string, std::string*> textOptions = {
        {"--template", &options.templatePath},
        {"--out", &options.outDir},
        {"--batch", &options.batchName},
        {"--reprocess", &options.reprocess},
        {"--anchors", &options.anchorsPath},
    };
    // Help is looked for in a pass of its own so that it wins over any error elsewhere on the
    // line. The search ignores position: in "--batch -h" the -h asks for help and is not taken as
    // the batch name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return {};
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto text = textOptions.find(arg);
        const bool isCardType = arg == "--card-type";
        if (text != textOptions.end() || isCardType) {
            if (i + 1 >= argc) return arg + " needs a value";
            // The next argument is taken as the value whatever it looks like, and ++i keeps the
            // loop from reading it again: "--out --verbose" sets the folder to "--verbose" and
            // does not turn on logging.
            const std::string value = argv[++i];
            if (!isCardType) {
                *text->second = value;
            } else if (!parse_int(value, options.cardType)) {
                return "--card-type needs an integer, not \"" + value + "\"";
            } else {
                options.cardTypeGiven = true;
            }
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--anchor-skeleton") {
            // Flags take no value, so the argument after one is read as an option or an input of
            // its own.
            options.anchorSkeleton = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // The length test lets a lone "-" through as an input; anything longer that starts
            // with a dash and matched nothing above is refused, so a mistyped option does not end
            // up as an image path.
            return "unknown option " + arg;
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.templatePath.empty()) return "--template is required";
    // Tested by the flag and not by the number, since 0 is both the default and a value that
    // parses. Which card types make sense is not checked here.
    if (!options.cardTypeGiven) return "--card-type is required";
    // Any one of the three parts makes it a batch, and then all three are needed: with only --out
    // given, the missing --batch is reported first. An option whose value is the empty text counts
    // as not given.
    if (options.wants_batch()) {
        if (options.outDir.empty()) return "a batch needs --out";
        if (options.batchName.empty()) return "a batch needs --batch";
        if (options.inputs.empty()) return "a batch needs at least one image file or folder";
    }
    if (!options.reprocess.empty() && options.reprocess != "self" && options.reprocess != "hand")
        return "--reprocess takes self or hand, not \"" + options.reprocess + "\"";
    // The block above has already returned if a batch was incomplete, so wants_batch() being true
    // here means that folder, name and inputs are all present.
    if (!options.reprocess.empty() && !options.wants_batch()) return "--reprocess needs --out, --batch and the scans";
    if (options.reprocess == "hand" && options.anchorsPath.empty()) return "--reprocess hand needs --anchors";
    // Together with the line before, this ties --anchors and the hand mode to each other in both
    // directions; an anchor file with "self" or with no --reprocess at all is refused rather than
    // ignored.
    if (options.reprocess != "hand" && !options.anchorsPath.empty()) return "--anchors goes with --reprocess hand";
    // This also keeps the skeleton apart from --reprocess, which cannot get past the earlier check
    // without a batch.
    if (options.anchorSkeleton && options.wants_batch()) return "--anchor-skeleton goes without a batch";
    return {};
}

// The program name goes in as the caller gives it. The anchor file's part comes from
// hand_anchors_usage, so the format is described beside the code that reads it.
std::string usage_text(const std::string& program) {
    return "usage: " + program +
           " --template SHEET.json --card-type N [--anchor-skeleton |\n"
           "       --out DIR --batch NAME [--verbose]\n"
           "       [--reprocess self | --reprocess hand --anchors ANCHORS.json] IMAGE_OR_FOLDER...]\n"
           "\n"
           "Reads the sheet template with api_param_json; a key the reader does not know is warned of,\n"
           "and a template it refuses is explained: the code, where in the document, what to fix. A\n"
           "template it reads is checked for the mistakes a batch would fail on or lose data for (a box\n"
           "outside its page, a page image that does not decode, a question the reader drops, ...),\n"
           "each warned of with its place.\n"
           "Without a batch it prints what the reader understood: its pages (size, image, item counts),\n"
           "optional-question groups and score boxes.\n"
           "With --out, --batch and images it runs api_processing_images on them: every run of as many\n"
           "scans as the template has pages is one paper, its pages in any order and orientation.\n"
           "Standard output then carries one JSON line per paper with every field of its record;\n"
           "standard error shows the progress (papers done, time taken and left, pages per second), the\n"
           "log file and the outcome: the papers by status, and each paper not read with its scans.\n"
           "\n"
           "  --template FILE   sheet-template JSON document (docs/template.md); a bare file name is\n"
           "                    read from the current folder\n"
           "  --card-type N     5 or 9: printed-mark sheets (coordinates doubled);\n"
           "                    6 or 10: page images named relative to the template's folder;\n"
           "                    5 and 6 read the scans in colour (score boxes need it), 9 and 10 in gray\n"
           "  --out DIR         save path: DIR/YYYYMMDD/NAME/ gets one folder per paper (00001, ...) with\n"
           "                    the page images img_N.jpg and the cut answer areas, and \"error\" with\n"
           "                    the scans of papers whose pages did not all register\n"
           "  --batch NAME      batch name: names the batch folder and the log file\n"
           "                    log_dll/YYYYMMDD/NAME.log beside this program (NAME_1.log, ... when taken)\n"
           "  --verbose         the library's log lines on standard error as well\n"
           "  --reprocess self  the scans are one failed paper, one per template page in page order:\n"
           "                    each is read again against its own page (api_processing_error_images_self),\n"
           "                    the paper's record as one JSON line\n"
           "  --reprocess hand  the same paper registered from anchors marked by hand\n"
           "                    (api_processing_error_images_hand): one JSON line per page record, with\n"
           "                    every box of the template page and what was read in it\n"
           "  --anchors FILE    the hand mode's anchor file (below)\n"
           "  --anchor-skeleton print an anchor file for the template: each page's own anchors as the\n"
           "                    template side and a copy as the scan side, to edit for --anchors\n"
           "  IMAGE_OR_FOLDER   scan files, or folders whose .jpg/.jpeg/.png/.tif/.tiff/.bmp files are\n"
           "                    taken in name order; each must exist\n"
           "  -h, --help        this text\n"
           "\n" + std::string(hand_anchors_usage()) +
           "\n"
           "Exit status: 0 done, every paper read; 1 the template could not be read; 2 command-line\n"
           "error (also a scan file or folder that is not there, or an anchor file that cannot be\n"
           "taken, or a scan folder that cannot be listed); 3 the processing entry returned a code; 4 it\n"
           "failed with an exception, or the JSON lines could not all be written to standard output; 5\n"
           "done, but some paper came back with a status other than 0 (the closing summary lists them);\n"
           "6 without a batch: the template was read, but a batch would refuse it or fail at its set-up.\n";
}

}  // namespace quarnhost
