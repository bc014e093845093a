"""The score-mark classifier: a small MobileNet-style network, and its export as a frozen graph.

Input: N x 224 x 224 x 3 (NHWC), red-green-blue, pixel values / 256. Output: class
probabilities per image. The stem is a 4 x 4 convolution of stride 4: the reader enlarges cell
crops of about 30 to 60 pixels to 224 x 224 by nearest neighbour, so finer detail does not exist.
Every padding follows TensorFlow's SAME rule (extra row and column at the bottom and right), so
the exported graph computes what the trained module computes.
"""
import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

from graphdef_writer import GraphWriter, Attr, DT_FLOAT, DT_INT32

from net_contract import INPUT_NAME, OUTPUT_NAME, SIZE  # noqa: F401 (the exporter's names)
STEM = (4, 16)                                          # kernel = stride, channels
BLOCKS = [(1, 24), (2, 32), (2, 48), (2, 64)]           # (stride, channels): 56 -> 28 -> 14 -> 7
BN_EPS = 1e-3


def same_pad(x, k, s):
    h = x.shape[2]
    out = (h + s - 1) // s
    total = max((out - 1) * s + k - h, 0)
    lo = total // 2
    return F.pad(x, (lo, total - lo, lo, total - lo))


class ScoreNet(nn.Module):
    def __init__(self, classes):
        super().__init__()
        k, c = STEM
        self.stem = nn.Conv2d(3, c, k, stride=k, bias=False)
        self.stem_bn = nn.BatchNorm2d(c, eps=BN_EPS)
        self.dw, self.dw_bn, self.pw, self.pw_bn, self.strides = (nn.ModuleList(), nn.ModuleList(),
                                                                  nn.ModuleList(), nn.ModuleList(), [])
        for s, out in BLOCKS:
            self.dw.append(nn.Conv2d(c, c, 3, stride=s, groups=c, bias=False))
            self.dw_bn.append(nn.BatchNorm2d(c, eps=BN_EPS))
            self.pw.append(nn.Conv2d(c, out, 1, bias=False))
            self.pw_bn.append(nn.BatchNorm2d(out, eps=BN_EPS))
            self.strides.append(s)
            c = out
        self.logits = nn.Conv2d(c, classes, 1, bias=True)

    def forward(self, x):                  # x: N x 3 x 224 x 224 (RGB / 256)
        x = F.relu6(self.stem_bn(self.stem(x)))
        for dw, dbn, pw, pbn, s in zip(self.dw, self.dw_bn, self.pw, self.pw_bn, self.strides):
            x = F.relu6(dbn(dw(same_pad(x, 3, s))))
            x = F.relu6(pbn(pw(x)))
        x = F.avg_pool2d(x, x.shape[2])
        return self.logits(x).flatten(1)   # logits; softmax is part of the exported graph


def _fold(conv_w, bn):
    scale = (bn.weight / torch.sqrt(bn.running_var + bn.eps)).detach()
    w = conv_w.detach() * scale.view(-1, 1, 1, 1)
    b = (bn.bias - bn.running_mean * scale).detach()
    return w.numpy().astype(np.float32), b.numpy().astype(np.float32)


def export_graph(net, path):
    """Writes the network (batch norms folded into the convolutions) as a TensorFlow GraphDef."""
    net = net.eval()
    g = GraphWriter()
    f32 = Attr.type(DT_FLOAT)
    nhwc = Attr.s("NHWC")

    def conv(name, x, w_hwio, b, stride, padding, op="Conv2D"):
        wn = g.const(name + "/weights", w_hwio)
        y = g.node(name + "/" + op, op, [x, wn], T=f32, strides=Attr.ints([1, stride, stride, 1]),
                   padding=Attr.s(padding), data_format=nhwc, dilations=Attr.ints([1, 1, 1, 1]))
        bn = g.const(name + "/biases", b)
        return g.node(name + "/BiasAdd", "BiasAdd", [y, bn], T=f32, data_format=nhwc)

    x = g.node(INPUT_NAME, "Placeholder", dtype=f32, shape=Attr.shape([-1, SIZE, SIZE, 3]))
    w, b = _fold(net.stem.weight, net.stem_bn)
    x = conv("MobilenetV1/Conv2d_0", x, w.transpose(2, 3, 1, 0), b, STEM[0], "VALID")
    x = g.node("MobilenetV1/Conv2d_0/Relu6", "Relu6", [x], T=f32)
    for i, s in enumerate(net.strides):
        base = "MobilenetV1/Conv2d_%d" % (i + 1)
        w, b = _fold(net.dw[i].weight, net.dw_bn[i])
        x = conv(base + "_depthwise", x, w.transpose(2, 3, 0, 1), b, s, "SAME", op="DepthwiseConv2dNative")
        x = g.node(base + "_depthwise/Relu6", "Relu6", [x], T=f32)
        w, b = _fold(net.pw[i].weight, net.pw_bn[i])
        x = conv(base + "_pointwise", x, w.transpose(2, 3, 1, 0), b, 1, "SAME")
        x = g.node(base + "_pointwise/Relu6", "Relu6", [x], T=f32)
    side = SIZE // STEM[0]
    for s in net.strides:
        side = (side + s - 1) // s
    x = g.node("MobilenetV1/Logits/AvgPool_1a/AvgPool", "AvgPool", [x], T=f32,
               ksize=Attr.ints([1, side, side, 1]), strides=Attr.ints([1, 1, 1, 1]),
               padding=Attr.s("VALID"), data_format=nhwc)
    w = net.logits.weight.detach().numpy().astype(np.float32)
    b = net.logits.bias.detach().numpy().astype(np.float32)
    x = conv("MobilenetV1/Logits/Conv2d_1c_1x1", x, w.transpose(2, 3, 1, 0), b, 1, "SAME")
    x = g.node("MobilenetV1/Logits/SpatialSqueeze", "Squeeze", [x], T=f32, squeeze_dims=Attr.ints([1, 2]))
    classes = w.shape[0]
    shape = g.const("MobilenetV1/Predictions/Shape", np.array([-1, classes]), DT_INT32)
    x = g.node("MobilenetV1/Predictions/Reshape", "Reshape", [x, shape], T=f32, Tshape=Attr.type(DT_INT32))
    x = g.node("MobilenetV1/Predictions/Softmax", "Softmax", [x], T=f32)
    g.node(OUTPUT_NAME, "Reshape", [x, shape], T=f32, Tshape=Attr.type(DT_INT32))
    g.write(path)
