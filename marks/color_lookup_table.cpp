/*
 * Loads a text list of colour triples into a packed bit set and answers lookups in it. Loading and
 * lookup must compute the same bit number from the same sizes, so their formulas can only change
 * together.
 */
#include "marks/color_lookup_table.h"

#include <fstream>

int ColorLookupTable::load(ColorChannel dims, std::string path) {
    n1_ = dims.h2 + 1 > 0 ? dims.h2 + 1 : 0;
    n2_ = dims.s + 1 > 0 ? dims.s + 1 : 0;
    n3_ = dims.v + 1 > 0 ? dims.v + 1 : 0;
    const size_t entries = static_cast<size_t>(n1_) * n2_ * n3_;
    bits_.assign((entries + 63) / 64, 0);

    std::ifstream in(path);
    if (!in.is_open() || in.bad()) return -1;
    int i, j, k;
    while (in >> i >> j >> k) {
        if (i < 0 || i >= n1_ || j < 0 || j >= n2_ || k < 0 || k >= n3_) continue;
        // With sizes 181, 256 and 256 the triple 1 2 3 gives (1 * 256 + 2) * 256 + 3 = 66051, bit
        // 3 of word 1032.
        const size_t bit = (static_cast<size_t>(i) * n2_ + j) * n3_ + k;
        bits_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    // A read error (a folder of that name, an I/O fault) is not the end of the list.
    if (in.bad()) {
        bits_.assign(bits_.size(), 0);
        return -1;
    }
    return 0;
}

bool ColorLookupTable::excluded(int i, int j, int k) const {
    // Without the range check a k equal to n3_ would read the flag of the next j.
    if (i < 0 || i >= n1_ || j < 0 || j >= n2_ || k < 0 || k >= n3_ || bits_.empty()) return false;
    const size_t bit = (static_cast<size_t>(i) * n2_ + j) * n3_ + k;
    return (bits_[bit / 64] >> (bit % 64)) & 1U;
}
