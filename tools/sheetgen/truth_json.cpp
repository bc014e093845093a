#include "tools/sheetgen/truth_json.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace quarn::sheetgen {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void ints(Writer& w, const char* key, const std::vector<int>& values) {
    w.Key(key);
    w.StartArray();
    for (int v : values) w.Int(v);
    w.EndArray();
}

void matrix(Writer& w, const char* key, const double* m) {
    w.Key(key);
    w.SetFormatOptions(rapidjson::kFormatSingleLineArray);
    w.StartArray();
    for (int i = 0; i < 9; ++i) w.Double(m[i]);
    w.EndArray();
    w.SetFormatOptions(rapidjson::kFormatDefault);
}

void write_scan(Writer& w, const ScanTruth& s) {
    w.StartObject();
    w.Key("file");
    w.String(s.file.c_str());
    w.Key("paper");
    w.Int(s.paper);
    w.Key("case");
    w.String(scan_case_name(s.kind));
    w.Key("templatePage");
    w.Int(s.templatePage);
    w.Key("orientation");
    w.Int(s.orientation);
    matrix(w, "scanToTemplate", s.scanToTemplate);
    matrix(w, "templateToScan", s.templateToScan);
    w.Key("rotationDeg");
    w.Double(s.rotationDeg);
    w.Key("scale");
    w.Double(s.scale);
    w.Key("blurSigma");
    w.Double(s.blurSigma);
    w.Key("noiseSigma");
    w.Double(s.noiseSigma);
    w.Key("jpegQuality");
    w.Int(s.jpegQuality);
    w.EndObject();
}

void write_paper(Writer& w, const PaperTruth& p) {
    w.StartObject();
    w.Key("paper");
    w.Int(p.paper);
    w.Key("seed");
    w.Uint64(p.seed);
    w.Key("studentNumber");
    w.String(p.studentNumber.c_str());
    w.Key("absent");
    w.Bool(p.absent);
    w.Key("barcode");
    w.String(p.barcode.c_str());
    w.Key("qrcode");
    w.String(p.qrcode.c_str());
    w.Key("choices");
    w.StartArray();
    for (const ChoiceTruth& c : p.choices) {
        w.StartObject();
        w.Key("page");
        w.Int(c.page);
        w.Key("nID");
        w.Int(c.nID);
        w.Key("question");
        w.Int(c.number);
        w.Key("multi");
        w.Bool(c.multi);
        w.Key("marked");
        w.String(c.marked.c_str());
        ints(w, "states", c.states);
        w.EndObject();
    }
    w.EndArray();
    w.Key("scores");
    w.StartArray();
    for (const ScoreTruth& s : p.scores) {
        w.StartObject();
        w.Key("page");
        w.Int(s.page);
        w.Key("nID");
        w.Int(s.nID);
        ints(w, "questions", s.numbers);
        ints(w, "markedCells", s.markedCells);
        w.Key("score");
        w.Double(s.score);
        ints(w, "otherInkCells", s.otherInkCells);
        ints(w, "otherInkKinds", s.otherInkKinds);
        w.EndObject();
    }
    w.EndArray();
    w.Key("optional");
    w.StartArray();
    for (const OptionalTruth& o : p.optional) {
        w.StartObject();
        w.Key("page");
        w.Int(o.page);
        w.Key("nID");
        w.Int(o.nID);
        ints(w, "questions", o.numbers);
        ints(w, "chosen", o.chosen);
        ints(w, "states", o.states);
        w.EndObject();
    }
    w.EndArray();
    w.Key("scoreInkDrawn");
    w.Bool(p.scoreInkDrawn);
    w.EndObject();
}

}  // namespace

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
    Writer w(buffer);
    w.SetIndent(' ', 1);
    w.StartObject();
    w.Key("seed");
    w.Uint64(truth.seed);
    w.Key("cardType");
    w.Int(truth.cardType);
    w.Key("template");
    w.String(truth.templateJson.c_str());
    w.Key("templateImages");
    w.StartArray();
    for (const std::string& s : truth.templateImages) w.String(s.c_str());
    w.EndArray();
    w.Key("scans");
    w.StartArray();
    for (const ScanTruth& s : truth.scans) write_scan(w, s);
    w.EndArray();
    w.Key("papers");
    w.StartArray();
    for (const PaperTruth& p : truth.papers) write_paper(w, p);
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace quarn::sheetgen
