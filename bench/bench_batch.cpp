// Batch throughput: a generated batch of two-page papers (gray and colour) through
// api_processing_images, against the I/O floor of the same scans (read, warp to the template
// size and write of every page alone). Prints pages per second, the set-up cost of a call, peak
// memory and the ratio of the two rates. Three batches: the standard sheet (anchor points, anchor
// areas and crosses) in gray and in colour, and a gray sheet registered by its anchor points only.
//
//   bench_batch [--papers N] [--gray-only] [--colour-only]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "quarncore.h"
#include "tools/sheetgen/sheet_generator.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;

namespace {

constexpr int kDefaultPapers = 200;
constexpr int kJpegQuality = 50;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void write_file(const std::string& path, const std::vector<uchar>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int count_paper(result::SinglePaperInfo& paper, void* user) {
    auto* counts = static_cast<std::map<int, int>*>(user);
    ++(*counts)[paper.nStatus];
    return 0;
}

// The library writes its console log to standard output; the figures need it alone.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

struct Batch {
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::vector<std::string> scans;
    std::vector<cv::Mat> scanToTemplate;  // truth, per scan
    int cardType = 0;
};

Batch make_batch(const fs::path& root, bool colour, bool anchorPointsOnly, int papers) {
    sg::SheetLayout layout = sg::standard_layout();
    layout.colour = colour;
    if (anchorPointsOnly) {
        layout.anchorAreas = 0;
        layout.crosses = false;
    }
    const sg::SheetGenerator gen(layout);
    fs::create_directories(root / "scans");
    std::vector<std::string> names;
    for (int p = 0; p < gen.page_count(); ++p) {
        names.push_back("page" + std::to_string(p + 1) + ".png");
        write_file((root / names.back()).string(), gen.template_png(p));
    }
    const std::string json = (root / "sheet.json").string();
    std::ofstream(json) << gen.template_json(names);

    Batch b;
    b.cardType = gen.card_type();
    std::map<int, int> typeMap;
    std::map<int, preinfo::SocringArea> scoring;
    if (api_param_json(static_cast<CARD_TYPE>(b.cardType), json.c_str(), typeMap, b.pages, b.subj, scoring, nullptr) != 0) {
        std::fprintf(stderr, "api_param_json failed\n");
        std::exit(1);
    }
    sg::ScanOptions options;
    options.colour = colour;
    for (int i = 0; i < papers; ++i) {
        sg::GeneratedPaper paper = gen.make_paper(1000u + static_cast<uint64_t>(i), i + 1, options);
        for (size_t s = 0; s < paper.scans.size(); ++s) {
            const std::string path = (root / "scans" / (std::to_string(i + 1) + "_" + std::to_string(s + 1) + ".jpg")).string();
            write_file(path, paper.scans[s].bytes);
            b.scans.push_back(path);
            b.scanToTemplate.push_back(cv::Mat(3, 3, CV_64F, paper.scans[s].truth.scanToTemplate).clone());
        }
    }
    return b;
}

// Read, warp to the template size with the true transform, write: what any reader of the batch
// has to pay.
double io_floor_pages_per_second(const Batch& b, const fs::path& out, bool colour) {
    fs::create_directories(out);
    const Clock::time_point t0 = Clock::now();
    for (size_t i = 0; i < b.scans.size(); ++i) {
        const cv::Mat scan = cv::imread(b.scans[i], colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
        const size_t page = i % b.pages.size();  // any page: the sizes are equal
        cv::Mat warped;
        cv::warpPerspective(scan, warped, b.scanToTemplate[i], cv::Size(b.pages[page].width, b.pages[page].height));
        cv::imwrite((out / ("p" + std::to_string(i) + ".jpg")).string(), warped, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
    }
    return static_cast<double>(b.scans.size()) / seconds_since(t0);
}

void run(const char* name, bool colour, bool anchorPointsOnly, int papers, const fs::path& root) {
    std::printf("== %s: %d two-page papers, card type %d\n", name, papers, colour ? 6 : 10);
    const Clock::time_point g0 = Clock::now();
    Batch b = make_batch(root / name, colour, anchorPointsOnly, papers);
    std::printf("generated %zu scans in %.1f s\n", b.scans.size(), seconds_since(g0));

    // Set-up cost: a call on one paper of files that are not there does only the set-up (log,
    // configuration, template features, score model) and two failed reads.
    std::vector<std::string> missing(b.pages.size(), (root / "missing.jpg").string());
    std::map<int, int> statuses;
    double setup = 0, batchSeconds = 0;
    int code = 0;
    {
        QuietStdout quiet;
        Clock::time_point t0 = Clock::now();
        api_processing_images("bench-setup", (root / name / "out").c_str(), b.pages, b.subj, missing, LOG_INFO, false,
                              static_cast<CARD_TYPE>(b.cardType), &count_paper, &statuses);
        setup = seconds_since(t0);
        statuses.clear();
        t0 = Clock::now();
        code = api_processing_images("bench", (root / name / "out").c_str(), b.pages, b.subj, b.scans, LOG_INFO, false,
                                     static_cast<CARD_TYPE>(b.cardType), &count_paper, &statuses);
        batchSeconds = seconds_since(t0);
    }
    const double rate = static_cast<double>(b.scans.size()) / batchSeconds;
    const double floor = io_floor_pages_per_second(b, root / name / "floor", colour);

    std::printf("call code %d; papers by status:", code);
    for (const auto& [status, n] : statuses) std::printf(" %d:%d", status, n);
    std::printf("\nset-up cost of a call: %.3f s\n", setup);
    std::printf("batch: %.1f s, %.2f pages/s\n", batchSeconds, rate);
    std::printf("I/O floor: %.2f pages/s\n", floor);
    std::printf("ratio batch / floor: %.3f (target at least 0.333)\n", rate / floor);
    std::printf("peak memory so far: %ld MB\n\n", peak_rss_mb());
}

}  // namespace

int main(int argc, char** argv) {
    int papers = kDefaultPapers;
    bool gray = true, colour = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--papers" && i + 1 < argc) {
            papers = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--gray-only") {
            colour = false;
        } else if (a == "--colour-only") {
            gray = false;
        } else {
            std::fprintf(stderr, "usage: %s [--papers N] [--gray-only] [--colour-only]\n", argv[0]);
            return 2;
        }
    }
    const fs::path root = fs::temp_directory_path() / fs::unique_path("quarn-bench-%%%%-%%%%");
    if (gray) run("gray", false, false, papers, root);
    if (colour) run("colour", true, false, papers, root);
    if (gray) run("gray-anchor-points", false, true, papers, root);
    boost::system::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
