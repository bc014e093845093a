// The red-ink rule of the model folder's "red.tif": a colour can be red ink when its hue lies
// within kRedHueHalfWidth degrees of pure red and its saturation (0..255) is at least
// kRedMinSaturation. Value is not part of the disc: the reader itself requires value and red
// above its own floors, and "bc.pcd" removes the dark reddish print of forms by value.
//
// Measured on generated boxes: red pen cores lie within 10 degrees of red at saturation 150 to
// 230; light pink form print stays below saturation 90; pen edges blended with paper fall below
// the floor, which costs a mark a few pixels of its count, not its candidacy.
#pragma once

namespace quarn::score_model {

constexpr double kRedHueHalfWidth = 25.0;
constexpr double kRedMinSaturation = 90.0;

// The rule on one hue (degrees, 0..360) and saturation (0..255).
inline bool is_red_ink(double hue, double sat) {
    return sat >= kRedMinSaturation && (hue <= kRedHueHalfWidth || hue >= 360.0 - kRedHueHalfWidth);
}

}  // namespace quarn::score_model
