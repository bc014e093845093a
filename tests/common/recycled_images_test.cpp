// Recycled image buffers: inside a batch call a large buffer freed by its last Mat serves the next
// image of about its size (up to a quarter smaller), on any thread, and never while a Mat still
// shares it; a buffer larger than any before it comes from glibc and goes back to it (so that
// glibc serves OpenCV's own working buffers of that size from its heap), for the process rather
// than for one call; buffers from 1 MB on are kept, at most 512 MB of them; outside a call and
// after the last call nothing is kept.
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/recycled_images.h"

namespace {

// A 300-dpi page in gray and a scan of it at 200 dpi.
const cv::Size kPage(2480, 3508);
const cv::Size kScan(1653, 2339);

cv::Mat made(const cv::Size& size, int type) {
    cv::Mat m = quarn::recycled_image();
    m.create(size, type);
    return m;
}

// Runs first: the process has given glibc no buffer yet.
TEST(RecycledImages, OnlyABufferLargerThanAnyBeforeGoesBackToGlibc) {
    const quarn::RecycledImagesScope call;
    made(kPage, CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    made(kScan, CV_8UC1).release();
    made(kPage, CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 2u);
    made(kPage, CV_8UC3).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 2u);
    // Past glibc's largest mapping threshold (32 MB) nothing would follow: the keeper's own.
    made(cv::Size(5000, 8000), CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 3u);
}

// Runs second: the largest buffer glibc got back so far is the colour page of the test before
// (26 MB). Which sizes glibc has had is the process's, not the call's: a buffer of exactly glibc's
// largest mapping threshold goes back to glibc the first time, and in every later call that size
// is the keeper's own, as is the next size past the threshold.
TEST(RecycledImages, GlibcsSizesAreTheProcesssAndEndAtItsLargestThreshold) {
    const cv::Size threshold(4096, 8192);  // 32 MB
    {
        const quarn::RecycledImagesScope call;
        made(threshold, CV_8UC1).release();
        EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    }
    const quarn::RecycledImagesScope call;
    made(threshold, CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    made(cv::Size(4096, 8704), CV_8UC1).release();  // 34 MB, the size class after 32 MB
    EXPECT_EQ(quarn::recycled_images_kept(), 2u);
}

// After a buffer of glibc's largest mapping threshold every buffer is the keeper's own.
void give_glibc_its_largest() { made(cv::Size(4096, 8192), CV_8UC1).release(); }

TEST(RecycledImages, AFreedBufferServesTheNextImageOfItsSize) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    cv::Mat page = made(kPage, CV_8UC1);
    const uchar* buffer = page.data;
    page.release();
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    // A scan a few rows and columns smaller takes it, as the output of an OpenCV function.
    cv::Mat warped = quarn::recycled_image();
    cv::Mat source(kPage.height - 3, kPage.width - 2, CV_8UC1, cv::Scalar(7));
    cv::threshold(source, warped, 100, 255, cv::THRESH_BINARY);
    EXPECT_EQ(warped.data, buffer);
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    // Another thread's image takes it too, once this one lets go.
    warped.release();
    const uchar* other = nullptr;
    std::thread([&] {
        cv::Mat m = made(kPage, CV_8UC1);
        other = m.data;
    }).join();
    EXPECT_EQ(other, buffer);
}

TEST(RecycledImages, AKeptBufferServesOnlyImagesUpToAQuarterSmaller) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    cv::Mat scan = made(kScan, CV_8UC3);
    const uchar* buffer = scan.data;
    scan.release();
    // A gray page is far smaller than a colour scan: it gets a buffer of its own.
    const cv::Mat gray = made(kScan, CV_8UC1);
    EXPECT_NE(gray.data, buffer);
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    // Nor does a scan of 80 % of its rows, whose buffer the kept one exceeds by just over a
    // quarter; one of 85 % takes it, as does one 5 % smaller in each direction once that one
    // lets go.
    const cv::Mat quarterSmaller = made(cv::Size(kScan.width, kScan.height * 80 / 100), CV_8UC3);
    EXPECT_NE(quarterSmaller.data, buffer);
    cv::Mat lessSmaller = made(cv::Size(kScan.width, kScan.height * 85 / 100), CV_8UC3);
    EXPECT_EQ(lessSmaller.data, buffer);
    lessSmaller.release();
    const cv::Mat smaller = made(cv::Size(kScan.width * 95 / 100, kScan.height * 95 / 100), CV_8UC3);
    EXPECT_EQ(smaller.data, buffer);
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
}

TEST(RecycledImages, ABufferNotAskedForWithin64AllocationsIsLetGo) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    made(kPage, CV_8UC3).release();
    // Each round takes the kept scan buffer and gives it back: one allocation a round.
    made(kScan, CV_8UC3).release();
    for (int round = 1; round < 64; ++round) made(kScan, CV_8UC3).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 2u);
    made(kScan, CV_8UC3).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
}

TEST(RecycledImages, ABufferStillSharedIsNeverHandedOut) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    cv::Mat scan = made(kScan, CV_8UC3);
    const cv::Mat stored = scan;  // as the driver keeps a paper's scans until its callback
    const uchar* buffer = scan.data;
    scan.release();
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    const cv::Mat next = made(kScan, CV_8UC3);
    EXPECT_NE(next.data, buffer);
    EXPECT_EQ(stored.data, buffer);
}

TEST(RecycledImages, NothingIsKeptOutsideACallNorSmallBuffers) {
    give_glibc_its_largest();
    {
        const quarn::RecycledImagesScope call;
        {
            const quarn::RecycledImagesScope nested;
            made(kPage, CV_8UC3).release();
            made(cv::Size(100, 100), CV_8UC1).release();
        }
        EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    }
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    EXPECT_EQ(quarn::recycled_bytes_kept(), 0u);
    made(kPage, CV_8UC3).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
}

// The keeper's edges: the smallest buffer it keeps, the most it lets a buffer exceed its image, the
// most it keeps in all.
constexpr size_t kMegabyte = size_t(1) << 20;

TEST(RecycledImages, BuffersFromOneMegabyteOnAreKept) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    made(cv::Size(static_cast<int>(kMegabyte) - 1, 1), CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
    cv::Mat image = made(cv::Size(1024, 1024), CV_8UC1);
    const uchar* buffer = image.data;
    image.release();
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    EXPECT_EQ(quarn::recycled_bytes_kept(), kMegabyte);
    EXPECT_EQ(made(cv::Size(1024, 1024), CV_8UC1).data, buffer);
}

// The worst case of the size classes: an image just past a power of two (8 MB) gets a buffer a
// sixteenth of that power larger, and no more.
TEST(RecycledImages, ABufferIsAtMostASixteenthLargerThanItsImage) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    const cv::Size size(2896, 2897);
    const size_t asked = static_cast<size_t>(size.area());
    ASSERT_GT(asked, 8 * kMegabyte);
    made(size, CV_8UC1).release();
    EXPECT_GE(quarn::recycled_bytes_kept(), asked);
    EXPECT_LE(quarn::recycled_bytes_kept(), asked + 8 * kMegabyte / 16);
}

// A kept buffer of 10 MB serves an image of exactly 8 MB, which it exceeds by a quarter; the size
// class below 8 MB gets a buffer of its own.
TEST(RecycledImages, AKeptBufferServesAnImageItExceedsByExactlyAQuarter) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    cv::Mat kept = made(cv::Size(2560, 4096), CV_8UC1);
    const uchar* buffer = kept.data;
    kept.release();
    const cv::Mat below = made(cv::Size(1984, 4096), CV_8UC1);  // 31/32 of 8 MB
    EXPECT_NE(below.data, buffer);
    const cv::Mat quarterSmaller = made(cv::Size(2048, 4096), CV_8UC1);
    EXPECT_EQ(quarterSmaller.data, buffer);
}

// Of kept buffers of one size the one kept last serves the next image, so that the others age out
// when fewer are asked for.
TEST(RecycledImages, OfEqualKeptBuffersTheLastKeptServesFirst) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    cv::Mat first = made(kPage, CV_8UC1);
    cv::Mat last = made(kPage, CV_8UC1);
    const uchar* buffer = last.data;
    first.release();
    last.release();
    EXPECT_EQ(made(kPage, CV_8UC1).data, buffer);
}

// 16 buffers of 32 MB reach the keeper's 512 MB: all are kept. One more buffer past the limit lets
// the oldest go. (The buffers are mapped but never touched: no memory is used.)
TEST(RecycledImages, WhatIsKeptStaysWithin512MB) {
    give_glibc_its_largest();
    const quarn::RecycledImagesScope call;
    const size_t limit = 512 * kMegabyte;
    {
        std::vector<cv::Mat> held;
        for (int i = 0; i < 16; ++i) held.push_back(made(cv::Size(4096, 8192), CV_8UC1));
    }
    EXPECT_EQ(quarn::recycled_images_kept(), 16u);
    EXPECT_EQ(quarn::recycled_bytes_kept(), limit);
    made(cv::Size(1024, 1024), CV_8UC1).release();
    EXPECT_EQ(quarn::recycled_images_kept(), 16u);
    EXPECT_EQ(quarn::recycled_bytes_kept(), limit - 32 * kMegabyte + kMegabyte);
}

}  // namespace
