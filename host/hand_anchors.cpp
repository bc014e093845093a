/*
 * Converts between a JSON file of hand-marked anchors and the per-page anchor lists of the
 * template and scan sides. read_hand_anchors parses the text and hands each side of a page to
 * read_side, where number_rows checks the shape of every list before an entry is indexed.
 * anchor_skeleton goes the other way through write_side and write_rows, with the same keys and
 * value order, so a change to the format has to be made in both directions. Errors travel as text:
 * the helpers return false with a reason, and the reader puts the path and the page number in
 * front.
 */
#include "host/hand_anchors.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "host/text_position.h"

namespace quarnhost {
namespace {

// Exact entry lengths, not minimums: number_rows refuses any other length, which is what lets
// boxes read r[3] and read_side read c[2] without a check of their own.
constexpr rapidjson::SizeType kBoxValues = 4;
constexpr rapidjson::SizeType kCrossValues = 3;
// Arms are bits 1, 2, 4 and 8; anything that does not fit an int is no cross.
constexpr double kMaxSign = 1 << 30;

// Each element of side[key] (absent: none) as `count` numbers; false with the reason otherwise.
bool number_rows(const rapidjson::Value& side, const char* key, rapidjson::SizeType count,
                 std::vector<std::vector<double>>& rows, std::string& error) {
    const auto it = side.FindMember(key);
    if (it == side.MemberEnd()) return true;
    if (!it->value.IsArray()) {
        error = std::string("\"") + key + "\" is not a list";
        return false;
    }
    // Rows are appended as they pass, so after a false return the list may hold the entries before
    // the bad one; read_side gives up at that point and does not use them.
    for (const rapidjson::Value& row : it->value.GetArray()) {
        if (!row.IsArray() || row.Size() != count) {
            error = std::string("an entry of \"") + key + "\" is not a list of " + std::to_string(count) + " numbers";
            return false;
        }
        std::vector<double> values;
        for (const rapidjson::Value& v : row.GetArray()) {
            if (!v.IsNumber()) {
                error = std::string("an entry of \"") + key + "\" holds something other than a number";
                return false;
            }
            values.push_back(v.GetDouble());
        }
        rows.push_back(values);
    }
    return true;
}

// Fills the box by position, so a row [100, 50, 20, 10] is centre (100, 50), width 20 and height
// 10. write_side lists the members in this same order.
template <class Item>
std::vector<Item> boxes(const std::vector<std::vector<double>>& rows) {
    std::vector<Item> items;
    for (const std::vector<double>& r : rows) {
        Item item;
        item.box = {r[0], r[1], r[2], r[3]};
        items.push_back(item);
    }
    return items;
}

// `name` is the side's key ("scan" or "template"), for the message.
bool read_side(const rapidjson::Value& side, const char* name, analysis::LocationResult& out, std::string& error) {
    if (!side.IsObject()) {
        error = "a side is not an object";
        return false;
    }
    std::vector<std::vector<double>> points, areas, crosses;
    if (!number_rows(side, "points", kBoxValues, points, error) || !number_rows(side, "areas", kBoxValues, areas, error) ||
        !number_rows(side, "crosses", kCrossValues, crosses, error))
        return false;
    // The limit applies to the sum, not to each list: 40 points, 20 areas and 5 crosses make 65
    // and are refused, though no single list is over 64. It is tested before any anchor is built.
    const size_t anchors = points.size() + areas.size() + crosses.size();
    if (anchors > kMaxAnchorsPerSide) {
        error = std::string("the \"") + name + "\" side holds " + std::to_string(anchors) + " anchors, more than the " +
                std::to_string(kMaxAnchorsPerSide) + " a side of a page may hold";
        return false;
    }
    out.vecLocationPoint = boxes<preinfo::LocationPoint>(points);
    out.vecLocationArea = boxes<preinfo::LocationArea>(areas);
    // Crosses are appended, while points and areas are assigned, so the caller has to pass a fresh
    // result or crosses of an earlier side would stay in it.
    for (const std::vector<double>& c : crosses) {
        // The test comes before the cast because converting a double outside the range of int32_t
        // is undefined. It is written as a negated <= so that a NaN, for which every comparison is
        // false, would be refused as well.
        if (!(std::fabs(c[2]) <= kMaxSign)) {
            error = "a cross whose arms are not a small whole number";
            return false;
        }
        preinfo::LocationCrossPoint cross;
        cross.box.centerx = c[0];
        cross.box.centery = c[1];
        cross.sign = static_cast<int32_t>(c[2]);
        out.vecLocationCrossPoint.push_back(cross);
    }
    return true;
}

analysis::LocationResult own_anchors(const preinfo::PaperTemplateInfo& page) {
    analysis::LocationResult r;
    r.vecLocationPoint = page.vecLocationPoint;
    r.vecLocationArea = page.vecLocationArea;
    r.vecLocationCrossPoint = page.vecLocationCrossPoint;
    return r;
}

// One anchor a line, so that each can be edited or deleted on its own.
void write_rows(std::ostream& out, const char* key, const std::vector<std::vector<double>>& rows, const char* indent,
                bool last) {
    out << indent << "\"" << key << "\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        // The separator goes in front of each row: a plain line break before the first, a comma
        // and a break before the others, so no comma trails after the last one.
        out << (i ? ",\n" : "\n") << indent << "  [";
        for (size_t k = 0; k < rows[i].size(); ++k) out << (k ? ", " : "") << rows[i][k];
        out << "]";
    }
    // An empty list closes on its own line as "[]"; otherwise the bracket goes on a new line at
    // the key's indent. The comma after it depends on `last`, since JSON allows none before a
    // closing brace.
    out << (rows.empty() ? "]" : "\n" + std::string(indent) + "]") << (last ? "" : ",") << "\n";
}

void write_side(std::ostream& out, const char* name, const preinfo::PaperTemplateInfo& page, bool last) {
    std::vector<std::vector<double>> points, areas, crosses;
    for (const preinfo::LocationPoint& p : page.vecLocationPoint)
        points.push_back({p.box.centerx, p.box.centery, p.box.width, p.box.height});
    for (const preinfo::LocationArea& a : page.vecLocationArea)
        areas.push_back({a.box.centerx, a.box.centery, a.box.width, a.box.height});
    for (const preinfo::LocationCrossPoint& c : page.vecLocationCrossPoint)
        crosses.push_back({c.box.centerx, c.box.centery, static_cast<double>(c.sign)});
    out << "    \"" << name << "\": {\n";
    write_rows(out, "points", points, "      ", false);
    write_rows(out, "areas", areas, "      ", false);
    write_rows(out, "crosses", crosses, "      ", true);
    out << "    }" << (last ? "" : ",") << "\n";
}

}  // namespace

std::string anchor_skeleton(const std::vector<preinfo::PaperTemplateInfo>& pages) {
    std::ostringstream out;
    out << "{\"pages\": [\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        out << "  {\n";
        // Both sides are written from the same page, so they start out identical; only the closing
        // comma differs, as "scan" is the final key of the entry.
        write_side(out, "template", pages[i], false);
        write_side(out, "scan", pages[i], true);
        out << "  }" << (i + 1 < pages.size() ? "," : "") << "\n";
    }
    out << "]}\n";
    return out.str();
}

std::string read_hand_anchors(const std::string& path, const std::vector<preinfo::PaperTemplateInfo>& pages,
                              HandAnchorFile& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    // Iterative: a file of deeply nested brackets must not use up the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError())
        return path + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) + " at " +
               describe(position_of(text, doc.GetErrorOffset())) + ")";
    // The order of these tests matters: HasMember may only be called on an object, and operator[]
    // needs a key that exists, as RapidJSON asserts on both instead of returning an error.
    if (!doc.IsObject() || !doc.HasMember("pages") || !doc["pages"].IsArray()) return path + ": no \"pages\" list";
    // Earlier contents of `out` go only once the file has parsed and has a page list. An error in
    // a later page leaves the pages before it in `out`, so the caller must look at the returned
    // text first.
    out = HandAnchorFile();
    size_t i = 0;
    for (const rapidjson::Value& page : doc["pages"].GetArray()) {
        const std::string where = path + ", page " + std::to_string(i + 1) + ": ";
        if (!page.IsObject() || !page.HasMember("scan")) return where + "no \"scan\" side";
        analysis::LocationResult scan;
        std::string error;
        if (!read_side(page["scan"], "scan", scan, error)) return where + error;
        analysis::LocationResult tp;
        // A given template side replaces the page's own anchors as a whole: if it holds only
        // "points", its areas and crosses are empty and are not filled in from the page.
        if (page.HasMember("template")) {
            if (!read_side(page["template"], "template", tp, error)) return where + error;
        } else if (i < pages.size()) {
            tp = own_anchors(pages[i]);
        }
        // Both lists grow together, once per entry, so the same index means the same page in each.
        out.scanSide.push_back(scan);
        out.templateSide.push_back(tp);
        ++i;
    }
    return {};
}

// The limit is taken from kMaxAnchorsPerSide, so the help text follows the constant that read_side
// enforces.
std::string hand_anchors_usage() {
    return "The anchor file of --reprocess hand, one entry per template page in page order:\n"
           "  {\"pages\": [{\"scan\": {\"points\": [[cx, cy, w, h], ...], \"areas\": [[cx, cy, w, h], ...],\n"
           "                        \"crosses\": [[cx, cy, sign], ...]},\n"
           "              \"template\": { the same lists }}, ...]}\n"
           "  \"scan\": the anchors as marked on the scan, in scan pixels; \"template\": the same anchors on\n"
           "  the template page (left out: the page's own anchor points, areas and crosses). A box is its\n"
           "  centre, width and height; a cross its centre and its arms (1 up, 2 down, 4 left, 8 right,\n"
           "  added). Points and crosses pair with the nearest of the other side (crosses with the same\n"
           "  arms), areas by overlap and their print; at least 3 pairs in 3 quarters of the page. At most\n"
           "  " + std::to_string(kMaxAnchorsPerSide) + " anchors to a side of a page.\n";
}

}  // namespace quarnhost
