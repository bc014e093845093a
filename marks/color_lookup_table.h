// The exclusion table of the red-ink colour model: one flag per (hue/2, saturation, value)
// colour, set for the colours that are never red ink (reddish print of the form, paper tints).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One colour index triple: hue/2, saturation, value.
struct ColorChannel {
    int32_t h2;
    int32_t s;
    int32_t v;

    ColorChannel() = default;
    ColorChannel(int32_t hue2, int32_t sat, int32_t val) : h2(hue2), s(sat), v(val) {}
};

// A three-dimensional table of 0/1 flags, held as a bit set (the full hue/2 x saturation x value
// table is 181 x 256 x 256 entries, about 1.5 MB as bits).
class ColorLookupTable {
public:
    // Allocates sizes dims + 1 in each dimension, all 0, then reads "h2 s v" triples of decimal
    // integers from the text file and sets their entries to 1 (triples outside the table are
    // skipped; reading stops quietly at the end or at the first token that is not an integer).
    // Returns 0 after reading, -1 (table allocated, all 0) when the file cannot be opened or
    // reading it fails: an exclusion file that exists but cannot be read is a failure, not an
    // empty table.
    int load(ColorChannel dims, std::string path);

    // True when entry [i][j][k] is 1; false outside the table or before loading.
    bool excluded(int i, int j, int k) const;

    bool empty() const { return bits_.empty(); }
    int size1() const { return n1_; }
    int size2() const { return n2_; }
    int size3() const { return n3_; }

private:
    std::vector<uint64_t> bits_;  // entry [i][j][k] is bit (i * n2 + j) * n3 + k
    int n1_ = 0;
    int n2_ = 0;
    int n3_ = 0;
};
