/*
 * Supplies the input of the template reader's tests and wraps the call under test. A test takes a
 * document parsed from the built-in text, changes it if it likes, turns it back into text, writes
 * that into a temporary folder and passes the resulting path to the reader. The code and the
 * outputs come back together in one result object. The only thing shared between calls is the
 * constant text, which is never modified, so cases don't influence one another. The folder object
 * has to live until the reader has finished with the file, because its destructor deletes the
 * file.
 */
#include "template_fixture.h"

#include <fstream>

#include <boost/filesystem.hpp>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace quarn_test {
namespace {

// Page 1 holds the marks, codes, the number field, choice questions, answer areas, a fill-in
// area and cut sequences; page 2 optional questions (plain and strided), a multi-choice question
// of type 8 and a question of a type the reader ignores.
constexpr const char* kFullDocument = R"({
  "isAllSubjectCard": 0,
  "pages": [
    {
      "pageNo": 1, "pageName": "p1.jpg", "imge": {"width": 1000, "height": 1400},
      "locCross": [{"x": 30, "y": 40, "sign": 9}, {"x": 970.5, "y": 40, "sign": 5.7}],
      "LocAreas": [{"x": 10, "y": 20, "width": 30, "height": 40}, {"x": 1, "y": 2, "width": 3},
                   {"x": 300, "y": 100, "width": 50, "height": 20}],
      "location": [{"x": 100, "y": 60, "width": 20, "height": 20}, {"x": 880, "y": 50, "width": 20, "height": 20}],
      "studentcode_bar": {"object": {"x": 200, "y": 100, "width": 300, "height": 80}},
      "studentcode_fill": {"object": [
        {"group": [{"optName": 0, "x": 100, "y": 300, "width": 20, "height": 10},
                   {"optName": 1, "x": 100, "y": 320, "width": 20, "height": 10}]},
        {"group": [{"optName": 0, "x": 130, "y": 300, "width": 20, "height": 10},
                   {"optName": 1, "x": 130, "y": 320, "width": 20, "height": 10}]}]},
      "absent": {"x": 600, "y": 100, "width": 40, "height": 20},
      "QrCode": {"x": 700, "y": 100, "width": 100, "height": 100},
      "questions": [
        {"type": 0, "id": "1", "opt": [{"optName": "A", "x": 100, "y": 500, "width": 30, "height": 20},
                                      {"optName": "B", "x": 140, "y": 500, "width": 30, "height": 20},
                                      {"optName": "C"}]},
        {"type": 5, "id": "2", "opt": [{"optName": "A", "x": 100, "y": 540, "width": 30, "height": 20}]},
        {"type": 1, "id": "3,4", "marktype": 4,
         "scorebox": {"type": "2", "maxscore": "30", "limit": 30, "point": 1,
                      "x": 800, "y": 600, "width": 160, "height": 20},
         "cut": {"x": 50, "y": 600, "width": 900, "height": 300}},
        {"type": 3, "id": "5",
         "scorebox": {"type": 3, "Score": ["5", "", "10", 7], "point": "1", "maxscore": 10.5,
                      "x": 800, "y": 950, "width": 80, "height": 20},
         "cut": {"x": 50, "y": 950, "width": 900, "height": 100}},
        {"type": 1, "id": "12", "smallQtNo": 0, "scorebox": {"type": 1, "limit": 4}},
        {"type": 1, "id": "12", "smallQtNo": 0},
        {"type": 1, "id": "12", "isCut": 0},
        {"type": 1, "id": "13", "smallQtNo": 0},
        {"type": 1, "id": "14", "isCut": 2},
        {"type": 3, "id": "15", "smallQtNo": 2}
      ]
    },
    {
      "pageNo": 2, "pageName": "p2.jpg", "imge": {"width": 1000.9, "height": 1400},
      "questions": [
        {"type": 2, "id": "21,22", "editorId": "e1", "select": 1, "total": 2,
         "scorebox": {"type": 1, "limit": 5, "x": 800, "y": 100, "width": 120, "height": 20},
         "cut": {"x": 50, "y": 100, "width": 900, "height": 300},
         "selectqts": [{"optName": "21", "x": 700, "y": 100, "width": 20, "height": 20},
                       {"optName": "22", "x": 730, "y": 100, "width": 20, "height": 20}]},
        {"type": 2, "id": "21,22", "editorId": "e2", "select": 1, "total": 2},
        {"type": 4, "id": "31,32,33,34,35,36", "editorId": "a", "select": 1, "total": 2,
         "selectqts": [{"optName": "A", "x": 700, "y": 500, "width": 20, "height": 20}]},
        {"type": 4, "id": "31,32,33,34,35,36", "editorId": "b", "select": 1, "total": 2},
        {"type": 8, "id": "40", "opt": [{"optName": "A", "x": 100, "y": 900, "width": 30, "height": 20}]},
        {"type": 6, "id": "41"}
      ]
    }
  ]
})";

}  // namespace

// Parses the text afresh on each call, so the caller owns the document with its allocator and may
// mutate it freely. Parse copies strings out of the literal and leaves it untouched.
rapidjson::Document full_document() {
    rapidjson::Document doc;
    doc.Parse(kFullDocument);
    return doc;
}

// Each percent sign becomes a random hexadecimal digit, so test programs running at the same time
// get different folders. If the folder can't be created, Boost throws out of the constructor, and
// the destructor does not run for that object.
TempFolder::TempFolder() {
    const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("quarn-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(dir);
    path_ = dir.string();
}

TempFolder::~TempFolder() {
    // With an error code passed in, remove_all reports failure through it and doesn't throw. An
    // exception leaving a destructor would end the whole test program.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

// Opening the stream truncates, so writing the same name again replaces the earlier content and a
// loop over many cases keeps a single file. Binary mode stores the text byte for byte. The local
// stream is flushed and closed on return, before the caller can hand the path to a reader.
std::string TempFolder::write(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

// Accept replays the document as events to the writer, which appends compact JSON to the buffer.
// Integers and doubles stay distinct, 30 being written as 30 and 10.5 as 10.5. The result is
// copied because the buffer dies with the function.
std::string to_text(const rapidjson::Document& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Starts from a fresh result each time, so pages or map entries of an earlier call can't leak into
// this one. The outputs are returned whatever the code is, which lets a test inspect them after a
// failure too.
ParamResult read_template(CARD_TYPE card, const std::string& path, std::map<int, int> typeMap) {
    ParamResult r;
    r.code = api_param_json(card, path.c_str(), typeMap, r.pages, r.subjChi, r.scoring, &r.qtNums);
    return r;
}

}  // namespace quarn_test
