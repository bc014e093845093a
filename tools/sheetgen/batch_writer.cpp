#include "tools/sheetgen/batch_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sheetgen/rng.h"
#include "tools/sheetgen/sheet_generator.h"
#include "tools/sheetgen/truth_json.h"

namespace quarn::sheetgen {

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const void* data, size_t size, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string scan_name(int paper, int position) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d_%d.jpg", paper, position);
    return name;
}

}  // namespace

int write_batch(const BatchOptions& options, BatchFiles* files, std::string* error) {
    const fs::path root(options.folder);
    std::error_code ec;
    fs::create_directories(root / "scans", ec);
    if (!fs::is_directory(root / "scans")) {
        if (error) *error = "cannot create the folders under " + root.string();
        return -1;
    }
    BatchFiles local;
    BatchFiles& out = files ? *files : local;
    out = BatchFiles();

    const SheetGenerator gen(options.layout);
    BatchTruth truth;
    truth.seed = options.seed;
    truth.cardType = gen.card_type();
    truth.templateJson = "template.json";
    std::vector<std::string> names;
    for (int p = 0; p < gen.page_count(); ++p) {
        names.push_back(default_page_name(p));
        const std::vector<uchar> png = gen.template_png(p);
        const fs::path path = root / names.back();
        if (!write_file(path, png.data(), png.size(), error)) return -1;
        out.templateImages.push_back(path.string());
        truth.templateImages.push_back(names.back());
    }
    const std::string json = gen.template_json(names);
    out.templateJson = (root / truth.templateJson).string();
    if (!write_file(out.templateJson, json.data(), json.size(), error)) return -1;

    const ScanCase kBad[] = {ScanCase::Blank, ScanCase::OtherSheet, ScanCase::Truncated, ScanCase::Empty};
    const int total = options.papers + (options.badCases ? 4 : 0);
    std::string list;
    for (int i = 0; i < total; ++i) {
        const int number = i + 1;
        GeneratedPaper paper = gen.make_paper(mix_seed(options.seed, static_cast<uint64_t>(number)), number, options.scan,
                                              options.shufflePages, options.fill);
        if (i >= options.papers) {
            // The bad page takes the place of the paper's last scan.
            const ScanCase kind = kBad[i - options.papers];
            GeneratedScan bad = gen.bad_scan(kind, mix_seed(options.seed, 1000u + static_cast<uint64_t>(number)), options.scan);
            bad.truth.paper = number;
            paper.scans.back() = std::move(bad);
        }
        for (size_t s = 0; s < paper.scans.size(); ++s) {
            GeneratedScan& scan = paper.scans[s];
            scan.truth.file = scan_name(number, static_cast<int>(s) + 1);
            const fs::path path = root / "scans" / scan.truth.file;
            if (!write_file(path, scan.bytes.data(), scan.bytes.size(), error)) return -1;
            out.scans.push_back(path.string());
            list += "scans/" + scan.truth.file + "\n";
            truth.scans.push_back(scan.truth);
        }
        truth.papers.push_back(paper.truth);
    }
    if (!write_file(root / "scans.txt", list.data(), list.size(), error)) return -1;
    const std::string truthText = truth_json(truth);
    out.truthJson = (root / "truth.json").string();
    if (!write_file(out.truthJson, truthText.data(), truthText.size(), error)) return -1;
    return 0;
}

}  // namespace quarn::sheetgen
