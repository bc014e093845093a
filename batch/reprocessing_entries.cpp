// api_processing_error_images_self and api_processing_error_images_hand: re-read the scans of one
// paper that failed in a batch, image i as the scan of template page i, against that page alone
// or from anchors marked by hand.
#include <opencv2/core/utility.hpp>

#include "batch/aix_log_helper.h"
#include "batch/batch_config.h"
#include "batch/batch_timing.h"
#include "batch/output_names.h"
#include "batch/paper_parse.h"
#include "batch/scan_reader.h"
#include "common/anchor_log.h"
#include "common/card_types.h"
#include "common/eapi_records.h"
#include "common/input_checks.h"
#include "common/logger.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"
#include "batch/quarncore.h"

namespace {

using namespace quarn::hand_stage;

constexpr double kNoPaperTimer = -1024.0;

// What the hand entry returns for a code of its stage: the check's codes for too few anchors and
// too few quadrants, and for every other failure the code the check also gives for anchor lists
// of the wrong size.
constexpr int kPageNotRegistered = 9;

int hand_entry_code(int stageCode) {
    if (stageCode == kTooFewPairs) return tvk::kTooFewAnchors;
    if (stageCode == kTooFewQuadrants) return tvk::kTooFewQuadrants;
    return kPageNotRegistered;
}

double now_ticks() { return static_cast<double>(cv::getTickCount()); }

// Milliseconds since the paper's first image; the timer is then idle again.
double paper_ms(double& paperTimer) {
    const double ms = (now_ticks() - paperTimer) * 1000.0 / cv::getTickFrequency();
    paperTimer = kNoPaperTimer;
    return ms;
}

// The host gets its template-side anchor list back empty, however the call ends.
class EmptiedOnExit {
public:
    explicit EmptiedOnExit(std::vector<analysis::LocationResult>& list) : list_(list) {}
    ~EmptiedOnExit() { list_.clear(); }
    EmptiedOnExit(const EmptiedOnExit&) = delete;
    EmptiedOnExit& operator=(const EmptiedOnExit&) = delete;

private:
    std::vector<analysis::LocationResult>& list_;
};

// Printed-mark sheets are registered from the template's own anchor points.
void use_template_anchor_points(const std::vector<preinfo::PaperTemplateInfo>& templates,
                                std::vector<analysis::LocationResult>& vecLocationInfoMb) {
    vecLocationInfoMb.clear();
    for (const preinfo::PaperTemplateInfo& tp : templates) {
        analysis::LocationResult _tmp;
        _tmp.vecLocationPoint = tp.vecLocationPoint;
        vecLocationInfoMb.push_back(_tmp);
    }
}

// The per-image loop of both entries, its lines under the entry's name: image i is read, stored
// in the driver and registered by `stage(img, i)` as the scan of template page i (its outcome
// goes into the driver's record i); after every pagesPerPaper images `paper(lastIndex, paperNo,
// last)` processes the paper. The first code other than 0 of either ends the loop and is
// returned; 0 when every image and paper went through.
template <class Stage, class Paper>
int read_paper_images(const char* entry, CPaperParse& driver, const std::vector<std::string>& images,
                      size_t pagesPerPaper, bool colour, Stage stage, Paper paper) {
    int paperNo = 0;
    double paperTimer = kNoPaperTimer;
    for (size_t i = 0; i < images.size(); ++i) {
        const bool lastPaper = i + 1 == images.size();
        QLOG_AS(Info, entry) << "****************** this is splite line *******************";
        QLOG_AS(Info, entry) << images[i] << " start process ";
        if (paperTimer < 0) paperTimer = now_ticks();
        quarn::LoadedScan scan = quarn::load_scan(images[i], colour, entry);
        driver.store_scan(i, images[i], std::move(scan.image), scan.noColour);

        const int idx = static_cast<int>(i);
        if (const int code = stage(scan.gray, idx)) return code;

        if ((i + 1) % pagesPerPaper != 0) continue;
        QLOG_AS(Info, entry) << "got one papers , start to process ...";
        ++paperNo;
        const int code = paper(idx, paperNo, lastPaper);
        QLOG_AS(Info, entry) << "*****  time const : " << quarn::fixed6(paper_ms(paperTimer)) << " ms *****";
        if (code != 0) return code;
    }
    return 0;
}

}  // namespace

int api_processing_error_images_self(const char* batch, const char* save_path,
                                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                                     preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                     LOG_LEAVE level, bool flag, CARD_TYPE type, PaperCallback callback, void* user) {
    constexpr const char* kEntry = "api_processing_error_images_self";
    if (const int unsafe = quarn::check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG_AS(Debug, kEntry) << kEntry << " get in!";
    int code = tvk::check_input_eapi(batch, save_path, templates, images);
    if (code == 0) {
        QLOG_AS(Info, kEntry) << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        // As in the batch entry: without its batch folder nothing of the paper could be written.
        if (bc.outputDir.empty()) code = quarn::kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, callback, user,
                                type);
        if (code == 0)
            code = read_paper_images(
                kEntry, parsePapers, images, templates.size(), card_has(type, CARD_COLOUR),
                [&](cv::Mat& img, int idx) {
                    // The outcome travels in the image's record: a page that is not registered
                    // fails its paper, not the call.
                    bc.do_page_match_eapi(img, parsePapers.vecMatchResults[static_cast<size_t>(idx)], idx);
                    return 0;
                },
                [&](int lastIndex, int paperNo, bool last) { return parsePapers.next(lastIndex, paperNo, last); });
    }
    QLOG_AS(Debug, kEntry) << kEntry << " return " << code;
    return code;
}

int api_processing_error_images_hand(const char* batch, const char* save_path,
                                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                                     preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                     std::vector<analysis::LocationResult>& vecLocationInfoMb,
                                     const std::vector<analysis::LocationResult>& vecLocationInfoPt,
                                     LOG_LEAVE level, bool flag, CARD_TYPE type,
                                     std::vector<eapi::SingleErrorPaperInfo>& out, void* user) {
    constexpr const char* kEntry = "api_processing_error_images_hand";
    const EmptiedOnExit emptied(vecLocationInfoMb);
    if (const int unsafe = quarn::check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG_AS(Debug, kEntry) << kEntry << " get in!";
    if (card_has(type, CARD_PRINTED_MARKS)) use_template_anchor_points(templates, vecLocationInfoMb);
    log_template_info(templates);
    int code = tvk::check_input_eapi_hand(batch, save_path, templates, images, vecLocationInfoPt, vecLocationInfoMb);
    if (code == 0) {
        QLOG_AS(Info, kEntry) << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        if (bc.outputDir.empty()) code = quarn::kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, nullptr, user,
                                type);
        tvk::log_eapi2_info(vecLocationInfoMb, 0);
        tvk::log_eapi2_info(vecLocationInfoPt, 1);
        if (code == 0)
            code = read_paper_images(
                kEntry, parsePapers, images, templates.size(), card_has(type, CARD_COLOUR),
                [&](cv::Mat& img, int idx) {
                    // The first page that cannot be registered ends the call; its paper is not
                    // processed.
                    const int res = bc.do_page_match_eapi_hand(img, parsePapers.vecMatchResults[static_cast<size_t>(idx)],
                                                               vecLocationInfoMb, vecLocationInfoPt, idx);
                    return res == kRegistered ? 0 : hand_entry_code(res);
                },
                [&](int lastIndex, int paperNo, bool last) {
                    return parsePapers.er_next(lastIndex, paperNo, last, &out);
                });
    }
    QLOG_AS(Debug, kEntry) << kEntry << " return " << code;
    return code;
}
