// The context of one processing call: settings, model folder, output folders, the page matcher
// and the identification stages that run on it.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "batch/batch_deps.h"
#include "batch/lib_config.h"
#include "common/card_types.h"
#include "common/registration_records.h"
#include "common/template_page.h"

class AixLogHelper;

class BatchConfig : public LibConfig {
public:
    // Reads "lib_config.ini" beside the host program when it is there, requires the folder "model"
    // there and initialises the page matcher with the template pages. flag and user have no effect.
    // Throws the char* texts "cnn path not exist" and "BatchConfig pageMatcher.init failed!".
    BatchConfig(const char* savePath, const std::vector<preinfo::PaperTemplateInfo>& templates, bool flag,
                CARD_TYPE cardType, void* user, AixLogHelper* log);
    BatchConfig(const BatchConfig&) = delete;
    BatchConfig& operator=(const BatchConfig&) = delete;

    // Makes savePath/YYYYMMDD/batch with "analysis" (when drawing) and "error" beneath it and
    // sets outputDir. Failures are logged; outputDir stays empty when the tree was not made.
    void prepare_dir_for_processing();

    // Identification stages of the batch entry. Each takes a one-channel scan; a colour one raises
    // the image library's assertion error.
    // get_page_id: printed-mark card types are identified here and it returns 0 whatever the
    // outcome (the record carries it); every other card type gets status 8 and -1.
    int get_page_id(cv::Mat& img, analysis::MatchResult& res, analysis::LocationResult& lcRes);
    // Anchor-based matching; 0 registered, -1 not.
    int do_page_match(cv::Mat& img, analysis::MatchResult& res);
    // Anchor-based matching with self-found text blocks as anchors; 0 registered, -1 not.
    int do_page_full_match(cv::Mat& img, analysis::MatchResult& res);
    // The same stages on another page matcher prepared from the same template pages (a paper
    // worker's own), with the same results and log lines.
    int get_page_id(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res,
                    analysis::LocationResult& lcRes) const;
    int do_page_match(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res) const;
    int do_page_full_match(CPageMatcher& matcher, cv::Mat& img, analysis::MatchResult& res) const;

    std::string savePath;
    std::string outputDir;
    std::string batchName;
    std::string moduleDir;
    std::string modelDir;
    std::string dateString;
    unsigned pagesPerPaper = 0;
    CARD_TYPE cardType = CARD_NONE;
    const std::vector<preinfo::PaperTemplateInfo>* templates = nullptr;
    CPageMatcher pageMatcher;
};
