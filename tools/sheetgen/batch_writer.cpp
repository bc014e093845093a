/*
 * Turns one seed and a set of options into a folder of scans with their truth. The template goes
 * first, because its page names are needed for the truth and the hand anchors. Each paper is then
 * generated, and its scans are saved and entered in the scan list and the truth as they are
 * written. The scan list and the truth document come last. The first failed write ends the run
 * with -1, and whatever is already in the folder stays there.
 */
#include "tools/sheetgen/batch_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sheetgen/damaged_scans.h"
#include "tools/sheetgen/rng.h"
#include "tools/sheetgen/sheet_generator.h"
#include "tools/sheetgen/truth_json.h"

namespace quarn::sheetgen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplateName = "template.json";

bool write_file(const fs::path& path, const void* data, size_t size, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A failed open and a failed write both turn the stream false, so the one check below reports
    // either. A size of zero still creates the file, which the zero-byte bad scan needs.
    if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        if (error) *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Creates the folder (and its parents) when missing; false, with the message, when it is not there.
bool make_folder(const fs::path& folder, std::string* error) {
    std::error_code ec;
    // The result is not used: create_directories also returns false for a folder that already
    // exists, so the check below decides.
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder)) return true;
    if (error) *error = "cannot create the folder " + folder.string();
    return false;
}

// Up to this many scan pixels of hand error in each marked anchor.
constexpr double kHandErrorPx = 2;

// Paper 12, position 2 gives 00012_2.jpg. The zero padding keeps name order equal to paper order
// up to paper 99999.
std::string scan_name(int paper, int position) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d_%d.jpg", paper, position);
    return name;
}

// anchors/PPPPP.json: the anchors a person would mark on each scan of the paper, with the template
// sides left to the template pages' own anchors.
bool write_hand_anchors(const fs::path& root, const SheetGenerator& gen, const std::vector<std::string>& pageNames,
                        const GeneratedPaper& paper, uint64_t seed, std::string* error) {
    const TemplateModel model = gen.template_model(pageNames);
    std::vector<HandAnchors> pages;
    for (const GeneratedScan& scan : paper.scans) {
        // Looked up by the template page in the truth, not by the scan's position, since the two
        // differ when pages are shuffled.
        const preinfo::PaperTemplateInfo& page = model.pages.at(static_cast<size_t>(scan.truth.templatePage));
        // pages.size() grows with each scan, so the seeds are mixed with 50, 51, 52 and so on, and
        // every page gets hand errors of its own.
        pages.push_back(hand_marked_anchors(page, scan.truth, mix_seed(seed, 50u + pages.size()), kHandErrorPx));
    }
    if (!make_folder(root / "anchors", error)) return false;
    char name[32];
    std::snprintf(name, sizeof name, "%05d.json", paper.truth.paper);
    const std::string json = hand_anchors_json(pages, false);
    return write_file(root / "anchors" / name, json.data(), json.size(), error);
}

}  // namespace

// `files` may be null; a local then takes the results, because the page names are needed for the
// JSON either way. After a failure `files` holds the pages written up to that point.
int write_template_files(const SheetGenerator& gen, const std::string& folder, TemplateFiles* files, std::string* error) {
    const fs::path root(folder);
    if (!make_folder(root, error)) return -1;
    TemplateFiles local;
    TemplateFiles& out = files ? *files : local;
    out = TemplateFiles();
    for (int p = 0; p < gen.page_count(); ++p) {
        out.pageNames.push_back(default_page_name(p));
        const std::vector<uchar> png = gen.template_png(p);
        const fs::path path = root / out.pageNames.back();
        if (!write_file(path, png.data(), png.size(), error)) return -1;
        out.images.push_back(path.string());
    }
    const std::string json = gen.template_json(out.pageNames);
    out.json = (root / kTemplateName).string();
    return write_file(out.json, json.data(), json.size(), error) ? 0 : -1;
}

int write_batch(const BatchOptions& options, BatchFiles* files, std::string* error) {
    const fs::path root(options.folder);
    const SheetGenerator gen(options.layout);
    TemplateFiles templ;
    if (write_template_files(gen, options.folder, &templ, error) != 0) return -1;
    if (!make_folder(root / "scans", error)) return -1;
    BatchFiles local;
    BatchFiles& out = files ? *files : local;
    out = BatchFiles();
    out.templateJson = templ.json;
    out.templateImages = templ.images;

    BatchTruth truth;
    truth.seed = options.seed;
    truth.cardType = gen.card_type();
    // The truth takes names relative to the folder, while BatchFiles takes full paths.
    truth.templateJson = kTemplateName;
    truth.templateImages = templ.pageNames;

    const ScanCase kBad[] = {ScanCase::Blank, ScanCase::OtherSheet, ScanCase::Truncated, ScanCase::Empty};
    const Damage kDamages[] = {Damage::HiddenMarks, Damage::HeavyTilt, Damage::CroppedCorners};
    // Papers fall into three consecutive ranges. With 3 papers and both extras on, undamaged is 7
    // and total is 10: i = 0 to 2 are ordinary, 3 to 6 have a bad page, 7 to 9 are damaged. The 4
    // and the 3 must equal the lengths of kBad and kDamages, which are indexed from the start of
    // their ranges.
    const int undamaged = options.papers + (options.badCases ? 4 : 0);
    const int total = undamaged + (options.damagedCases ? 3 : 0);
    std::string list;
    for (int i = 0; i < total; ++i) {
        const int number = i + 1;
        // Mixed from the batch seed and the paper number alone, so asking for more papers does not
        // change the seeds of the earlier ones.
        const uint64_t seed = mix_seed(options.seed, static_cast<uint64_t>(number));
        GeneratedPaper paper = i < undamaged ? gen.make_paper(seed, number, options.scan, options.shufflePages, options.fill)
                                             : make_damaged_paper(gen, seed, number, damage_options(kDamages[i - undamaged]),
                                                                  options.scan, options.fill);
        if (i >= undamaged && !write_hand_anchors(root, gen, templ.pageNames, paper, seed, error)) return -1;
        if (i >= options.papers && i < undamaged) {
            // The bad page takes the place of the paper's last scan.
            const ScanCase kind = kBad[i - options.papers];
            // Adding 1000 keeps this seed's input apart from the paper numbers used above in
            // batches of up to 1000 papers.
            GeneratedScan bad = gen.bad_scan(kind, mix_seed(options.seed, 1000u + static_cast<uint64_t>(number)), options.scan);
            // bad_scan is not told the paper number, so it is filled in here. paper.truth stays as
            // it was planned.
            bad.truth.paper = number;
            paper.scans.back() = std::move(bad);
        }
        for (size_t s = 0; s < paper.scans.size(); ++s) {
            GeneratedScan& scan = paper.scans[s];
            // Must be set before the path is built and before scan.truth is copied into the batch
            // truth below.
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
