// Recycled image buffers: inside a batch call a large buffer freed by its last Mat serves the next
// image of about its size (up to a quarter smaller), on any thread, and never while a Mat still
// shares it; a buffer larger than any before it comes from glibc and goes back to it (so that
// glibc serves OpenCV's own working buffers of that size from its heap); outside a call and after
// the last call nothing is kept.
#include <thread>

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

}  // namespace
