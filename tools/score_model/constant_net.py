#!/usr/bin/python3
"""Writes networks of the score network's form whose answer is the same for every crop: the
given class scores. The score reader's tests use them to drive each rule of the reader.
brightness_net.py writes networks whose answer turns with the crop's brightness.

    /usr/bin/python3 constant_net.py OUT.pb 0.1 0.6 0.3
"""
import sys

import numpy as np

from graphdef_writer import GraphWriter, Attr, DT_FLOAT, DT_INT32
from net_contract import INPUT_NAME, OUTPUT_NAME, SIZE


def write_constant_net(path, scores):
    scores = np.asarray(scores, dtype=np.float64)
    write_linear_net(path, np.zeros((3, len(scores))), np.log(scores))


def write_linear_net(path, weights, biases):
    """Class logits = the crop's mean red, green and blue (each 0..1, as the reader scales them)
    times weights (3 x classes), plus biases; then a softmax."""
    weights = np.asarray(weights, dtype=np.float32)
    classes = weights.shape[1]
    g = GraphWriter()
    f32 = Attr.type(DT_FLOAT)
    nhwc = Attr.s("NHWC")
    x = g.node(INPUT_NAME, "Placeholder", dtype=f32, shape=Attr.shape([-1, SIZE, SIZE, 3]))
    x = g.node("pool", "AvgPool", [x], T=f32, ksize=Attr.ints([1, SIZE, SIZE, 1]), strides=Attr.ints([1, 1, 1, 1]),
               padding=Attr.s("VALID"), data_format=nhwc)
    w = g.const("logits/weights", weights.reshape((1, 1, 3, classes)))
    x = g.node("logits/Conv2D", "Conv2D", [x, w], T=f32, strides=Attr.ints([1, 1, 1, 1]), padding=Attr.s("VALID"),
               data_format=nhwc, dilations=Attr.ints([1, 1, 1, 1]))
    b = g.const("logits/biases", np.asarray(biases, dtype=np.float32))
    x = g.node("logits/BiasAdd", "BiasAdd", [x, b], T=f32, data_format=nhwc)
    x = g.node("squeeze", "Squeeze", [x], T=f32, squeeze_dims=Attr.ints([1, 2]))
    shape = g.const("shape", np.array([-1, classes]), DT_INT32)
    x = g.node("reshape", "Reshape", [x, shape], T=f32, Tshape=Attr.type(DT_INT32))
    x = g.node("softmax", "Softmax", [x], T=f32)
    g.node(OUTPUT_NAME, "Reshape", [x, shape], T=f32, Tshape=Attr.type(DT_INT32))
    g.write(path)


if __name__ == "__main__":
    write_constant_net(sys.argv[1], [float(v) for v in sys.argv[2:]])
