// The paper driver on filled pages of the sheet generator, registered onto their template pages as
// they are (no scan distortion): a quick way to check what the driver makes of a paper's readings.
// The scan files only lend their names; the driver reads the pages from its image list.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "batch/paper_parse.h"
#include "temp_folder.h"
#include "tools/sheetgen/sheet_generator.h"

namespace batchtest {

namespace sg = quarn::sheetgen;

inline analysis::MatchResult registered_as_is(int page) {
    analysis::MatchResult r;
    r.mathed = true;
    r.templateIndex = page;
    r.orientation = analysis::ORIENT_UPRIGHT;
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    std::copy(identity, identity + 6, r.affine);
    std::copy(identity, identity + 6, r.affineInv);
    return r;
}

inline int keep_paper(result::SinglePaperInfo& paper, void* user) {
    static_cast<std::vector<result::SinglePaperInfo>*>(user)->push_back(paper);
    return 0;
}

// Fills without stray pencil, so that every bubble is plainly filled or plainly empty.
inline sg::FillOptions clean_fill() {
    sg::FillOptions fill;
    fill.faintRate = 0;
    fill.eraseRate = 0;
    fill.absentRate = 0;
    return fill;
}

class GeneratedDriver {
public:
    explicit GeneratedDriver(const sg::SheetLayout& layout) : gen(layout), model(gen.template_model()) {
        namespace fs = boost::filesystem;
        fs::create_directories(fs::path(outDir) / "error");
        fs::create_directories(fs::path(outDir) / "analysis");
    }

    // A driver for one paper per seed, paper k (from 0) filled from seeds[k], its images in template
    // order and registered onto their pages (a test may change a registration before running).
    std::unique_ptr<CPaperParse> make(const std::vector<uint64_t>& seeds, bool draw = false,
                                      const std::string& scanExtension = ".png") {
        const size_t n = static_cast<size_t>(gen.page_count());
        auto p = std::make_unique<CPaperParse>(model.pages, model.subjChi, outDir, "model", seeds.size() * n, draw,
                                               &keep_paper, &papers);
        fillings.clear();
        for (size_t k = 0; k < seeds.size(); ++k) {
            fillings.push_back(gen.plan_paper(seeds[k], static_cast<int>(k + 1), fill));
            for (size_t page = 0; page < n; ++page) {
                const size_t i = k * n + page;
                p->vecTotalImages[i] = gen.filled_page(fillings.back(), static_cast<int>(page));
                p->vecMatchResults[i] = registered_as_is(static_cast<int>(page));
                p->vecImagePaths[i] = scan_path(k, page, scanExtension);
                std::ofstream(p->vecImagePaths[i]) << "scan";
            }
        }
        return p;
    }

    // Runs every paper of the driver.
    void run(CPaperParse& p) {
        const int n = gen.page_count();
        const int count = static_cast<int>(p.vecImagePaths.size()) / n;
        for (int k = 0; k < count; ++k) p.next((k + 1) * n - 1, k + 1, k + 1 == count);
    }

    std::string scan_path(size_t paper, size_t page, const std::string& extension) const {
        return dir / ("scan_" + std::to_string(paper + 1) + "_" + std::to_string(page + 1) + extension);
    }

    TempFolder dir;
    sg::SheetGenerator gen;
    sg::TemplateModel model;
    sg::FillOptions fill = clean_fill();
    std::string outDir = dir / "batch";
    std::vector<sg::PaperFilling> fillings;
    std::vector<result::SinglePaperInfo> papers;
};

}  // namespace batchtest
