// Identification of the template page (and its orientation) that a scanned page shows, and
// registration of the scan onto that page: from anchor points, anchor areas, cross marks and
// self-found text blocks, from whole-page features, from the layout of printed marks, or from
// anchors given by hand.
//
// Threads. One matcher serves one thread at a time: every estimate writes matAffine, and every
// accepted one also matAffineInv and dScale. To identify on several threads, prepare one matcher
// (init) and give every thread a copy of it:
//   CPageMatcher prepared;                  // on one thread
//   prepared.init(pages, cardType);
//   std::vector<CPageMatcher> workers(n, prepared);   // copies, before the threads start
//   ... each thread identifies with its own workers[i] ...
// A copy takes copies of the template pages and of the feature records, and shares with its
// source what was prepared from the template images: the descriptors, their trained search
// indexes, the printed areas' template pyramids and the reduced template pages of the
// orientation tie-break. Those are never written
// after init, so the source and all its copies may identify at the same time, each on its own
// thread. A copy has a feature detector, a cross-mark detector and working state of its own.
// Make copies while no thread uses the source, and do not call init on a matcher that has copies
// in use. Identification does not rely on OpenCV's own threads: it gives the same records with
// cv::setNumThreads(0). In full mode the text blocks are still described on a pool of ten threads
// owned by each attempt.
#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/registration_records.h"
#include "common/template_page.h"
#include "registration/cross_detector.h"
#include "registration/er_lcpt2_info.h"
#include "registration/feature_detector.h"
#include "registration/location_area_features.h"
#include "registration/page_geometry.h"

namespace quarn {
class AgreementScan;
}

class CPageMatcher {
public:
    CPageMatcher();
    ~CPageMatcher();
    // A matcher for another thread (see the head of this file).
    CPageMatcher(const CPageMatcher& other) = default;
    CPageMatcher& operator=(const CPageMatcher& other) = default;

    // ---- Template preparation (page_matcher_init.cpp) ----

    // Copies the pages and, unless cardType has flag 16 or flag 1, reads every template image
    // and computes the features of its anchor areas and self-found text blocks.
    // Returns 0, or -1 when a template image cannot be read (pages before it keep their
    // features, pages after it get none).
    int init(const std::vector<preinfo::PaperTemplateInfo>& pages, int cardType);

    // Appends the features of each item's window (its box widened by 50 pixels on every side,
    // cut at the image border); items without keypoints are dropped. Returns the item count.
    int compute_area_features(const cv::Mat& gray, const std::vector<preinfo::LocationArea>& items,
                              std::vector<LocationAreaFeatures>& out);

    // Appends the blocks of printed text found on a template page (known items blanked).
    // Returns 0.
    int find_text_blocks(const cv::Mat& image, const preinfo::PaperTemplateInfo& page,
                         std::vector<preinfo::LocationArea>& out);

    // The per-page entry of vecAreaFeatures or vecBlockFeatures for the page with this page
    // index: the entry prepared for that page, or an empty list when none was (flag 16 or 1, a
    // failed init, an index no page carries).
    const std::vector<LocationAreaFeatures>& page_features(
        const std::vector<std::vector<LocationAreaFeatures>>& all, int pageIndex) const;

    // ---- Geometry helpers (page_matcher.cpp) ----

    cv::Point2f map_point(const cv::Mat& A, const cv::Point2f& pt) const;
    double point_distance(const cv::Point2f& a, const cv::Point2f& b) const;

    // ---- Anchor-based identification (page_matcher_identify.cpp) ----

    // Tries every template page and keeps the best acceptable one; full adds the self-found text
    // blocks as anchors. Returns 0 identified and checked, 1 empty image, 2 no template pages,
    // 6 no acceptable page or the plausibility check failed (out.status = 8).
    int thread_identify(const cv::Mat& img, analysis::MatchResult& out, bool full);

    // Tries the four orientations of template page `page` (a position in vecTpPages).
    // Returns 0 when an orientation succeeded, else 1.
    int identifi(const cv::Mat& gray, int page, analysis::MatchResult& out, bool full);

    // The choice of identifi among the successful attempts of one template page (found, in
    // orientation order): the most matched anchors, never an attempt with none; among equals the
    // one whose scan, warped onto the page by its registration, agrees best with the template page
    // image, and the earliest where the template pages have no images (card types that read none)
    // or they agree alike. Logs the agreements when it breaks a tie. Returns the position in
    // found, or -1.
    int choose_orientation(const cv::Mat& gray, const std::vector<analysis::MatchResult>& found);

    // The choice of thread_identify among the pages' results (one per template page, in list
    // order; a page without a successful attempt has mathed false): the best score (matched
    // anchors minus missed ones) among acceptable results; among equal scores the page whose
    // warped scan agrees best with its template page image, and the earliest where the pages have
    // no images or they agree alike. Logs the agreements when it breaks a tie. Returns the position
    // in results, or -1.
    int choose_page(const cv::Mat& gray, const std::vector<analysis::MatchResult>& results, bool full);

    // One attempt: template page `page` in orientation `code`. Returns 0 success; 3 or 4 from
    // the size test; 1 shape test, rejected estimate or caught exception; 5 fewer than 3 pairs.
    int identifi_with_angle(const cv::Mat& gray, int page, int code, analysis::MatchResult& out,
                            bool full);

    // Returns 0, 3 (scan narrower or lower than 200 pixels) or 4 (aspect ratios differ).
    int check_image_size(const cv::Mat& img, const preinfo::PaperTemplateInfo& page);

    // Robust affine from template-side to scan-side points. Returns 0 accepted (writes
    // matAffine, matAffineInv, dScale, count and mask), 1 rejected, 5 fewer than 3 pairs.
    int confirm_location_info(const std::vector<cv::Point2d>& from,
                              const std::vector<cv::Point2d>& to, int& count, cv::Mat& mask);

    // ---- Anchor correspondences (page_matcher_anchors.cpp, page_matcher_crosses.cpp) ----
    // Each appends template -> scan pairs with their anchor labels (label base + anchor index)
    // and records what it found on the scan. All return 0.

    int match_lc_points(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page, double scale,
                        int orientation, std::vector<cv::Point2d>& vecRelationKey,
                        std::vector<cv::Point2d>& vecRelationValue,
                        std::vector<int>& vecRelationIndex,
                        std::vector<preinfo::LocationPoint>& found, int labelBase);

    int match_lc_areas(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                       const std::vector<std::vector<LocationAreaFeatures>>& features,
                       double scale, int orientation, std::vector<cv::Point2d>& vecRelationKey,
                       std::vector<cv::Point2d>& vecRelationValue,
                       std::vector<int>& vecRelationIndex,
                       std::vector<preinfo::LocationArea>& found, int labelBase);

    // The anchor area of record k of the page's features alone, as match_lc_areas takes it in
    // its turn (its label is labelBase + k).
    int match_lc_area(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                      const std::vector<std::vector<LocationAreaFeatures>>& features, size_t k,
                      double scale, int orientation, std::vector<cv::Point2d>& vecRelationKey,
                      std::vector<cv::Point2d>& vecRelationValue,
                      std::vector<int>& vecRelationIndex,
                      std::vector<preinfo::LocationArea>& found, int labelBase);

    // As match_lc_areas, with the windows described on a pool of ten workers.
    int match_text_blocks(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                          const std::vector<std::vector<LocationAreaFeatures>>& features,
                          double scale, int orientation, std::vector<cv::Point2d>& vecRelationKey,
                          std::vector<cv::Point2d>& vecRelationValue,
                          std::vector<int>& vecRelationIndex,
                          std::vector<preinfo::LocationArea>& found, int labelBase);

    int match_location_crosses(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                               double scale, int orientation,
                               std::vector<cv::Point2d>& vecRelationKey,
                               std::vector<cv::Point2d>& vecRelationValue,
                               std::vector<int>& vecRelationIndex,
                               std::vector<preinfo::LocationCrossPoint>& found, int labelBase);

    // ---- Printed-mark identification (page_matcher_olc*.cpp) ----

    // Returns 0 registered; -1 empty scan; -2 no row of exactly three top marks, no template
    // page for the chosen index, or the transform step failed; -3 no bottom mark; -4 no row of
    // three found at all.
    int olc_identify(const cv::Mat& img, analysis::MatchResult& out,
                     const std::vector<preinfo::LocationPoint>& givenMarks);

    // Returns -2 scan empty or not single-channel; -1 no template marks, or no upper or no lower
    // mark; 0 three tops and two bottoms found; 1 otherwise. band: 0 top, 1 bottom, 2 left,
    // 3 right strip, -1 before anything is found.
    int olc_location_anchor_points(const cv::Mat& img, const std::vector<cv::Rect>& vecLcptT,
                                   const cv::Size& mbSize, std::vector<cv::Rect>& tops,
                                   std::vector<cv::Rect>& bottoms, int& band);

    // Writes out.templateIndex (0 or 1) from the spacing of the three top marks (sorted in place).
    // Returns 0.
    int choose_olc_template(std::vector<cv::Rect>& tops, const std::vector<cv::Rect>& bottoms,
                            analysis::MatchResult& out);

    // Returns 0; 1 empty scan, not exactly five template marks, or no top row or bottom mark; -1 a
    // mark without a nearest template mark, two marks on one template mark, or marks that fold the
    // page (collinear).
    int olc_affine_from_marks(const cv::Mat& img, const cv::Size& mbSize,
                              const std::vector<cv::Rect>& lcpts, const std::vector<cv::Rect>& tops,
                              const std::vector<cv::Rect>& bottoms, analysis::MatchResult& out);

    // As olc_affine_from_marks; 1 also when there are not exactly two bottom marks.
    int olc_perspective_from_marks(const cv::Mat& img, const cv::Size& mbSize,
                                   const std::vector<cv::Rect>& lcpts,
                                   const std::vector<cv::Rect>& tops,
                                   const std::vector<cv::Rect>& bottoms,
                                   analysis::MatchResult& out);

    // ---- Hand-anchored registration (page_matcher_hand.cpp) ----

    // Returns 0, or -1 when an exception left it (pairs already made stay).
    int get_usable_points(const cv::Mat& tpImg, const cv::Mat& img,
                          const analysis::LocationResult& tpAnchors,
                          const analysis::LocationResult& scanAnchors, ErLcpt2Info& info);

    // Returns 0, or -1 when the estimation failed (out untouched).
    int get_affine_matix(const ErLcpt2Info& info, analysis::MatchResult& out, int pageIndex);

    // Returns 0, or -1 with fewer than three pairs or a failed estimation.
    int get_transform_by_cups(const ErLcpt2Info& info, analysis::MatchResult& out, int pageIndex);

    // Returns 0, or -1 on an exception.
    int make_point_cups(double sx, double sy, const analysis::LocationResult& tpAnchors,
                        const analysis::LocationResult& scanAnchors, ErLcpt2Info& info);

    // An area whose box (on either side) cannot be cut from its image, or has a coordinate no
    // image can have, is skipped; the other areas pair as usual.
    // Returns 0; -1 when either image is empty or on an exception.
    int make_area_cups(double sx, double sy, const cv::Mat& tpImg, const cv::Mat& img,
                       const analysis::LocationResult& tpAnchors,
                       const analysis::LocationResult& scanAnchors, ErLcpt2Info& info);

    // Returns 0, or -1 on an exception.
    int make_cross_cups(double sx, double sy, const analysis::LocationResult& tpAnchors,
                        const analysis::LocationResult& scanAnchors, ErLcpt2Info& info);

    // ---- Transform checks and whole-page matching (transform_checks.cpp,
    //      page_matcher_full_feature.cpp) ----

    // Plausibility of a scan-to-template affine (2 x 3 CV_64F). Never throws.
    bool check_affine_matix(cv::Mat affine, int scanCols, int scanRows, int tpWidth, int tpHeight,
                            bool angleTest, bool boundsTest);

    // Every anchor point of the record's template page, carried into the scan, covers at least
    // minRatio dark pixels of pageImage. Never throws.
    bool check_affine_lcpt(cv::Mat image, cv::Mat pageImage, const analysis::MatchResult& res,
                           double minRatio);

    // Registers a scan onto template page t from whole-page features at a working size whose
    // longer side is longSide. Returns 0 registered; 1 too few matches; otherwise the code of
    // confirm_location_info.
    int template_full_feature_mathch(const cv::Mat& img, unsigned int t,
                                     analysis::MatchResult& res, int longSide);

    // ---- State ----

    cv::Mat matLut;  // 1 x 256: 255 below nLutThresh, 0 from it
    int nLutThresh;
    std::vector<std::vector<LocationAreaFeatures>> vecAreaFeatures;   // per page, in page order
    std::vector<std::vector<LocationAreaFeatures>> vecBlockFeatures;  // per page, in page order
    cv::Mat matAffine;     // template -> scan, last estimate with at least 3 inliers
    cv::Mat matAffineInv;  // scan -> template, last accepted estimate
    double dScale = 0.0;   // scan / template along the template's x axis, last accepted estimate
    std::vector<preinfo::PaperTemplateInfo> vecTpPages;
    // Per page, in page order: the reduced grey template page the tie-break compares with (empty
    // where no image was read).
    std::vector<cv::Mat> vecAgreementImages;

    // True: thread_identify and identifi run every attempt of every page to its end, and the cross
    // detector tests every pixel at every angle afresh. False (the default): an attempt is left
    // off as soon as the anchors it can still match could no longer make it the choice, and the
    // detector keeps what it has tested. Both give the same records; the switch keeps the plain
    // search to compare with.
    bool exhaustiveSearch = false;

private:
    struct Attempt;  // registration/identify_attempt.h

    // ---- The attempt in steps (page_matcher_attempt.cpp) ----

    // Size and shape tests of an attempt of page `page` (a position in vecTpPages) in orientation
    // `code`, and its scale. Returns 0, or the code identifi_with_angle returns for them (1, 3, 4).
    int begin_attempt(const cv::Mat& gray, int page, int code, bool full, Attempt& a);
    // Collects the pairs of one anchor source, or of its next anchor area for the areas, which are
    // taken one window at a time: on a sheet registered by its areas alone, an attempt of the
    // wrong page or orientation is mostly left off after its first window. May throw (an image
    // operation on a window cut down to nothing).
    void run_source(const cv::Mat& gray, Attempt& a, int source);
    // The estimation over the attempt's pairs, in the order points, areas, text blocks, crosses;
    // fills out as identifi_with_angle does and appends the attempt's found marks. Returns 0, 1 or
    // 5 as identifi_with_angle.
    int finish_attempt(Attempt& a, analysis::MatchResult& out);

    // ---- The search over pages and orientations (page_matcher_search.cpp) ----

    // Every successful attempt of each page, in orientation order, that the choices need: all of
    // them with exhaustiveSearch, else those that could still decide the choice of identifi (one
    // page) or of thread_identify (pagesCompete: the pages compete by score and acceptability).
    std::vector<std::vector<analysis::MatchResult>> search(const cv::Mat& gray, const std::vector<int>& pages,
                                                           bool full, bool pagesCompete);

    // ---- Choices and the tie-break (page_matcher_identify.cpp) ----

    // True when every template page has a reduced image to compare with: ties are then broken by
    // the template images, else the earliest stands.
    bool can_break_ties() const;
    // Among the candidates (positions in results), the one that agrees best with its template
    // page; the earliest among equals. tag names the tie in the log line.
    size_t break_tie(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& results,
                     const std::vector<size_t>& candidates, const char* tag);
    int choose_orientation(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& found);
    int choose_page(quarn::AgreementScan& scan, const std::vector<analysis::MatchResult>& results, bool full);

    // ---- Tools of this matcher alone ----

    // The detector of the template's cross marks, built once per matcher (page_matcher_crosses.cpp).
    static CrossDetector cross_mark_detector();

    quarn::OwnFeatureDetector featureDetector_;
    CrossDetector crossDetector_;

    // Matches one template window record against its scan window; appends a pair and a found
    // area on acceptance. keyPts and matches are the window's keypoints and its matches against
    // the record's descriptors; window is the scan rectangle they were taken from.
    void accept_window_match(const LocationAreaFeatures& rec, const cv::Rect& window,
                             const std::vector<cv::KeyPoint>& keyPts,
                             const std::vector<cv::DMatch>& matches,
                             std::vector<cv::Point2d>& vecRelationKey,
                             std::vector<cv::Point2d>& vecRelationValue,
                             std::vector<int>& vecRelationIndex,
                             std::vector<preinfo::LocationArea>& found, int label) const;

    // The window matching of an anchor area with much print, by patches of its print
    // (page_matcher_printed.cpp); appends as accept_window_match does.
    void match_printed_area(const cv::Mat& gray, const preinfo::PaperTemplateInfo& page,
                            const LocationAreaFeatures& rec, const cv::Rect& window, double scale, int orientation,
                            std::vector<cv::Point2d>& vecRelationKey, std::vector<cv::Point2d>& vecRelationValue,
                            std::vector<int>& vecRelationIndex, std::vector<preinfo::LocationArea>& found,
                            int label) const;

    // Appends the pair of a record's centre and where the window shows it (centre, in window
    // pixels), and the found area, when that lies inside the window.
    void accept_area_centre(const LocationAreaFeatures& rec, const cv::Rect& window, const cv::Point2d& centre,
                            std::vector<cv::Point2d>& vecRelationKey, std::vector<cv::Point2d>& vecRelationValue,
                            std::vector<int>& vecRelationIndex, std::vector<preinfo::LocationArea>& found,
                            int label) const;

    // Scan window of a template window record for one orientation and scale, clamped to the
    // cols x rows scan.
    cv::Rect area_window(const LocationAreaFeatures& rec, const preinfo::PaperTemplateInfo& page,
                         double scale, int orientation, int cols, int rows) const;
};

// Describes a window and matches its descriptors against a template window's (run as a pool
// task; writes only its two outputs). Returns 0, also when it catches an error.
int location_area_mathch(cv::Mat& window, std::vector<cv::KeyPoint>& keyPts,
                         std::vector<cv::DMatch>& matches, cv::Mat tpDescriptors,
                         std::vector<cv::KeyPoint> tpKeyPts);

// ---- Free helpers of the printed-mark identification (page_matcher_olc*.cpp) ----

// Shrinks a component box of a thresholded region to its solid run of columns and rows.
// limits: maximum width, minimum width, maximum height, minimum height.
void trim_mark_rect(const cv::Mat& bin, cv::Rect& box, const std::vector<int>& limits);

// True when some rectangle of the list overlaps rect with an intersection over union above 0.5.
bool is_duplicate_rect(const std::vector<cv::Rect>& rects, const cv::Rect& rect);

// One mark in each region (cleared first), sorted along the strip. Returns 0, or -1 when a
// sliding-window candidate failed the neighbour test (found is then empty).
int find_lcpt_in_rois(const cv::Mat& img, std::vector<cv::Rect>& found,
                      const std::vector<cv::Rect>& rois, const cv::Size& markSize, bool turned,
                      int grayThresh);

// Darkest window of w x h on an inverted grey region. Returns 0 with one window appended, -1
// when no window is dark enough.
int slide_window_max(const cv::Mat& inverted, int w, int h, std::vector<cv::Rect>& best);

// True when the window is not part of a larger dark area of the thresholded region.
bool check_mark_neighbours(const cv::Rect& window, const cv::Mat& bin);

// ---- Free helpers of the hand-anchored registration ----

// Matches a template cut against a scan cut by their features and maps the template cut's
// centre into the scan cut; writes both points only when the match is good. The caller sets
// both to (-1, -1) first. Each cut is described at hand_area_work_size of its size.
void match_area_center(const cv::Mat& tpCut, const cv::Mat& scanCut, cv::Point2d& tpPoint,
                       cv::Point2d& scanPoint);

// Pixels of a hand-marked area's cut that match_area_center describes at most. A person may mark
// an area as large as the page, and described whole such a cut costs what the page costs: one
// area the size of a 300-dpi page raised a hand call from 0.9 s and 0.23 GB to 3 s and 2.2 GB
// (2.7 GB under the sanitizers), most of it the detector's scale space, which doubles the cut for
// its first octave; at this size it adds 0.4 s and 0.25 GB. The largest anchor area of the 300-dpi
// document sheet (its title line, 2058 x 108) holds a fifth of it.
constexpr int kMaxHandAreaPixels = 1 << 20;

// The size at which match_area_center describes a cut of `cut`: the cut's own up to
// kMaxHandAreaPixels pixels, else the cut scaled down to fit them with its proportions kept (a
// strip too thin to keep them keeps one pixel across and fits its length into the budget).
cv::Size hand_area_work_size(const cv::Size& cut);
