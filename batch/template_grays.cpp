/*
 * Decodes the template pages' images, taking pageName as the file path; a page that fails a check
 * is skipped, so its slot stays an empty Mat and later pages still load.
 */
#include "batch/template_grays.h"

#include <opencv2/imgcodecs.hpp>

#include "common/card_types.h"
#include "common/logger.h"

std::vector<cv::Mat> load_template_grays(const std::vector<preinfo::PaperTemplateInfo>& pages, int32_t cardType) {
    std::vector<cv::Mat> grays(pages.size());
    // Either flag is enough; the vector is already sized, so it can still be indexed by page.
    if (card_has(cardType, CARD_PRINTED_MARKS) || card_has(cardType, CARD_NO_TEMPLATE_IMAGES)) return grays;
    for (size_t i = 0; i < pages.size(); ++i) {
        const preinfo::PaperTemplateInfo& page = pages[i];
        if (page.pageName.empty()) continue;
        cv::Mat gray = cv::imread(page.pageName, cv::IMREAD_GRAYSCALE);
        if (gray.empty()) {
            QLOG(Trace) << page.pageName << " imread empty! choices read without the template's print";
            continue;
        }
        // The match is exact, without rescaling: an image 1239 wide for a page of 1240 is dropped.
        if (gray.cols != page.width || gray.rows != page.height) {
            QLOG(Trace) << page.pageName << " is " << gray.cols << " x " << gray.rows << ", the page " << page.width
                        << " x " << page.height << ": choices read without the template's print";
            continue;
        }
        grays[i] = std::move(gray);
    }
    return grays;
}
