#include "host/template_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "host/template_keys.h"

namespace quarnhost {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
// A key at most this many edits (letters changed, added, dropped or swapped) from a known key of
// its place is taken for a typo of it; a shorter name must differ in fewer edits than it has letters.
constexpr size_t kMaxTypoEdits = 2;

// Edits from a to b, a swap of two neighbours counting as one. The table is kept three rows at a
// time (a swap looks two rows back), each as long as b.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> twoBack(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], twoBack[j - 2] + 1);
        }
        std::swap(twoBack, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

// Each edit changes the length by at most one, so a known key whose length differs by more than
// kMaxTypoEdits is never suggested and is not compared: an unknown key of 1,000,000 characters
// once built a table of a million rows for each known key (167 MB, 1.4 GB under the sanitizers).
std::string closest_key(const std::string& key, const TemplatePlace& place) {
    std::string best;
    size_t bestEdits = kMaxTypoEdits + 1;
    for (const std::string& known : place.keys) {
        const size_t lengthGap = key.size() > known.size() ? key.size() - known.size() : known.size() - key.size();
        if (lengthGap > kMaxTypoEdits) continue;
        const size_t edits = edit_distance(key, known);
        if (edits < bestEdits && edits < key.size()) {
            best = known;
            bestEdits = edits;
        }
    }
    return best;
}

// A question "type" given as a text is read by its leading number: blanks, a sign and the digits
// that follow (0 when there are none), held to the int32 range.
int32_t leading_number(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value)));
}

// The text as the parser reads it, with the offset it has reached. RapidJSON's own string stream
// is read through a local copy while a token is parsed, so that its offset lags behind during the
// handler's call; this one is read in place.
class TextStream {
public:
    using Ch = char;
    explicit TextStream(const std::string& text) : text_(text) {}
    Ch Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    Ch Take() { return at_ < text_.size() ? text_[at_++] : '\0'; }
    size_t Tell() const { return at_; }
    // Never written to.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    const std::string& text_;
    size_t at_ = 0;
};

std::string child_path(const std::string& parent, const std::string& key) {
    return parent.empty() ? key : parent + "." + key;
}

// Walks the parser's events with the text's positions. Only objects of the places the reader
// looks into (and the lists that hold them) are followed; everything below another value is
// skipped by counting its brackets, so that a deeply nested value costs no memory.
class Walker : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Walker> {
public:
    Walker(const std::string& text, const TextStream& in, TemplateDocument& doc)
        : text_(text), in_(in), doc_(doc) {}

    // The parser announces a bracket before it takes it, and any other token after.
    bool StartObject() { return bracket_done(begin(true)); }
    bool StartArray() { return bracket_done(begin(false)); }
    bool EndObject(rapidjson::SizeType) { return bracket_done(end()); }
    bool EndArray(rapidjson::SizeType) { return bracket_done(end()); }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return done(key(std::string(s, n))); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return done(scalar(Scalar::Text, std::string(s, n))); }
    // The reader takes a number for an integer when it fits an int32.
    bool Int(int i) { return done(scalar(Scalar::Int, std::to_string(i))); }
    bool Uint(unsigned u) { return done(scalar(u <= INT32_MAX ? Scalar::Int : Scalar::Number, std::to_string(u))); }
    bool Int64(int64_t) { return done(scalar(Scalar::Number, std::string())); }
    bool Uint64(uint64_t) { return done(scalar(Scalar::Number, std::string())); }
    bool Double(double) { return done(scalar(Scalar::Number, std::string())); }
    bool Default() { return done(scalar(Scalar::Other, std::string())); }

private:
    enum class Role { Other, Root, Pages, Page, Questions, Question };
    enum class Scalar { Text, Int, Number, Other };
    struct Frame {
        bool isArray = false;
        std::string path;
        Role role = Role::Other;
        std::string key;       // an object's key whose value comes next
        bool keyFirst = false;  // that key appears for the first time in the object
    };
    // What a value is to the document.
    struct Slot {
        std::string path;
        Role parent = Role::Other;
        std::string key;  // its key in an object, empty in a list
        bool keyFirst = false;
        bool isElement = false;
    };

    bool done(bool ok) {
        lastEnd_ = in_.Tell();
        return ok;
    }

    bool bracket_done(bool ok) {
        lastEnd_ = in_.Tell() + 1;
        return ok;
    }

    // The first byte of the token just read (not a bracket): the separators between tokens are
    // blanks, "," and ":".
    TextPosition token_position() {
        size_t at = lastEnd_;
        while (at < text_.size() && std::strchr(" \t\r\n,:", text_[at]) != nullptr && text_[at] != '\0') ++at;
        return position_at(at);
    }

    TextPosition position_at(size_t offset) {
        while (counted_ < offset && counted_ < text_.size()) {
            const char c = text_[counted_++];
            if (c == '\n') {
                ++position_.line;
                position_.column = 1;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++position_.column;
            }
        }
        return position_;
    }

    Slot slot() const {
        Slot s;
        if (stack_.empty()) return s;
        const Frame& top = stack_.back();
        s.parent = top.role;
        if (top.isArray) {
            s.path = top.path + "[]";
            s.isElement = true;
        } else {
            s.path = child_path(top.path, top.key);
            s.key = top.key;
            s.keyFirst = top.keyFirst;
        }
        return s;
    }

    // Notes a value in the outline; returns the role it takes when it is a container.
    Role outline(const Slot& s, bool isObject, bool isArray, const TextPosition& at) {
        if (stack_.empty()) {
            doc_.rootIsObject = isObject;
            return isObject ? Role::Root : Role::Other;
        }
        switch (s.parent) {
            case Role::Root:
                if (s.key == "pages" && s.keyFirst && isArray) return Role::Pages;
                break;
            case Role::Pages:
                doc_.pages.emplace_back();
                doc_.pages.back().at = at;
                doc_.pages.back().isObject = isObject;
                return isObject ? Role::Page : Role::Other;
            case Role::Page:
                if (s.key == "questions" && s.keyFirst && isArray) return Role::Questions;
                break;
            case Role::Questions:
                doc_.pages.back().questions.emplace_back();
                doc_.pages.back().questions.back().at = at;
                doc_.pages.back().questions.back().isObject = isObject;
                return isObject ? Role::Question : Role::Other;
            case Role::Question:
                if (s.key == "opt" && s.keyFirst && isArray) doc_.pages.back().questions.back().optIsList = true;
                break;
            default:
                break;
        }
        return Role::Other;
    }

    bool begin(bool isObject) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        const TextPosition at = position_at(in_.Tell());
        const Slot s = slot();
        const Role role = outline(s, isObject, !isObject, at);
        const bool known = isObject ? find_template_place(s.path) != nullptr
                                    : find_template_place(s.path + "[]") != nullptr;
        if (!known && role == Role::Other) {
            skipDepth_ = 1;
            return true;
        }
        Frame f;
        f.isArray = !isObject;
        f.path = s.path;
        f.role = role;
        stack_.push_back(f);
        return true;
    }

    bool end() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        if (!stack_.empty()) stack_.pop_back();
        return true;
    }

    std::map<std::string, TextPosition>* keys_of(Role role) {
        switch (role) {
            case Role::Root: return &doc_.rootKeys;
            case Role::Page: return &doc_.pages.back().keys;
            case Role::Question: return &doc_.pages.back().questions.back().keys;
            default: return nullptr;
        }
    }

    bool key(const std::string& name) {
        if (skipDepth_ > 0 || stack_.empty()) return true;
        Frame& top = stack_.back();
        const TextPosition at = token_position();
        top.key = name;
        top.keyFirst = true;
        if (std::map<std::string, TextPosition>* keys = keys_of(top.role)) top.keyFirst = keys->emplace(name, at).second;
        if (const TemplatePlace* place = find_template_place(top.path)) {
            if (std::find(place->keys.begin(), place->keys.end(), name) == place->keys.end())
                doc_.unknownKeys.push_back({name, top.path, at, closest_key(name, *place)});
        }
        return true;
    }

    bool scalar(Scalar kind, const std::string& text) {
        if (skipDepth_ > 0) return true;
        const TextPosition at = token_position();
        const Slot s = slot();
        outline(s, false, false, at);
        if (s.parent == Role::Question && s.keyFirst) note_question_value(s.key, kind, text);
        return true;
    }

    // The "id" and "type" of a question, as the reader takes them.
    void note_question_value(const std::string& key, Scalar kind, const std::string& text) {
        QuestionOutline& question = doc_.pages.back().questions.back();
        if (key == "id") {
            question.hasId = kind == Scalar::Text;
            if (question.hasId) question.id = text;
            question.idIsNumber = kind == Scalar::Int || kind == Scalar::Number;
        } else if (key == "type" && (kind == Scalar::Int || kind == Scalar::Text)) {
            question.hasType = true;
            question.type = kind == Scalar::Int ? static_cast<int32_t>(std::stol(text)) : leading_number(text);
            question.typeWritten = kind == Scalar::Int ? text : "\"" + text + "\"";
        }
    }

    const std::string& text_;
    const TextStream& in_;
    TemplateDocument& doc_;
    std::vector<Frame> stack_;
    size_t skipDepth_ = 0;
    size_t lastEnd_ = 0;
    size_t counted_ = 0;
    TextPosition position_;
};

}  // namespace

TemplateDocument read_template_document(const std::string& path) {
    TemplateDocument doc;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        doc.openError = "it is a folder";
        return doc;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        doc.openError = std::strerror(errno != 0 ? errno : ENOENT);
        return doc;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        doc.openError = "read error";
        return doc;
    }
    if (text.compare(0, 3, kUtf8Bom) == 0) text.erase(0, 3);

    TextStream in(text);
    Walker walker(text, in, doc);
    rapidjson::Reader reader;
    if (!reader.Parse<rapidjson::kParseIterativeFlag>(in, walker)) {
        doc.syntaxError = rapidjson::GetParseError_En(reader.GetParseErrorCode());
        doc.syntaxErrorAt = position_of(text, reader.GetErrorOffset());
    }
    return doc;
}

}  // namespace quarnhost
