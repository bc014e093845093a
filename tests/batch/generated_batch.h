// A batch made by the sheet generator in a temporary folder: template document and images read
// back through api_param_json, scans written as files, the truth of every paper kept.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "batch_log.h"
#include "quarncore.h"
#include "temp_folder.h"
#include "tools/sheetgen/sheet_generator.h"

namespace batchtest {

namespace sg = quarn::sheetgen;

struct PaperSeen {
    result::SinglePaperInfo record;
    std::thread::id thread;
};

inline int collect_paper(result::SinglePaperInfo& paper, void* user) {
    static_cast<std::vector<PaperSeen>*>(user)->push_back({paper, std::this_thread::get_id()});
    return 0;
}

// Reads the template document of a generated sheet as a host does: through api_param_json, with
// the lists a host gives beside the document. Returns api_param_json's code.
inline int read_generated_template(const sg::SheetGenerator& gen, const std::string& jsonPath,
                                   std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subj) {
    std::map<int, int> typeMap;
    std::map<int, preinfo::SocringArea> scoring;
    const int code = api_param_json(static_cast<CARD_TYPE>(gen.card_type()), jsonPath.c_str(), typeMap, pages, subj,
                                    scoring, nullptr);
    sg::add_host_lists(gen.template_model(), pages, subj);
    return code;
}

class GeneratedBatch {
public:
    explicit GeneratedBatch(const sg::SheetLayout& layout) : gen(layout) {
        namespace fs = boost::filesystem;
        fs::create_directories(dir / "template");
        fs::create_directories(dir / "scans");
        std::vector<std::string> names;
        for (int p = 0; p < gen.page_count(); ++p) {
            names.push_back("page" + std::to_string(p + 1) + ".png");
            write(dir / ("template/" + names.back()), gen.template_png(p));
        }
        const std::string json = gen.template_json(names);
        jsonPath = dir / "template/sheet.json";
        std::ofstream(jsonPath, std::ios::binary) << json;
        paramCode = read_generated_template(gen, jsonPath, pages, subj);
    }

    // Appends a paper's scans to the batch; returns its truth.
    const sg::GeneratedPaper& add_paper(uint64_t seed, const sg::ScanOptions& options, bool shuffle = true) {
        papers.push_back(gen.make_paper(seed, static_cast<int>(papers.size()) + 1, options, shuffle));
        for (sg::GeneratedScan& scan : papers.back().scans) add_scan(scan);
        return papers.back();
    }

    // Appends one scan file (a generated scan or raw bytes) to the batch.
    void add_scan(const sg::GeneratedScan& scan) {
        const std::string name = "s" + std::to_string(scans.size() + 1) + ".jpg";
        write(dir / ("scans/" + name), scan.bytes);
        scans.push_back(dir / ("scans/" + name));
    }

    int run(const std::string& batch, int cardType, std::vector<PaperSeen>& seen) {
        dateBefore = quarn::local_date_string();
        return api_processing_images(batch.c_str(), save().c_str(), pages, subj, scans, LOG_INFO, false,
                                     static_cast<CARD_TYPE>(cardType), &collect_paper, &seen);
    }

    std::string save() const { return dir / "out"; }
    // The batch folder and the log file of the last run, also when it ran across midnight.
    std::string batch_dir(const std::string& batch) const { return dated(save(), dateBefore, batch); }
    std::string log_file(const std::string& batch) const { return log_of(batch, dateBefore); }

    TempFolder dir;
    sg::SheetGenerator gen;
    std::string jsonPath;
    int paramCode = -1;
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::vector<sg::GeneratedPaper> papers;
    std::vector<std::string> scans;
    std::string dateBefore;  // the local date when the last run started

private:
    static void write(const std::string& path, const std::vector<uchar>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace batchtest
