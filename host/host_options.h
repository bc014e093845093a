// Command line of the host program.
#pragma once

#include <string>
#include <vector>

namespace quarnhost {

struct HostOptions {
    bool help = false;
    std::string templatePath;           // --template
    int cardType = 0;                   // --card-type
    bool cardTypeGiven = false;
    std::string outDir;                 // --out
    std::string batchName;              // --batch
    std::vector<std::string> inputs;    // image files or folders
    bool verbose = false;               // --verbose: the library's log lines on stderr
    std::string reprocess;              // --reprocess: "self" or "hand", one failed paper
    std::string anchorsPath;            // --anchors: the hand mode's anchor file
    bool anchorSkeleton = false;        // --anchor-skeleton: print an anchor file for the template

    // A batch is asked for as soon as any of its parts is given.
    bool wants_batch() const { return !outDir.empty() || !batchName.empty() || !inputs.empty(); }
};

// Parses argv[1..argc-1]. Returns an empty text on success, else what is wrong (a batch needs
// --out, --batch and at least one image file or folder together). "--help" or "-h"
// anywhere sets `help` and nothing else is parsed.
std::string parse_options(int argc, const char* const* argv, HostOptions& options);

// The usage text printed for --help and after a command-line error.
std::string usage_text(const std::string& program);

}  // namespace quarnhost
