/*
 * Writes the ground truth of a batch as JSON. truth_json opens the document, writes the batch
 * fields and then hands each scan to write_scan and each paper to write_paper; both carry a paper
 * number by which a reader can join them. Everything streams into one JsonWriter, so the order of
 * calls fixes the order of keys, and a format change made for one value has to be undone before
 * the next.
 */
#include "tools/sheetgen/truth_json.h"

#include "tools/sheetgen/json_writer.h"

namespace quarn::sheetgen {

namespace {

// m must point to nine values. They go on a single line to keep the file readable, and the default
// format is restored at the end; without that, later arrays would be written on one line too.
void matrix(JsonWriter& w, const char* key, const double* m) {
    w.Key(key);
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartArray();
    for (int i = 0; i < 9; ++i) w.Double(m[i]);
    w.EndArray();
    w.SetFormatOptions(rapidjson::kFormatDefault);
}

void write_scan(JsonWriter& w, const ScanTruth& s) {
    w.StartObject();
    put_string(w, "file", s.file);
    put_int(w, "paper", s.paper);
    w.Key("case");
    w.String(scan_case_name(s.kind));
    put_int(w, "templatePage", s.templatePage);
    put_int(w, "orientation", s.orientation);
    // Both directions are written as stored; neither is computed from the other here.
    matrix(w, "scanToTemplate", s.scanToTemplate);
    matrix(w, "templateToScan", s.templateToScan);
    put_double(w, "rotationDeg", s.rotationDeg);
    put_double(w, "scale", s.scale);
    put_double(w, "blurSigma", s.blurSigma);
    put_double(w, "noiseSigma", s.noiseSigma);
    put_int(w, "jpegQuality", s.jpegQuality);
    w.EndObject();
}

void write_paper(JsonWriter& w, const PaperTruth& p) {
    w.StartObject();
    put_int(w, "paper", p.paper);
    w.Key("seed");
    // Seeds are 64-bit and unsigned, so they bypass put_int: a seed given as -1 appears as
    // 18446744073709551615.
    w.Uint64(p.seed);
    put_string(w, "studentNumber", p.studentNumber);
    put_bool(w, "absent", p.absent);
    put_string(w, "barcode", p.barcode);
    put_string(w, "qrcode", p.qrcode);
    put_array(w, "choices", p.choices, [&w](const ChoiceTruth& c) {
        w.StartObject();
        put_int(w, "page", c.page);
        put_int(w, "nID", c.nID);
        put_int(w, "question", c.number);
        put_bool(w, "multi", c.multi);
        put_string(w, "marked", c.marked);
        put_ints(w, "states", c.states);
        w.EndObject();
    });
    put_array(w, "scores", p.scores, [&w](const ScoreTruth& s) {
        w.StartObject();
        put_int(w, "page", s.page);
        put_int(w, "nID", s.nID);
        put_ints(w, "questions", s.numbers);
        put_ints(w, "markedCells", s.markedCells);
        put_double(w, "score", s.score);
        put_ints(w, "otherInkCells", s.otherInkCells);
        put_ints(w, "otherInkKinds", s.otherInkKinds);
        w.EndObject();
    });
    put_array(w, "optional", p.optional, [&w](const OptionalTruth& o) {
        w.StartObject();
        put_int(w, "page", o.page);
        put_int(w, "nID", o.nID);
        put_ints(w, "questions", o.numbers);
        put_ints(w, "chosen", o.chosen);
        put_ints(w, "states", o.states);
        // Only the layouts that have them carry these keys.
        if (o.groupArea != 0) put_int(w, "groupArea", o.groupArea);
        // "split" and "memberIds" appear together or not at all, so a reader has to take a missing
        // "split" as false, just as a missing "groupArea" means 0.
        if (o.split) {
            put_bool(w, "split", true);
            put_ints(w, "memberIds", o.memberIds);
        }
        w.EndObject();
    });
    put_bool(w, "scoreInkDrawn", p.scoreInkDrawn);
    w.EndObject();
}

}  // namespace

// The default branch covers the normal case and also any enumerator without a line here, so a new
// ScanCase needs its own entry or it is written as "normal". The results are string literals and
// must not be freed.
const char* scan_case_name(ScanCase kind) {
    switch (kind) {
        case ScanCase::Blank: return "blank";
        case ScanCase::OtherSheet: return "other_sheet";
        case ScanCase::Truncated: return "truncated";
        case ScanCase::Empty: return "empty";
        default: return "normal";
    }
}

std::string truth_json(const BatchTruth& truth) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.SetIndent(' ', 1);
    w.StartObject();
    w.Key("seed");
    w.Uint64(truth.seed);
    put_int(w, "cardType", truth.cardType);
    put_string(w, "template", truth.templateJson);
    put_array(w, "templateImages", truth.templateImages, [&w](const std::string& s) { w.String(s.c_str()); });
    // Scans keep the order of truth.scans; nothing is sorted or filtered on the way out.
    put_array(w, "scans", truth.scans, [&w](const ScanTruth& s) { write_scan(w, s); });
    put_array(w, "papers", truth.papers, [&w](const PaperTruth& p) { write_paper(w, p); });
    w.EndObject();
    return finished_document(buffer);
}

}  // namespace quarn::sheetgen
