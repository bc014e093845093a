// api_processing_images: the batch entry. Reads and identifies every scan in list order and hands
// each complete paper to the paper driver, which calls the host back.
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/aix_log_helper.h"
#include "batch/batch_config.h"
#include "batch/output_names.h"
#include "batch/paper_parse.h"
#include "batch/scan_reader.h"
#include "batch/batch_timing.h"
#include "common/logger.h"
#include "quarncore.h"

namespace {

constexpr double kNoPaperTimer = -1024.0;

// Milliseconds of a stage, read and reset for the next one.
double stage_ms(cv::TickMeter& t) {
    t.stop();
    const double ms = t.getTimeMilli();
    t.reset();
    return ms;
}

bool has_duplicate(const std::vector<int>& pages) {
    for (size_t a = 0; a < pages.size(); ++a)
        for (size_t b = a + 1; b < pages.size(); ++b)
            if (pages[a] == pages[b]) return true;
    return false;
}

}  // namespace

int api_processing_images(const char* batch, const char* save_path,
                          const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                          const std::vector<std::string>& images, LOG_LEAVE level, bool flag, CARD_TYPE type,
                          PaperCallback callback, void* user) {
    // Names that would put files outside the save path or the log folder end the call before
    // anything is written.
    if (const int unsafe = quarn::check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG(Debug) << "api_processing_images" << " get in!";
    const int64_t callStart = cv::getTickCount();

    int code = tvk::check_input(batch, save_path, templates, images);
    if (code == 0) {
        QLOG(Info) << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        // Without its batch folder the batch could write nothing, and every paper would come back
        // with status 0 and no files: the call ends before any scan is read.
        if (bc.outputDir.empty()) code = quarn::kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, callback, user,
                                type);

        const size_t n = templates.size();
        const bool colour = card_has(type, CARD_COLOUR);
        bool lastPaper = false;
        int paperNo = 0;
        double paperTimer = kNoPaperTimer;
        cv::TickMeter tStart;
        std::vector<int> vecPageIndex;
        std::vector<bool> vecTryFlag(images.size(), false);
        bool duplicate = false;

        for (size_t i = 0; code == 0 && i < images.size(); ++i) {
            if (i + 1 == images.size()) lastPaper = true;
            QLOG(Info) << "****************** this is splite line *******************";
            QLOG(Info) << images[i] << " start process ";
            if (paperTimer < 0) paperTimer = static_cast<double>(cv::getTickCount());

            cv::Mat imgSrc = quarn::read_scan(images[i], colour);
            if (imgSrc.empty()) QLOG(Trace) << images[i] << " imread empty!";
            parsePapers.vecTotalImages[i] = imgSrc;
            parsePapers.vecImagePaths[i] = images[i];
            // An unreadable colour scan goes on as an empty gray one and ends unregistered.
            cv::Mat img = imgSrc;
            if (colour && !imgSrc.empty()) cv::cvtColor(imgSrc, img, cv::COLOR_BGR2GRAY);

            analysis::MatchResult& record = parsePapers.vecMatchResults[i];
            analysis::LocationResult _lcRes;
            tStart.start();
            int res = bc.get_page_id(img, record, _lcRes);
            QLOG(Info) << "first return " << res << "  res: " << record.templateIndex << " dir:" << record.orientation
                       << " time: " << stage_ms(tStart) << "ms";
            if (!duplicate && res != 0) {
                QLOG(Info) << "second try start ";
                tStart.start();
                res = bc.do_page_match(img, record);
                QLOG(Info) << "second return " << res << "  res: " << record.templateIndex
                           << " dir:" << record.orientation << " time: " << stage_ms(tStart) << "ms";
            }
            if (res != 0) {
                QLOG(Info) << "third try start ";
                tStart.start();
                res = bc.do_page_full_match(img, record);
                QLOG(Info) << "third return " << res << "  res: " << record.templateIndex
                           << " dir:" << record.orientation << " time: " << stage_ms(tStart) << "ms";
            }
            vecPageIndex.push_back(record.templateIndex);

            if ((i + 1) % n != 0) continue;
            duplicate = false;
            QLOG(Info) << "got one papers , start to process ...";
            duplicate = has_duplicate(vecPageIndex);
            if (card_has(type, CARD_DUPLICATE_RERUN) && !vecTryFlag[i] && duplicate) {
                i -= vecPageIndex.size();
                for (size_t k = 1; k <= n; ++k) vecTryFlag[i + k] = true;
                vecPageIndex.clear();
                QLOG(Info) << " !!! WARING  RETRY!!!";
                continue;  // the loop's increment resumes at the paper's first image
            }
            vecPageIndex.clear();
            ++paperNo;
            parsePapers.next(static_cast<int>(i), paperNo, lastPaper);
            const double ms = (static_cast<double>(cv::getTickCount()) - paperTimer) * 1000.0 / cv::getTickFrequency();
            QLOG(Info) << "*****  time const : " << quarn::fixed6(ms) << " ms *****";
            paperTimer = kNoPaperTimer;
        }
    }

    const double seconds = static_cast<double>(cv::getTickCount() - callStart) / cv::getTickFrequency();
    QLOG(Info) << "batch size " << images.size() << " time const : " << quarn::fixed6(seconds)
               << " s, 单张平均: " << (images.empty() ? 0.0 : seconds / static_cast<double>(images.size()));
    QLOG(Debug) << "api_processing_images" << " return " << code;
    return code;
}
