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
#include "common/logger.h"
#include "quarncore.h"

namespace {

constexpr double kNoPaperTimer = -1024.0;

// Codes of the hand stage and what the hand entry returns for them: the check's codes for too few
// anchors and too few quadrants, and for every other failure the code the check also gives for
// anchor lists of the wrong size.
constexpr int kStageTooFewPairs = -4;
constexpr int kStageTooFewQuadrants = -5;
constexpr int kPageNotRegistered = 9;

int hand_entry_code(int stageCode) {
    if (stageCode == kStageTooFewPairs) return tvk::kTooFewAnchors;
    if (stageCode == kStageTooFewQuadrants) return tvk::kTooFewQuadrants;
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

}  // namespace

int api_processing_error_images_self(const char* batch, const char* save_path,
                                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                                     preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                     LOG_LEAVE level, bool flag, CARD_TYPE type, PaperCallback callback, void* user) {
    if (const int unsafe = quarn::check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG(Debug) << "api_processing_error_images_self" << " get in!";
    int code = tvk::check_input_eapi(batch, save_path, templates, images);
    if (code == 0) {
        QLOG(Info) << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        // As in the batch entry: without its batch folder nothing of the paper could be written.
        if (bc.outputDir.empty()) code = quarn::kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, callback, user,
                                type);

        const size_t n = templates.size();
        const bool colour = card_has(type, CARD_COLOUR);
        bool lastPaper = false;
        int paperNo = 0;
        double paperTimer = kNoPaperTimer;
        for (size_t i = 0; code == 0 && i < images.size(); ++i) {
            if (i + 1 == images.size()) lastPaper = true;
            QLOG(Info) << "****************** this is splite line *******************";
            QLOG(Info) << images[i] << " start process ";
            if (paperTimer < 0) paperTimer = now_ticks();
            cv::Mat img = quarn::load_scan(parsePapers, i, images[i], colour, "api_processing_error_images_self");

            // Image idx is the scan of template page idx; the outcome travels in its record.
            const int idx = static_cast<int>(i);
            bc.do_page_match_eapi(img, parsePapers.vecMatchResults[i], idx);

            if ((i + 1) % n != 0) continue;
            QLOG(Info) << "got one papers , start to process ...";
            ++paperNo;
            parsePapers.next(idx, paperNo, lastPaper);
            QLOG(Info) << "*****  time const : " << quarn::fixed6(paper_ms(paperTimer)) << " ms *****";
        }
    }
    QLOG(Debug) << "api_processing_error_images_self" << " return " << code;
    return code;
}

int api_processing_error_images_hand(const char* batch, const char* save_path,
                                     const std::vector<preinfo::PaperTemplateInfo>& templates,
                                     preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                     std::vector<analysis::LocationResult>& vecLocationInfoMb,
                                     const std::vector<analysis::LocationResult>& vecLocationInfoPt,
                                     LOG_LEAVE level, bool flag, CARD_TYPE type,
                                     std::vector<eapi::SingleErrorPaperInfo>& out, void* user) {
    const EmptiedOnExit emptied(vecLocationInfoMb);
    if (const int unsafe = quarn::check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG(Debug) << "api_processing_error_images_hand" << " get in!";
    if (card_has(type, CARD_PRINTED_MARKS)) use_template_anchor_points(templates, vecLocationInfoMb);
    log_template_info(templates);
    int code = tvk::check_input_eapi_hand(batch, save_path, templates, images, vecLocationInfoPt, vecLocationInfoMb);
    if (code == 0) {
        QLOG(Info) << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        if (bc.outputDir.empty()) code = quarn::kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, nullptr, user,
                                type);
        tvk::log_eapi2_info(vecLocationInfoMb, 0);
        tvk::log_eapi2_info(vecLocationInfoPt, 1);

        const size_t n = templates.size();
        const bool colour = card_has(type, CARD_COLOUR);
        bool lastPaper = false;
        int paperNo = 0;
        double paperTimer = kNoPaperTimer;
        for (size_t i = 0; code == 0 && i < images.size(); ++i) {
            if (i + 1 == images.size()) lastPaper = true;
            QLOG(Info) << "****************** this is splite line *******************";
            QLOG(Info) << images[i] << " start process ";
            if (paperTimer < 0) paperTimer = now_ticks();
            cv::Mat img = quarn::load_scan(parsePapers, i, images[i], colour, "api_processing_error_images_hand");

            // The first page that cannot be registered ends the call; its paper is not processed.
            const int idx = static_cast<int>(i);
            const int res = bc.do_page_match_eapi_hand(img, parsePapers.vecMatchResults[i], vecLocationInfoMb,
                                                       vecLocationInfoPt, idx);
            if (res != 0) {
                code = hand_entry_code(res);
                break;
            }

            if ((i + 1) % n != 0) continue;
            QLOG(Info) << "got one papers , start to process ...";
            ++paperNo;
            parsePapers.er_next(idx, paperNo, lastPaper, &out);
            QLOG(Info) << "*****  time const : " << quarn::fixed6(paper_ms(paperTimer)) << " ms *****";
        }
    }
    QLOG(Debug) << "api_processing_error_images_hand" << " return " << code;
    return code;
}
