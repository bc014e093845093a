#!/usr/bin/python3
"""Writes the test networks whose answer turns with the brightness of the crop: "other ink"
(class 1) for a crop darker than a mean of 0.82 (of 1), "red mark" (class 3) for a brighter one.
The score reader asks again on a contrast-stretched crop when a first answer is class 1 with
class 3 second; the stretch brightens a cell of a generated score box by about 0.1, across 0.82.

    /usr/bin/python3 brightness_net.py tests/data/score_net

  brighter_marked.pb               second class 3: the stretched crop's answer is class 3
  brighter_marked_blank_second.pb  second class 0 (blank) unless the crop is brighter than 0.815,
                                   so the reader does not ask again
"""
import os
import sys

import numpy as np

from constant_net import write_linear_net

CROSSING = 0.82  # mean brightness at which class 3 overtakes class 1
SLOPE = 200.0    # logits per unit of brightness: a clear answer 0.03 from the crossing
FAR = -40.0      # classes that never take part


def brightness_net(path, blank_second):
    # logit_c = w_c * (mean of the three channels) + b_c
    w = np.zeros(5)
    b = np.full(5, FAR)
    b[1] = 0.0
    w[3] = SLOPE
    b[3] = -SLOPE * CROSSING
    if blank_second:
        b[0] = -1.0
        b[3] -= 1.0
    write_linear_net(path, np.tile(w / 3.0, (3, 1)), b)


if __name__ == "__main__":
    out = sys.argv[1]
    brightness_net(os.path.join(out, "brighter_marked.pb"), False)
    brightness_net(os.path.join(out, "brighter_marked_blank_second.pb"), True)
