// Batch throughput as a user gets it: generated batches of two-page papers through the batch
// entry with one paper worker and with one per core, against the floor of the same scans (decode,
// one warp with the true transform, JPEG write of each page, one OpenCV thread per thread) on one
// thread and on as many threads. For each run: pages per second, the ratio to the floor, core
// seconds per page, the share of the cores busy, the minor page faults per page and the peak
// memory of the call; for each batch
// the set-up cost of a call. With --progress K the many-worker run also prints, every K pages,
// the cost per page and the memory of that stretch (to show both flat over a long batch).
//
// Batches: the standard sheet (anchor points, two anchor areas and three crosses per page at
// 150 dpi) in gray and in colour, the same sheet registered by its anchor points only (gray), and
// a 300-dpi sheet registered by four anchor areas per page with 200-dpi scans, in gray and in
// colour, and the same content on a 300-dpi document sheet whose anchor areas are its printed
// title, header block and examiner's table rows, in gray and in colour. With --drawing, only the anchor-point batch, with result drawing off and then on (it
// writes "lib_config.ini" beside the program for the runs and puts back what was there). Run it
// from build/bin, where the model folder is.
//
//   bench_batch [--papers N] [--batches a,b,...] [--workers N] [--progress K] [--no-one] [--drawing]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/processing_entry.h"
#include "tools/sheetgen/sheet_generator.h"

namespace fs = boost::filesystem;
namespace sg = quarn::sheetgen;

namespace {

constexpr int kDefaultPapers = 200;
constexpr int kJpegQuality = 50;
// 200-dpi scans of a 300-dpi template.
constexpr double kDocumentScanScale = 200.0 / 300.0;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Minor page faults of the process so far: every page of memory touched for the first time after
// it was mapped costs one.
double minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_minflt);
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double status_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) != 0) continue;
        std::istringstream v(line.substr(line.find(':') + 1));
        double kb = 0;
        v >> kb;
        return kb / 1024.0;
    }
    return 0;
}

// Sets the peak (VmHWM) back to the memory in use now, so that the next peak is the call's.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

unsigned core_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void write_file(const std::string& path, const std::vector<uchar>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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

struct BatchKind {
    const char* name;
    const char* what;
    sg::SheetLayout layout;
    sg::ScanOptions scans;
};

std::vector<BatchKind> batch_kinds() {
    std::vector<BatchKind> kinds;
    sg::ScanOptions gray;
    gray.colour = false;
    sg::ScanOptions colour;

    sg::SheetLayout standard = sg::standard_layout();
    standard.colour = false;
    kinds.push_back({"gray", "standard sheet, gray", standard, gray});
    standard.colour = true;
    kinds.push_back({"colour", "standard sheet, colour", standard, colour});

    sg::SheetLayout points = sg::standard_layout();
    points.colour = false;
    points.anchorAreas = 0;
    points.crosses = false;
    kinds.push_back({"gray-anchor-points", "anchor points only, gray", points, gray});

    // Document scans as a sheet feeder gives them: upright, slightly turned and shifted.
    sg::ScanOptions document = sg::ScanOptions::sheet_feeder(kDocumentScanScale);
    sg::SheetLayout areas = sg::anchor_area_layout();
    areas.colour = false;
    document.colour = false;
    kinds.push_back({"area300-gray", "300-dpi sheet, four anchor areas, 200-dpi scans, gray", areas, document});
    areas.colour = true;
    document.colour = true;
    kinds.push_back({"area300-colour", "300-dpi sheet, four anchor areas, 200-dpi scans, colour", areas, document});

    // The same content on a document sheet whose four anchor areas are its print (title line,
    // header block, the examiner's table head and total row), as on most real sheets.
    sg::SheetLayout print = sg::document_layout();
    print.colour = false;
    document.colour = false;
    kinds.push_back({"document-gray", "300-dpi document sheet, anchor areas on its print, 200-dpi scans, gray", print,
                     document});
    print.colour = true;
    document.colour = true;
    kinds.push_back({"document-colour", "300-dpi document sheet, anchor areas on its print, 200-dpi scans, colour",
                     print, document});
    return kinds;
}

struct Batch {
    std::vector<preinfo::PaperTemplateInfo> pages;
    preinfo::SubjChiInfo subj{false, false, {}, {}};
    std::vector<std::string> scans;
    std::vector<cv::Mat> scanToTemplate;  // truth, per scan
    int cardType = 0;
};

// Writes the batch's template document and images, its scans and an index of the scans with their
// true transforms. Papers are generated on every core: a long batch would otherwise take longer
// to make than to read.
void make_batch_files(const fs::path& root, const BatchKind& kind, int papers) {
    const sg::SheetGenerator gen(kind.layout);
    fs::create_directories(root / "scans");
    std::vector<std::string> names;
    for (int p = 0; p < gen.page_count(); ++p) {
        names.push_back("page" + std::to_string(p + 1) + ".png");
        write_file((root / names.back()).string(), gen.template_png(p));
    }
    const std::string json = (root / "sheet.json").string();
    std::ofstream(json) << gen.template_json(names);

    const size_t n = static_cast<size_t>(gen.page_count());
    std::vector<std::string> scans(static_cast<size_t>(papers) * n);
    std::vector<cv::Matx33d> truths(scans.size());
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < core_count(); ++t) {
        makers.emplace_back([&] {
            for (int i = next++; i < papers; i = next++) {
                const sg::GeneratedPaper paper = gen.make_paper(1000u + static_cast<uint64_t>(i), i + 1, kind.scans);
                for (size_t s = 0; s < paper.scans.size(); ++s) {
                    const size_t at = static_cast<size_t>(i) * n + s;
                    scans[at] = (root / "scans" / (std::to_string(i + 1) + "_" + std::to_string(s + 1) + ".jpg")).string();
                    write_file(scans[at], paper.scans[s].bytes);
                    truths[at] = cv::Matx33d(paper.scans[s].truth.scanToTemplate);
                }
            }
        });
    }
    for (std::thread& t : makers) t.join();
    std::ofstream index((root / "index.txt").string());
    index << gen.card_type() << "\n";
    index.precision(17);
    for (size_t i = 0; i < scans.size(); ++i) {
        index << scans[i];
        for (double v : truths[i].val) index << ' ' << v;
        index << '\n';
    }
}

// The batch that make_batch_files wrote, read back as a host would have it.
Batch load_batch(const fs::path& root) {
    Batch b;
    std::ifstream index((root / "index.txt").string());
    index >> b.cardType;
    for (std::string path; index >> path;) {
        cv::Mat t(3, 3, CV_64F);
        for (int k = 0; k < 9; ++k) index >> t.at<double>(k / 3, k % 3);
        b.scans.push_back(path);
        b.scanToTemplate.push_back(t);
    }
    std::map<int, int> typeMap;
    std::map<int, preinfo::SocringArea> scoring;
    const std::string json = (root / "sheet.json").string();
    if (api_param_json(static_cast<CARD_TYPE>(b.cardType), json.c_str(), typeMap, b.pages, b.subj, scoring, nullptr) != 0) {
        std::fprintf(stderr, "api_param_json failed\n");
        std::exit(1);
    }
    return b;
}

// What any reader of the batch pays: decode, one warp onto the template page with the true
// transform, JPEG write; on `threads` threads, each with one OpenCV thread.
double floor_pages_per_second(const Batch& b, const fs::path& out, bool colour, unsigned threads) {
    fs::create_directories(out);
    const int saved = cv::getNumThreads();
    cv::setNumThreads(1);
    std::atomic<size_t> next{0};
    const Clock::time_point t0 = Clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < b.scans.size(); i = next++) {
                const cv::Mat scan = cv::imread(b.scans[i], colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
                const size_t page = i % b.pages.size();  // any page: the sizes are equal
                cv::Mat warped;
                cv::warpPerspective(scan, warped, b.scanToTemplate[i], cv::Size(b.pages[page].width, b.pages[page].height));
                cv::imwrite((out / ("p" + std::to_string(i) + ".jpg")).string(), warped, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality});
            }
        });
    }
    for (std::thread& t : workers) t.join();
    const double rate = static_cast<double>(b.scans.size()) / seconds_since(t0);
    cv::setNumThreads(saved);
    return rate;
}

struct Progress {
    size_t every = 0;  // pages; 0 prints nothing
    size_t pagesPerPaper = 2;
    size_t pages = 0;
    Clock::time_point wall;
    double cpu = 0;
    std::map<int, int> statuses;
    std::vector<std::string> lines;
};

int on_paper(result::SinglePaperInfo& paper, void* user) {
    auto* p = static_cast<Progress*>(user);
    ++p->statuses[paper.nStatus];
    const size_t before = p->pages;
    p->pages += p->pagesPerPaper;
    if (p->every == 0 || p->pages / p->every == before / p->every) return 0;
    const double cpu = cpu_seconds();
    const double wall = seconds_since(p->wall);
    char line[160];
    std::snprintf(line, sizeof line, "  pages %6zu: %.4f s per page, %.4f core-s per page, memory %.0f MB",
                  p->pages, wall / static_cast<double>(p->every), (cpu - p->cpu) / static_cast<double>(p->every),
                  status_mb("VmRSS"));
    p->lines.push_back(line);
    p->wall = Clock::now();
    p->cpu = cpu;
    return 0;
}

struct RunFigures {
    int code = 0;
    double seconds = 0;
    double cpu = 0;
    double peakMb = 0;
    double beforeMb = 0;
    double faults = 0;  // minor page faults during the call
    Progress progress;
};

RunFigures read_batch(Batch& b, const fs::path& out, const std::vector<std::string>& scans, unsigned workers,
                      size_t progressEvery, const char* name) {
    RunFigures f;
    f.progress.every = progressEvery;
    f.progress.pagesPerPaper = b.pages.size();
    QuietStdout quiet;
    f.beforeMb = status_mb("VmRSS");
    reset_peak();
    const double cpu0 = cpu_seconds();
    const double faults0 = minor_faults();
    const Clock::time_point t0 = Clock::now();
    f.progress.wall = t0;
    f.progress.cpu = cpu0;
    f.code = quarn::processing_images(name, out.c_str(), b.pages, b.subj, scans, LOG_INFO, false,
                                      static_cast<CARD_TYPE>(b.cardType), &on_paper, &f.progress, workers);
    f.seconds = seconds_since(t0);
    f.cpu = cpu_seconds() - cpu0;
    f.faults = minor_faults() - faults0;
    f.peakMb = status_mb("VmHWM");
    return f;
}

struct Options {
    int papers = kDefaultPapers;
    std::vector<std::string> batches;
    unsigned workers = 0;
    size_t progress = 0;
    bool one = true;
    bool drawing = false;
};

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

// The anchor-point batch with drawing off, then on, on every worker: the drawing's cost per page.
void measure_drawing(const BatchKind& kind, const Options& opt, const fs::path& root) {
    const unsigned many = opt.workers > 0 ? opt.workers : core_count();
    Batch b = load_batch(root / kind.name);
    std::printf("== drawing: %s (card type %d), %d papers, %u workers\n", kind.what, b.cardType, opt.papers, many);
    double seconds[2] = {0, 0};
    std::string names[2];
    for (int draw = 0; draw < 2; ++draw) {
        names[draw] = "bench-draw-" + std::string(draw ? "on-" : "off-") + fs::unique_path("%%%%%%").string();
        const DrawConfig config(draw != 0);
        seconds[draw] = read_batch(b, root / kind.name / "out", b.scans, many, 0, names[draw].c_str()).seconds;
    }
    const double pages = static_cast<double>(b.scans.size());
    std::printf("drawing off: %.1f s, %.2f pages/s\n", seconds[0], pages / seconds[0]);
    std::printf("drawing on:  %.1f s, %.2f pages/s\n", seconds[1], pages / seconds[1]);
    std::printf("difference per page: %.1f ms; drawing step per page as logged: %.1f ms\n\n",
                (seconds[1] - seconds[0]) * 1000 / pages, logged_drawing_ms(names[1]) / pages);
}

// Runs f in a process of its own and waits for it: the batch is read by a process that has made
// nothing before, so that its memory is what a host would see.
template <class F>
void in_child(F&& f) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
}

void measure(const BatchKind& kind, const Options& opt, const fs::path& root, double generated) {
    const unsigned cores = core_count();
    const unsigned many = opt.workers > 0 ? opt.workers : cores;
    Batch b = load_batch(root / kind.name);
    const bool colour = kind.scans.colour;
    std::printf("== %s: %s (card type %d), %d papers, %zu pages; %u cores; generated in %.1f s\n", kind.name, kind.what,
                b.cardType, opt.papers, b.scans.size(), cores, generated);

    // Set-up of a call: as many papers as workers, of files that are not there, do only the
    // set-up (log, configuration, template features, score model, the workers' readers) and
    // failed reads.
    const std::vector<std::string> missing(b.pages.size() * many, (root / "missing.jpg").string());
    const RunFigures setup = read_batch(b, root / kind.name / "out", missing, many, 0, "bench-setup");

    struct Row {
        unsigned workers;
        RunFigures f;
        double floor;
    };
    std::vector<Row> rows;
    if (opt.one) rows.push_back({1, read_batch(b, root / kind.name / "out", b.scans, 1, 0, "bench-1"), 0});
    rows.push_back({many, read_batch(b, root / kind.name / "out", b.scans, many, opt.progress, "bench-n"), 0});
    for (Row& r : rows) r.floor = floor_pages_per_second(b, root / kind.name / "floor", colour, r.workers);

    std::printf("set-up of a call with %u workers: %.3f s, peak %.0f MB, %.0f page faults\n", many, setup.seconds,
                setup.peakMb, setup.faults);
    std::printf("  %-11s %8s %9s %7s %12s %11s %11s %9s %9s  statuses\n", "run", "pages/s", "floor/s", "ratio",
                "core-s/page", "cores busy", "faults/page", "peak MB", "start MB");
    for (const Row& r : rows) {
        const double pages = static_cast<double>(b.scans.size());
        const double rate = pages / r.f.seconds;
        std::printf("  %2u %-8s %8.2f %9.1f %7.3f %12.4f %10.0f%% %11.0f %9.0f %9.0f  code %d;", r.workers,
                    r.workers == 1 ? "worker" : "workers", rate, r.floor, rate / r.floor, r.f.cpu / pages,
                    100.0 * r.f.cpu / (r.f.seconds * cores), r.f.faults / pages, r.f.peakMb, r.f.beforeMb, r.f.code);
        for (const auto& [status, n] : r.f.progress.statuses) std::printf(" %d:%d", status, n);
        std::printf("\n");
        for (const std::string& line : r.f.progress.lines) std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
}

void run(const BatchKind& kind, const Options& opt, const fs::path& root) {
    const Clock::time_point g0 = Clock::now();
    in_child([&] { make_batch_files(root / kind.name, kind, opt.papers); });
    const double generated = seconds_since(g0);
    in_child([&] {
        if (opt.drawing) {
            measure_drawing(kind, opt, root);
        } else {
            measure(kind, opt, root, generated);
        }
    });
    boost::system::error_code ec;
    fs::remove_all(root / kind.name, ec);
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The set-up call's missing scans would fill the terminal with OpenCV's warnings.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--papers" && value) {
            opt.papers = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--batches" && value) {
            opt.batches = split(argv[++i]);
        } else if (a == "--workers" && value) {
            opt.workers = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--progress" && value) {
            opt.progress = static_cast<size_t>(std::max(0, std::atoi(argv[++i])));
        } else if (a == "--no-one") {
            opt.one = false;
        } else if (a == "--drawing") {
            opt.drawing = true;
            opt.batches = {"gray-anchor-points"};
        } else {
            std::fprintf(stderr,
                         "usage: %s [--papers N] [--batches a,b,...] [--workers N] [--progress K] [--no-one] [--drawing]\n"
                         "batches: gray, colour, gray-anchor-points, area300-gray, area300-colour, document-gray,\n"
                         "         document-colour (default all)\n",
                         argv[0]);
            return 2;
        }
    }
    const fs::path root = fs::temp_directory_path() / fs::unique_path("quarn-bench-%%%%-%%%%");
    for (const BatchKind& kind : batch_kinds()) {
        if (!opt.batches.empty() && std::find(opt.batches.begin(), opt.batches.end(), kind.name) == opt.batches.end())
            continue;
        run(kind, opt, root);
    }
    boost::system::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
