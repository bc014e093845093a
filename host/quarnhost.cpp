// The host program: loads libquarncore.so through quarncore.h only, reads a sheet template and
// either prints what the library understood, runs a batch of scans through it, or reads one
// failed paper again.
#include <iostream>
#include <map>
#include <vector>

#include "host/batch_run.h"
#include "host/host_options.h"
#include "host/reprocess_run.h"
#include "host/template_report.h"
#include "quarncore.h"

int main(int argc, char** argv) {
    quarnhost::HostOptions options;
    const std::string error = quarnhost::parse_options(argc, argv, options);
    if (options.help) {
        std::cout << quarnhost::usage_text(argv[0]);
        return 0;
    }
    if (!error.empty()) {
        std::cerr << argv[0] << ": " << error << "\n" << quarnhost::usage_text(argv[0]);
        return 2;
    }

    // The library takes the folder of the template's path for its page images: a bare file name
    // has none, so it is read from the current folder.
    if (options.templatePath.find('/') == std::string::npos) options.templatePath = "./" + options.templatePath;

    std::map<int, int> typeMap;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    std::map<int, preinfo::QtNumInfo> qtNums;
    const int code = api_param_json(static_cast<CARD_TYPE>(options.cardType), options.templatePath.c_str(), typeMap,
                                    pages, subjChi, scoring, &qtNums);
    // In a batch, standard output carries the paper records alone.
    std::ostream& report = options.wants_batch() ? std::cerr : std::cout;
    report << "quarncore " << api_get_version() << ", template \"" << options.templatePath << "\", card type "
           << options.cardType << ": api_param_json returned " << code << "\n";
    if (code != 0) {
        std::cerr << argv[0] << ": the template could not be read (code " << code << ")\n";
        return 1;
    }
    if (!options.wants_batch()) {
        quarnhost::print_template_report(std::cout, pages, subjChi, scoring, qtNums);
        return 0;
    }

    quarnhost::BatchRun run;
    run.batchName = options.batchName;
    run.outDir = options.outDir;
    run.cardType = options.cardType;
    run.verbose = options.verbose;
    std::vector<std::string> missing;
    const std::vector<std::string> scans = quarnhost::collect_scans(options.inputs, missing);
    if (!missing.empty()) {
        for (const std::string& input : missing) std::cerr << argv[0] << ": " << input << ": no such file or folder\n";
        return 2;
    }
    std::cerr << scans.size() << " scan(s), " << pages.size() << " page(s) per paper\n";
    if (options.reprocess == "self") return quarnhost::run_reprocess_self(run, pages, subjChi, scans, std::cout, std::cerr);
    if (options.reprocess == "hand")
        return quarnhost::run_reprocess_hand(run, options.anchorsPath, pages, subjChi, scans, std::cout, std::cerr);
    return quarnhost::run_batch(run, pages, subjChi, scans, std::cout, std::cerr);
}
