// The host's own reading of a template document: the key it suggests for an unknown key, and a
// bounded cost for an unknown key of any length.
#include "host/template_document.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "../template/template_fixture.h"

// The bytes this program holds through operator new, and the most it held since the last reset:
// the memory a call needs, whatever it is made of, without timing it.
namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};

void note_new(void* p) {
    const size_t live = gLive += malloc_usable_size(p);
    size_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
}
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    note_new(p);
    return p;
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) note_new(p);
    return p;
}

void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    gLive -= malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

quarnhost::TemplateDocument read_text(const std::string& text) {
    quarn_test::TempFolder folder;
    return quarnhost::read_template_document(folder.write("t.json", text));
}

// A key of the object under a page's "imge", whose known keys are "width" and "height".
std::string suggestion_for(const std::string& key) {
    const quarnhost::TemplateDocument doc =
        read_text("{\"pages\": [{\"pageNo\": 1, \"imge\": {\"" + key + "\": 100}}]}");
    if (doc.unknownKeys.size() != 1) return "(" + std::to_string(doc.unknownKeys.size()) + " unknown keys)";
    return doc.unknownKeys[0].suggestion;
}

TEST(TemplateDocument, AnUnknownKeyIsTakenForTheKnownKeyWithinTwoEdits) {
    struct Case {
        const char* key;
        const char* suggestion;
    };
    const Case cases[] = {
        {"widht", "width"},     // two neighbours swapped
        {"Height", "height"},   // a letter changed
        {"wdth", "width"},      // a letter dropped
        {"widthss", "width"},   // two added
        {"hieghtt", "height"},  // a swap and one added
        {"widthsss", ""},       // three added
        {"X", ""},              // a one-letter name is no typo of another
        {"colour", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(suggestion_for(c.key), c.suggestion) << c.key;
}

// An unknown key of 1,000,000 characters once held 167 MB (1.4 GB under the sanitizers) for its
// suggestion, and one of 3 MB took 10 s. Its reading now holds a few copies of the text: the text
// itself, the key as the parser hands it over and the key as the outline keeps it.
TEST(TemplateDocument, AnUnknownKeyOfMegabytesIsReadInMemoryOfAFewCopiesOfTheText) {
    constexpr size_t kKeyBytes = 3 << 20;
    constexpr size_t kCopiesOfTheText = 8;
    const std::string text = "{\"pages\": [{\"pageNo\": 1, \"imge\": {\"" + std::string(kKeyBytes, 'w') + "\": 1}}]}";
    quarn_test::TempFolder folder;
    const std::string path = folder.write("t.json", text);
    const size_t before = gLive.load();
    gPeak = before;
    const quarnhost::TemplateDocument doc = quarnhost::read_template_document(path);
    const size_t held = gPeak.load() - before;
    ASSERT_EQ(doc.unknownKeys.size(), 1u);
    EXPECT_EQ(doc.unknownKeys[0].key.size(), kKeyBytes);
    EXPECT_EQ(doc.unknownKeys[0].suggestion, "");
    EXPECT_LE(held, kCopiesOfTheText * kKeyBytes) << held << " bytes";
}

}  // namespace
