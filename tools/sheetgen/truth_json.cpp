#include "tools/sheetgen/truth_json.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace quarn::sheetgen {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void put_int(Writer& w, const char* key, int v) {
    w.Key(key);
    w.Int(v);
}

void put_bool(Writer& w, const char* key, bool v) {
    w.Key(key);
    w.Bool(v);
}

void put_double(Writer& w, const char* key, double v) {
    w.Key(key);
    w.Double(v);
}

void put_string(Writer& w, const char* key, const std::string& v) {
    w.Key(key);
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
}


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
    put_string(w, "file", s.file);
    put_int(w, "paper", s.paper);
    w.Key("case");
    w.String(scan_case_name(s.kind));
    put_int(w, "templatePage", s.templatePage);
    put_int(w, "orientation", s.orientation);
    matrix(w, "scanToTemplate", s.scanToTemplate);
    matrix(w, "templateToScan", s.templateToScan);
    put_double(w, "rotationDeg", s.rotationDeg);
    put_double(w, "scale", s.scale);
    put_double(w, "blurSigma", s.blurSigma);
    put_double(w, "noiseSigma", s.noiseSigma);
    put_int(w, "jpegQuality", s.jpegQuality);
    w.EndObject();
}

void write_paper(Writer& w, const PaperTruth& p) {
    w.StartObject();
    put_int(w, "paper", p.paper);
    w.Key("seed");
    w.Uint64(p.seed);
    put_string(w, "studentNumber", p.studentNumber);
    put_bool(w, "absent", p.absent);
    put_string(w, "barcode", p.barcode);
    put_string(w, "qrcode", p.qrcode);
    w.Key("choices");
    w.StartArray();
    for (const ChoiceTruth& c : p.choices) {
        w.StartObject();
        put_int(w, "page", c.page);
        put_int(w, "nID", c.nID);
        put_int(w, "question", c.number);
        put_bool(w, "multi", c.multi);
        put_string(w, "marked", c.marked);
        ints(w, "states", c.states);
        w.EndObject();
    }
    w.EndArray();
    w.Key("scores");
    w.StartArray();
    for (const ScoreTruth& s : p.scores) {
        w.StartObject();
        put_int(w, "page", s.page);
        put_int(w, "nID", s.nID);
        ints(w, "questions", s.numbers);
        ints(w, "markedCells", s.markedCells);
        put_double(w, "score", s.score);
        ints(w, "otherInkCells", s.otherInkCells);
        ints(w, "otherInkKinds", s.otherInkKinds);
        w.EndObject();
    }
    w.EndArray();
    w.Key("optional");
    w.StartArray();
    for (const OptionalTruth& o : p.optional) {
        w.StartObject();
        put_int(w, "page", o.page);
        put_int(w, "nID", o.nID);
        ints(w, "questions", o.numbers);
        ints(w, "chosen", o.chosen);
        ints(w, "states", o.states);
        w.EndObject();
    }
    w.EndArray();
    put_bool(w, "scoreInkDrawn", p.scoreInkDrawn);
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
    put_int(w, "cardType", truth.cardType);
    put_string(w, "template", truth.templateJson);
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
