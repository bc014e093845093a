/*
 * Holds a fixed table of the keys that belong to each object of a template document and finds a
 * table entry by its path. The table is built on first use and not changed afterwards. Both
 * functions hand out a reference or pointer into that one table, so a caller may keep it for the
 * rest of the run and must not free it.
 */
#include "host/template_keys.h"

namespace quarnhost {
namespace {

// The box rule: the left and top edges and the size of a rectangle.
std::vector<std::string> box_and(std::vector<std::string> more) {
    // The four box keys come first and the extra ones follow: box_and({"optName"}) gives x, y,
    // width, height, optName.
    std::vector<std::string> keys = {"x", "y", "width", "height"};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

}  // namespace

const std::vector<TemplatePlace>& template_places() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::vector<TemplatePlace> places = {
        {"", {"isAllSubjectCard", "pages"}},
        {"pages[]",
         {"pageNo", "pageName", "imge", "locCross", "LocAreas", "location", "studentcode_bar", "studentcode_fill",
          "absent", "QrCode", "questions"}},
        {"pages[].imge", {"width", "height"}},
        {"pages[].locCross[]", {"x", "y", "sign"}},
        {"pages[].LocAreas[]", box_and({})},
        {"pages[].location[]", box_and({})},
        {"pages[].studentcode_bar", {"object"}},
        {"pages[].studentcode_bar.object", box_and({})},
        {"pages[].studentcode_fill", {"object"}},
        {"pages[].studentcode_fill.object[]", {"group"}},
        {"pages[].studentcode_fill.object[].group[]", box_and({"optName"})},
        {"pages[].absent", box_and({})},
        {"pages[].QrCode", box_and({})},
        {"pages[].questions[]",
         {"type", "id", "marktype", "scorebox", "smallQtNo", "isCut", "cut", "opt", "select", "total", "editorId",
          "selectqts"}},
        {"pages[].questions[].scorebox", box_and({"type", "maxscore", "limit", "point", "Score"})},
        {"pages[].questions[].cut", box_and({})},
        {"pages[].questions[].opt[]", box_and({"optName"})},
        {"pages[].questions[].selectqts[]", box_and({"optName"})},
    };
    return places;
}

const TemplatePlace* find_template_place(const std::string& path) {
    // The comparison is exact, so an element is looked up as "pages[]"; "pages[0]" finds nothing.
    for (const TemplatePlace& place : template_places())
        if (place.path == path) return &place;
    return nullptr;
}

}  // namespace quarnhost
