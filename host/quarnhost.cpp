// The host program: loads libquarncore.so through quarncore.h only, reads a sheet template and
// prints what the library understood.
#include <iostream>
#include <map>
#include <vector>

#include "host/host_options.h"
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
    if (!options.inputs.empty() || !options.outDir.empty() || !options.batchName.empty())
        std::cerr << "batch processing is not available yet; reading the template only\n";

    std::map<int, int> typeMap;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subjChi{false, false, {}, {}};
    std::map<int, preinfo::SocringArea> scoring;
    std::map<int, preinfo::QtNumInfo> qtNums;
    const int code = api_param_json(static_cast<CARD_TYPE>(options.cardType), options.templatePath.c_str(), typeMap,
                                    pages, subjChi, scoring, &qtNums);
    std::cout << "quarncore " << api_get_version() << ", template \"" << options.templatePath << "\", card type "
              << options.cardType << ": api_param_json returned " << code << "\n";
    quarnhost::print_template_report(std::cout, pages, subjChi, scoring, qtNums);
    return code == 0 ? 0 : 1;
}
