// The context of one processing call: settings, model folder, output folders, the page matcher
// and the identification stages that run on it.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "registration/page_matcher.h"
#include "batch/lib_config.h"
#include "common/card_types.h"
#include "common/registration_records.h"
#include "common/template_page.h"

class AixLogHelper;

namespace quarn::hand_stage {

// Codes of BatchConfig::do_page_match_eapi_hand.
constexpr int kRegistered = 0;
// The template page image cannot be read, an anchor list has no entry for the page, or no
// transform could be made from the pairs.
constexpr int kNoTemplateOrEntry = -1;
constexpr int kPairsFailed = -3;      // the pairs could not be built
constexpr int kTooFewPairs = -4;      // fewer than 3 pairs
constexpr int kTooFewQuadrants = -5;  // the pairs cover fewer than 3 image quadrants

}  // namespace quarn::hand_stage

class BatchConfig : public LibConfig {
public:
    // Reads "lib_config.ini" beside the host program when it is there, requires the folder "model"
    // there and initialises the page matcher with the template pages. flag and user have no effect.
    // Throws the char* texts "cnn path not exist: " followed by the model folder looked for, and
    // "BatchConfig pageMatcher.init failed!".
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

    // Stages of the re-processing entries, where image t is the scan of template page t.
    // Self entry: printed-mark card types return the code of the printed-mark identification;
    // the others try page t upright from its anchors, then with self-found text blocks, then from
    // whole-page features, each result tested for plausibility: 0 registered, -2 not (the record
    // then has status 8 and is not marked registered). A one-channel scan is required.
    int do_page_match_eapi(cv::Mat& img, analysis::MatchResult& res, const int& t);
    // Hand entry: registers the scan from entry t of both anchor lists. Returns a code of
    // quarn::hand_stage below. Card type 0 first writes the check images mb_TT.jpg and pt_TT.jpg
    // of both entries into the batch folder.
    int do_page_match_eapi_hand(cv::Mat& img, analysis::MatchResult& res,
                                std::vector<analysis::LocationResult>& vecLocationInfoMb,
                                const std::vector<analysis::LocationResult>& vecLocationInfoPt, const int& t);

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
