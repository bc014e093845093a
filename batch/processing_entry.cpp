// api_processing_images: the batch entry. Reads and identifies every scan and hands each complete
// paper to the paper driver, which calls the host back, paper after paper in batch order.
#include "batch/processing_entry.h"

#include <opencv2/core/utility.hpp>

#include "batch/aix_log_helper.h"
#include "batch/batch_config.h"
#include "batch/batch_timing.h"
#include "batch/output_names.h"
#include "batch/paper_parse.h"
#include "batch/paper_steps.h"
#include "batch/paper_worker_pool.h"
#include "common/input_checks.h"
#include "common/logger.h"

namespace quarn {

int processing_images(const char* batch, const char* save_path,
                      const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                      const std::vector<std::string>& images, LOG_LEAVE level, bool flag, CARD_TYPE type,
                      PaperCallback callback, void* user, unsigned workers) {
    // Names that would put files outside the save path or the log folder end the call before
    // anything is written.
    if (const int unsafe = check_output_names(batch, templates)) return unsafe;

    AixLogHelper aixLog(batch, level, true);
    QLOG_AS(Debug, "api_processing_images") << "api_processing_images" << " get in!";
    const int64_t callStart = cv::getTickCount();

    int code = tvk::check_input(batch, save_path, templates, images);
    if (code == 0) {
        QLOG_AS(Info, "api_processing_images") << "save path: " << save_path;
        BatchConfig bc(save_path, templates, flag, type, user, &aixLog);
        bc.prepare_dir_for_processing();
        // Without its batch folder the batch could write nothing, and every paper would come back
        // with status 0 and no files: the call ends before any scan is read.
        if (bc.outputDir.empty()) code = kOutputFolderUnmakeable;
        CPaperParse parsePapers(templates, subj, bc.outputDir, bc.modelDir, images.size(), bc.draw, callback, user,
                                type);
        BatchRun run(bc, parsePapers, images, type);
        if (code == 0)
            read_papers(run, paper_worker_count(workers > 0 ? static_cast<int>(workers) : bc.workers, run.paper_count()));
    }

    const double seconds = static_cast<double>(cv::getTickCount() - callStart) / cv::getTickFrequency();
    QLOG_AS(Info, "api_processing_images")
        << "batch size " << images.size() << " time const : " << fixed6(seconds)
        << " s, 单张平均: " << (images.empty() ? 0.0 : seconds / static_cast<double>(images.size()));
    QLOG_AS(Debug, "api_processing_images") << "api_processing_images" << " return " << code;
    return code;
}

}  // namespace quarn

int api_processing_images(const char* batch, const char* save_path,
                          const std::vector<preinfo::PaperTemplateInfo>& templates, preinfo::SubjChiInfo& subj,
                          const std::vector<std::string>& images, LOG_LEAVE level, bool flag, CARD_TYPE type,
                          PaperCallback callback, void* user) {
    return quarn::processing_images(batch, save_path, templates, subj, images, level, flag, type, callback, user, 0);
}
