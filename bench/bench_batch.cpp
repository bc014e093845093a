// Batch throughput: a generated batch of two-page papers (gray and colour) through
// api_processing_images, against the I/O floor of the same scans (read, warp to the template
// size and write of every page alone). Prints pages per second, the set-up cost of a call, peak
// memory and the ratio of the two rates. Three batches: the standard sheet (anchor points, anchor
// areas and crosses) in gray and in colour, and a gray sheet registered by its anchor points only.
// With --drawing, only the anchor-point batch, with result drawing off and then on.
//
//   bench_batch [--papers N] [--gray-only] [--colour-only] [--drawing]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// "lib_config.ini" beside this program with "draw" set as asked, for the life of the object;
// what the file held before is put back afterwards.
class DrawConfig {
public:
    explicit DrawConfig(bool draw) : path_(program_dir() / "lib_config.ini") {
        had_ = fs::exists(path_);
        if (had_) {
            std::ifstream in(path_.string(), std::ios::binary);
            saved_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::ofstream(path_.string()) << "[DrawOut]\ndraw = " << (draw ? 1 : 0) << "\n";
    }
    ~DrawConfig() {
        if (had_) {
            std::ofstream(path_.string(), std::ios::binary) << saved_;
        } else {
            boost::system::error_code ec;
            fs::remove(path_, ec);
        }
    }
    DrawConfig(const DrawConfig&) = delete;
    DrawConfig& operator=(const DrawConfig&) = delete;

    static fs::path program_dir() {
        char exe[PATH_MAX] = {};
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        return n > 0 ? fs::path(std::string(exe, static_cast<size_t>(n))).parent_path() : fs::current_path();
    }

private:
    fs::path path_;
    bool had_ = false;
    std::string saved_;
};

// Milliseconds of the papers' drawing step as the batch log states them.
double logged_drawing_ms(const std::string& batch) {
    const fs::path logs = DrawConfig::program_dir() / "log_dll";
    double total = 0;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(logs, ec), end; it != end; it.increment(ec)) {
        if (it->path().filename() != batch + ".log") continue;
        std::ifstream in(it->path().string());
        const std::string key = "draw_paper_result time const : ";
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find(key);
            if (at != std::string::npos) total += std::atof(line.c_str() + at + key.size());
        }
    }
    return total;
}

// The anchor-point batch with drawing off, then on: the drawing's cost per page.
void run_drawing(int papers, const fs::path& root) {
    std::printf("== drawing: %d two-page papers of the anchor-point sheet, card type 10\n", papers);
    Batch b = make_batch(root / "drawing", false, true, papers);
    double seconds[2] = {0, 0};
    std::string names[2];
    for (int draw = 0; draw < 2; ++draw) {
        names[draw] = "bench-draw-" + std::string(draw ? "on-" : "off-") + fs::unique_path("%%%%%%").string();
        DrawConfig config(draw != 0);
        std::map<int, int> statuses;
        QuietStdout quiet;
        const Clock::time_point t0 = Clock::now();
        api_processing_images(names[draw].c_str(), (root / "drawing" / "out").c_str(), b.pages, b.subj, b.scans, LOG_INFO,
                              false, static_cast<CARD_TYPE>(b.cardType), &count_paper, &statuses);
        seconds[draw] = seconds_since(t0);
    }
    const double pages = static_cast<double>(b.scans.size());
    std::printf("drawing off: %.1f s, %.2f pages/s\n", seconds[0], pages / seconds[0]);
    std::printf("drawing on:  %.1f s, %.2f pages/s\n", seconds[1], pages / seconds[1]);
    std::printf("difference per page: %.1f ms; drawing step per page as logged: %.1f ms\n\n",
                (seconds[1] - seconds[0]) * 1000 / pages, logged_drawing_ms(names[1]) / pages);
}

}  // namespace

int main(int argc, char** argv) {
    int papers = kDefaultPapers;
    bool gray = true, colour = true, drawing = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--papers" && i + 1 < argc) {
            papers = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--gray-only") {
            colour = false;
        } else if (a == "--colour-only") {
            gray = false;
        } else if (a == "--drawing") {
            drawing = true;
        } else {
            std::fprintf(stderr, "usage: %s [--papers N] [--gray-only] [--colour-only] [--drawing]\n", argv[0]);
            return 2;
        }
    }
    const fs::path root = fs::temp_directory_path() / fs::unique_path("quarn-bench-%%%%-%%%%");
    if (drawing) {
        run_drawing(papers, root);
        gray = colour = false;
    }
    if (gray) run("gray", false, false, papers, root);
    if (colour) run("colour", true, false, papers, root);
    if (gray) run("gray-anchor-points", false, true, papers, root);
    boost::system::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
