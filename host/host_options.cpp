#include "host/host_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>

namespace quarnhost {
namespace {

bool parse_int(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string parse_options(int argc, const char* const* argv, HostOptions& options) {
    // Options that take a value, and where the value goes.
    const std::map<std::string, std::string*> textOptions = {
        {"--template", &options.templatePath},
        {"--out", &options.outDir},
        {"--batch", &options.batchName},
    };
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
            const std::string value = argv[++i];
            if (!isCardType) {
                *text->second = value;
            } else if (!parse_int(value, options.cardType)) {
                return "--card-type needs an integer, not \"" + value + "\"";
            } else {
                options.cardTypeGiven = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            options.inputs.push_back(arg);
        }
    }
    if (options.templatePath.empty()) return "--template is required";
    if (!options.cardTypeGiven) return "--card-type is required";
    return {};
}

std::string usage_text(const std::string& program) {
    return "usage: " + program +
           " --template SHEET.json --card-type N [--out DIR --batch NAME IMAGE_OR_FOLDER...]\n"
           "\n"
           "Reads the sheet template with api_param_json and prints what the reader understood:\n"
           "its pages (size, image, item counts), optional-question groups and score boxes.\n"
           "\n"
           "  --template FILE   sheet-template JSON document\n"
           "  --card-type N     5 or 9: printed-mark sheets (coordinates doubled);\n"
           "                    6 or 10: page images named relative to the template's folder\n"
           "  --out DIR         output folder of a batch (not processed yet)\n"
           "  --batch NAME      batch name (not processed yet)\n"
           "  -h, --help        this text\n";
}

}  // namespace quarnhost
