// Recycled image buffers: inside a batch call a large buffer freed by its last Mat serves the next
// image of about its size (up to a quarter smaller), on any thread, and never while a Mat still
// shares it; the first buffer of a size that a call frees goes back to the allocator (so that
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

// A call's first page-sized buffer goes back to the allocator; the next is kept.
void free_a_first_page(const cv::Size& size, int type) { made(size, type).release(); }

TEST(RecycledImages, AFreedBufferServesTheNextImageOfItsSize) {
    const quarn::RecycledImagesScope call;
    free_a_first_page(kPage, CV_8UC1);
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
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
    const quarn::RecycledImagesScope call;
    free_a_first_page(kScan, CV_8UC3);
    cv::Mat scan = made(kScan, CV_8UC3);
    const uchar* buffer = scan.data;
    scan.release();
    // A gray page is far smaller than a colour scan: it gets a buffer of its own.
    const cv::Mat gray = made(kScan, CV_8UC1);
    EXPECT_NE(gray.data, buffer);
    EXPECT_EQ(quarn::recycled_images_kept(), 1u);
    // A scan 5 % smaller in each direction takes the kept one.
    const cv::Mat smaller = made(cv::Size(kScan.width * 95 / 100, kScan.height * 95 / 100), CV_8UC3);
    EXPECT_EQ(smaller.data, buffer);
    EXPECT_EQ(quarn::recycled_images_kept(), 0u);
}

TEST(RecycledImages, ABufferStillSharedIsNeverHandedOut) {
    const quarn::RecycledImagesScope call;
    free_a_first_page(kScan, CV_8UC3);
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
    {
        const quarn::RecycledImagesScope call;
        {
            const quarn::RecycledImagesScope nested;
            free_a_first_page(kPage, CV_8UC3);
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
