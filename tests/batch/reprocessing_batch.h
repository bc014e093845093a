// A generated batch of papers that the batch entry cannot register, and the calls of the two
// re-processing entries on one of them.
#pragma once

#include <string>
#include <vector>

#include "generated_batch.h"
#include "tools/sheetgen/damaged_scans.h"

namespace batchtest {

// The standard sheet in gray (card type 10).
inline sg::SheetLayout gray_layout() {
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = false;
    return layout;
}

inline sg::ScanOptions scan_options(bool colour) {
    sg::ScanOptions o;
    o.colour = colour;
    return o;
}

// The scans of paper `paper` (from 0) of the batch, in batch order.
inline std::vector<std::string> scans_of(const GeneratedBatch& b, size_t paper) {
    const size_t n = b.pages.size();
    return std::vector<std::string>(b.scans.begin() + static_cast<long>(paper * n),
                                    b.scans.begin() + static_cast<long>((paper + 1) * n));
}

// Appends a damaged paper (its scans in template-page order); returns its truth.
inline const sg::GeneratedPaper& add_damaged_paper(GeneratedBatch& b, uint64_t seed, const sg::DamageOptions& damage,
                                                   const sg::ScanOptions& options) {
    b.papers.push_back(
        sg::make_damaged_paper(b.gen, seed, static_cast<int>(b.papers.size()) + 1, damage, options));
    for (const sg::GeneratedScan& scan : b.papers.back().scans) b.add_scan(scan);
    return b.papers.back();
}

inline int run_self(GeneratedBatch& b, const std::string& batch, const std::vector<std::string>& scans, int cardType,
                    std::vector<PaperSeen>& seen) {
    return api_processing_error_images_self(batch.c_str(), b.save().c_str(), b.pages, b.subj, scans, LOG_INFO, false,
                                            static_cast<CARD_TYPE>(cardType), &collect_paper, &seen);
}

inline int run_hand(GeneratedBatch& b, const std::string& batch, const std::vector<std::string>& scans,
                    std::vector<analysis::LocationResult>& templateSide,
                    const std::vector<analysis::LocationResult>& scanSide, int cardType,
                    std::vector<eapi::SingleErrorPaperInfo>& out) {
    return api_processing_error_images_hand(batch.c_str(), b.save().c_str(), b.pages, b.subj, scans, templateSide,
                                            scanSide, LOG_INFO, false, static_cast<CARD_TYPE>(cardType), out, nullptr);
}

// The anchors a person marks on each scan of paper `paper`, with up to maxErrorPx of hand error.
inline void hand_anchors_of(const GeneratedBatch& b, size_t paper, double maxErrorPx,
                            std::vector<analysis::LocationResult>& templateSide,
                            std::vector<analysis::LocationResult>& scanSide) {
    templateSide.clear();
    scanSide.clear();
    const sg::GeneratedPaper& p = b.papers[paper];
    for (size_t i = 0; i < p.scans.size(); ++i) {
        const sg::ScanTruth& truth = p.scans[i].truth;
        const sg::HandAnchors a = sg::hand_marked_anchors(b.pages[static_cast<size_t>(truth.templatePage)], truth,
                                                          100 + i, maxErrorPx);
        templateSide.push_back(a.templateSide);
        scanSide.push_back(a.scanSide);
    }
}

}  // namespace batchtest
