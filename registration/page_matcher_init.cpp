// Template preparation: reading the template pages and describing their anchor areas and the
// text blocks found on them.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/logger.h"
#include "common/opencv_util.h"
#include "common/thread_pool.h"
#include "registration/feature_detector.h"
#include "registration/page_agreement.h"
#include "registration/page_matcher.h"
#include "registration/printed_area.h"

namespace {

// Template windows are the item's box widened by this many pixels on every side.
constexpr int kAreaMargin = 50;

// Text-block search, at half resolution.
constexpr double kTextInkThresh = 200;
const cv::Size kLineJoinKernel(20, 1);  // joins the characters of a line
constexpr int kMinBlockHeight = 5;
constexpr int kMaxBlockHeight = 100;
constexpr int kMinBlockWidth = 10;
constexpr int kBlockWidthMargin = 100;  // a block may not span the page less this
constexpr double kMinInkRatio = 0.2;
constexpr int kMinInkPixels = 1024;     // a sparse block still counts with this much ink
constexpr double kMaxInkRatio = 0.95;
constexpr int kSplitWidth = 200;        // long lines are cut into pieces of this width
constexpr int kMinPieceWidth = 10;

// Blanking of the known items before the search: widening on the left and on the right.
constexpr int kWidePad = 50;
constexpr int kNarrowPad = 10;
// Answer areas keep their top rows, which often carry the printed question text.
constexpr int kAnswerTopKeep = 50;
constexpr int kChooseTopKeep = 100;
constexpr int kBubbleUnionStart = 10000;

cv::Rect item_rect(const preinfo::CenterBox& box, int pad, int boxType)
{
    cv::Rect r(static_cast<int>(box.get_left()), static_cast<int>(box.get_top()),
               static_cast<int>(box.width), static_cast<int>(box.height));
    r.x -= pad;
    r.width += 2 * pad;
    if (boxType == preinfo::QUE_NORMAL) {
        r.y += kAnswerTopKeep;
        r.height -= kAnswerTopKeep;
    } else if (boxType == preinfo::QUE_CHOOSE_COMBIN || boxType == preinfo::QUE_CHOOSE_SPLITE) {
        r.y += kChooseTopKeep;
        r.height -= kChooseTopKeep;
    }
    return r;
}

void blank(cv::Mat& img, cv::Rect r)
{
    clamp_rect(r, img.cols, img.rows);
    if (r.width > 0 && r.height > 0) img(r).setTo(255);
}

template <class Item>
void blank_items(cv::Mat& img, const std::vector<Item>& items, int pad)
{
    for (const Item& it : items) blank(img, item_rect(it.box, pad, it.boxType));
}

cv::Rect bubble_union(const preinfo::_FillStuNumber& field)
{
    int left = kBubbleUnionStart, top = kBubbleUnionStart, right = 0, bottom = 0;
    for (const auto& column : field.columns) {
        for (const preinfo::TtItem& bubble : column.second) {
            const int l = static_cast<int>(bubble.box.get_left());
            const int t = static_cast<int>(bubble.box.get_top());
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, l + static_cast<int>(bubble.box.width));
            bottom = std::max(bottom, t + static_cast<int>(bubble.box.height));
        }
    }
    return {left - kWidePad, top, right - left + 2 * kWidePad, bottom - top};
}

void emit_block(const cv::Rect& r, std::vector<preinfo::LocationArea>& out)
{
    preinfo::LocationArea area;
    area.box.centerx = (r.x + r.width / 2.0) * 2;
    area.box.centery = (r.y + r.height / 2.0) * 2;
    area.box.width = 2.0 * r.width;
    area.box.height = 2.0 * r.height;
    out.push_back(area);
}

// An item's template window: its box widened by kAreaMargin on every side, cut at the image border.
cv::Rect template_window(const cv::Mat& gray, const preinfo::CenterBox& b)
{
    const int left = std::max(0, static_cast<int>(std::lround(b.centerx - b.width / 2 - kAreaMargin)));
    const int top = std::max(0, static_cast<int>(std::lround(b.centery - b.height / 2 - kAreaMargin)));
    const int right = std::min(gray.cols - 1, static_cast<int>(std::lround(b.centerx + b.width / 2 + kAreaMargin)));
    const int bottom = std::min(gray.rows - 1, static_cast<int>(std::lround(b.centery + b.height / 2 + kAreaMargin)));
    return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

// The features of one template window. False when the window has no keypoints or cannot be
// described: such an item is left out and not counted among the page's anchors.
bool describe_template_window(cv::Feature2D& detector, const cv::Mat& gray, const preinfo::LocationArea& item,
                              LocationAreaFeatures& rec)
{
    try {
        const cv::Rect window = template_window(gray, item.box);
        cv::Mat blurred;
        quarn::blur_for_features(gray(window), blurred);
        cv::Mat descriptors;
        detector.detectAndCompute(blurred, cv::noArray(), rec.vecKeyPts, descriptors);
        if (rec.vecKeyPts.empty()) return false;
        rec.lcArea.box = item.box;
        rec.lcArea.nID = item.nID;
        rec.matDescriptors = descriptors.clone();
        rec.ptOrigin = window.tl();
        // Trained here once for every scan window matched against this one.
        rec.index = std::make_shared<const quarn::DescriptorIndex>(rec.matDescriptors);
        return true;
    } catch (...) {
        return false;
    }
}

// An anchor area with much print (a title line, a block of text, the rows of a table) is found
// by its print instead of by its features (registration/printed_area.h), at a cost that follows
// the scan's size rather than its print, and its window is not described: at 300 dpi the
// description of a title line's window alone holds some 80 MB of scale space. False for the
// others, which are described as every window is.
bool prepare_printed_area(const cv::Mat& gray, const preinfo::LocationArea& item, LocationAreaFeatures& rec)
{
    const cv::Rect window = template_window(gray, item.box);
    const preinfo::CenterBox& b = item.box;
    const cv::Rect2d box(b.get_left() - window.x, b.get_top() - window.y, b.width, b.height);
    rec.printed = quarn::make_printed_area(gray(window), box);
    if (!rec.printed) return false;
    rec.lcArea.box = item.box;
    rec.lcArea.nID = item.nID;
    rec.ptOrigin = window.tl();
    return true;
}

// Threads of the template preparation: every page is read on one and every window is described
// on one, each task into a slot of its own, so the features are those of one thread in turn. On
// the standard sheet the preparation is about half a second of one core, most of it the text
// blocks' windows, and it runs before any scan is read: four threads bring it to about 0.15 s.
// Each thread describing a window holds its scale space (some megabytes), which the allocator
// keeps per thread afterwards, so more threads buy little time for much memory.
constexpr unsigned kPreparationThreads = 4;

unsigned preparation_threads(size_t tasks)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({tasks, cores, kPreparationThreads})));
}

template <class Task>
void run_in_parallel(size_t count, Task task)
{
    if (count == 0) return;
    ThreadPool pool(preparation_threads(count));
    std::vector<std::future<int>> done;
    done.reserve(count);
    for (size_t k = 0; k < count; ++k) done.push_back(pool.enqueue([&task, k] { task(k); return 0; }));
    for (auto& f : done) f.get();
}

}  // namespace

int CPageMatcher::init(const std::vector<preinfo::PaperTemplateInfo>& pages, int cardType)
{
    vecTpPages = pages;
    if (card_has(cardType, CARD_NO_TEMPLATE_IMAGES)) {
        QLOG(Debug) << "CPageMatcher::init" << " return " << 0;
        return 0;
    }
    if (card_has(cardType, CARD_PRINTED_MARKS)) return 0;

    const size_t n = vecTpPages.size();
    std::vector<cv::Mat> grays(n);
    std::vector<std::vector<preinfo::LocationArea>> blocks(n);
    run_in_parallel(n, [&](size_t p) {
        grays[p] = cv::imread(vecTpPages[p].pageName, cv::IMREAD_GRAYSCALE);
        if (!grays[p].empty()) find_text_blocks(grays[p], vecTpPages[p], blocks[p]);
    });
    // Pages before the first unreadable one keep their features, later ones get none.
    size_t readable = 0;
    while (readable < n && !grays[readable].empty()) ++readable;

    struct Window {
        size_t page;
        const preinfo::LocationArea* item;
        bool block;
        bool described = false;
        LocationAreaFeatures rec;
    };
    std::vector<Window> windows;
    for (size_t p = 0; p < readable; ++p) {
        for (const preinfo::LocationArea& item : vecTpPages[p].vecLocationArea) windows.push_back({p, &item, false, false, {}});
        for (const preinfo::LocationArea& item : blocks[p]) windows.push_back({p, &item, true, false, {}});
    }
    run_in_parallel(windows.size(), [&](size_t k) {
        Window& w = windows[k];
        if (!w.block && prepare_printed_area(grays[w.page], *w.item, w.rec)) {
            w.described = true;
            return;
        }
        const cv::Ptr<cv::Feature2D> detector = quarn::create_feature_detector();
        w.described = describe_template_window(*detector, grays[w.page], *w.item, w.rec);
    });

    for (size_t p = 0; p < readable; ++p) {
        std::vector<LocationAreaFeatures> areas, blockFeatures;
        for (Window& w : windows) {
            if (w.page != p || !w.described) continue;
            (w.block ? blockFeatures : areas).push_back(std::move(w.rec));
        }
        vecAreaFeatures.push_back(std::move(areas));
        vecBlockFeatures.push_back(std::move(blockFeatures));
        vecAgreementImages.push_back(quarn::agreement_image(grays[p]));
    }
    // The threads' scale spaces are freed by now, but the allocator keeps them in its per-thread
    // arenas; they go back before the scans come (about 60 MB on the standard sheet).
    malloc_trim(0);
    if (readable < n) {
        QLOG(Trace) << vecTpPages[readable].pageName << " imread empty!";
        return -1;
    }
    return 0;
}

int CPageMatcher::compute_area_features(const cv::Mat& gray,
                                        const std::vector<preinfo::LocationArea>& items,
                                        std::vector<LocationAreaFeatures>& out)
{
    for (const preinfo::LocationArea& item : items) {
        LocationAreaFeatures rec;
        if (describe_template_window(*featureDetector_, gray, item, rec)) out.push_back(std::move(rec));
    }
    return static_cast<int>(items.size());
}

int CPageMatcher::find_text_blocks(const cv::Mat& image, const preinfo::PaperTemplateInfo& page,
                                   std::vector<preinfo::LocationArea>& out)
{
    cv::Mat imgGray;
    if (image.channels() == 3)
        cv::cvtColor(image, imgGray, cv::COLOR_BGR2GRAY);
    else
        imgGray = image.clone();

    for (const preinfo::_FillStuNumber& field : page.vec_FillStuNumber) blank(imgGray, bubble_union(field));
    blank_items(imgGray, page.vec_QuestionChoice, kNarrowPad);
    blank_items(imgGray, page.vecBoxInfo, kWidePad);
    blank_items(imgGray, page.vecCodeInfo, kWidePad);
    blank_items(imgGray, page.vecSubjectiveChooseField, kWidePad);
    blank_items(imgGray, page.vecLocationPoint, kNarrowPad);
    blank_items(imgGray, page.vecLocationArea, kWidePad);

    // An image narrower or lower than two pixels has no half-size image, and no text.
    if (imgGray.cols / 2 == 0 || imgGray.rows / 2 == 0) return 0;
    cv::resize(imgGray, imgGray, cv::Size(imgGray.cols / 2, imgGray.rows / 2), 0, 0, cv::INTER_LINEAR);
    cv::Mat imgBin_, imgBin;
    cv::threshold(imgGray, imgBin_, kTextInkThresh, 255, cv::THRESH_BINARY_INV);
    morph_close(imgBin_, imgBin, kLineJoinKernel);

    for (cv::Rect r : connected_rects(imgBin)) {
        if (r.height < kMinBlockHeight || r.height > kMaxBlockHeight) continue;
        if (r.width < kMinBlockWidth || r.width > imgBin.cols - kBlockWidthMargin) continue;
        const int dark = count_nonzero_in_rect(imgBin_, r);
        const double ratio = static_cast<double>(dark) / (static_cast<double>(r.width) * r.height);
        if ((ratio < kMinInkRatio && dark < kMinInkPixels) || ratio > kMaxInkRatio) continue;
        clamp_rect(r, imgGray.cols, imgGray.rows);
        if (r.width <= kSplitWidth) {
            emit_block(r, out);
            continue;
        }
        for (int x = r.x, w = r.width; w > kMinPieceWidth; x += kSplitWidth, w -= kSplitWidth) {
            cv::Rect piece(x, r.y, std::min(w, kSplitWidth), r.height);
            clamp_rect(piece, imgGray.cols, imgGray.rows);
            emit_block(piece, out);
        }
    }
    return 0;
}
