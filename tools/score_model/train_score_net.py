#!/usr/bin/python3
"""Trains the score-mark network and writes it as the model folder's "frozen_graph.pb".

Data: cell crops of generated score boxes, written by the build's write_score_crops program
exactly as the score reader cuts and enlarges them (see that program for the classes):
    build/bin/write_score_crops model DATA/train 0 6000 0.3       # boxes of seeds 0..5999
    build/bin/write_score_crops model DATA/val 200000 1000 0.3    # held out: seeds 200000..200999
    /usr/bin/python3 tools/score_model/train_score_net.py DATA model/frozen_graph.pb \
        --fixture tests/data/score_net
Seed: torch and numpy start from SEED below (the crops themselves come from the box seeds
above); threaded CPU kernels may still make two runs differ in the last bits.
Classes: 0 blank, 1 blue or black ink, 2 smudge, 3 red mark, 4 red blot. The score reader
takes class 3 as marked, class 0 as not, retries class 1 (second 3) on a contrast-stretched crop
and accepts class 4 only when unsure, second 3 and the red ink is a stroke, not a blot.

Reached with the committed file (8 epochs, --threads 4, CPU, about 6 minutes; 19,550 training
crops from 6,000 boxes, 3,255 held-out crops from 1,000 other boxes): held-out accuracy 0.9914,
0.9986 on the 1,441 held-out crops the reader would ask about; every red mark and blot
recognised, no held-out crop other than a red mark called a red mark; most errors are
contrast-stretched smudges called blank (smudge recall 0.90), which the reader treats alike.
The network file is 40 KB.

Needs Debian's python3-torch and python3-numpy (and python3-pil for the test fixture); the build
and the tests never do.
"""
import argparse
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_net import ScoreNet, export_graph, SIZE  # noqa: E402

SEED = 20261226
CLASSES = 5
NAMES = ["blank", "other ink", "smudge", "red mark", "red blot"]
CANDIDATE_COUNT = 30  # the reader sends only cells with more red-ink pixels to the network


def load(prefix):
    labels = np.loadtxt(prefix + ".txt", dtype=np.int64).reshape(-1, 2)
    crops = np.memmap(prefix + ".u8", dtype=np.uint8, mode="r", shape=(len(labels), SIZE, SIZE, 3))
    return crops, labels[:, 0], labels[:, 1]


def to_input(bgr):
    """N x 224 x 224 x 3 BGR bytes -> N x 3 x 224 x 224 RGB / 256, as the reader's blob."""
    rgb = np.ascontiguousarray(bgr[..., ::-1])
    return torch.from_numpy(rgb).permute(0, 3, 1, 2).float() / 256.0


def evaluate(net, crops, labels, counts, batch=256):
    net.eval()
    preds = []
    with torch.no_grad():
        for i in range(0, len(labels), batch):
            preds.append(net(to_input(np.asarray(crops[i:i + batch]))).argmax(1).numpy())
    preds = np.concatenate(preds)
    cand = counts > CANDIDATE_COUNT
    lines = ["accuracy %.4f on %d crops; %.4f on the %d the reader would ask about" %
             ((preds == labels).mean(), len(labels), (preds[cand] == labels[cand]).mean(), cand.sum())]
    for c in range(CLASSES):
        m = labels == c
        if m.any():
            lines.append("  class %d %-9s %5d crops, recall %.4f" % (c, NAMES[c], m.sum(), (preds[m] == c).mean()))
    marked_as_3 = ((preds == 3) & (labels != 3) & cand).sum()
    lines.append("  candidates wrongly called red mark: %d of %d" % (marked_as_3, (cand & (labels != 3)).sum()))
    return "\n".join(lines), preds


def write_fixture(net, crops, labels, out_dir, per_class=2):
    """A fixed batch of held-out crops (PNG) and the trained module's probabilities for them."""
    from PIL import Image
    os.makedirs(out_dir, exist_ok=True)
    idx = []
    for c in range(CLASSES):
        idx += list(np.flatnonzero(labels == c)[:per_class])
    batch = np.asarray(crops[idx])
    net.eval()
    with torch.no_grad():
        probs = torch.softmax(net(to_input(batch)), 1).numpy()
    with open(os.path.join(out_dir, "probs.txt"), "w") as f:
        for k, (i, p) in enumerate(zip(idx, probs)):
            Image.fromarray(batch[k][..., ::-1]).save(os.path.join(out_dir, "crop_%02d.png" % k))
            f.write("crop_%02d.png %d %s\n" % (k, labels[i], " ".join("%.9g" % v for v in p)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("out")
    ap.add_argument("--epochs", type=int, default=8)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--fixture")
    args = ap.parse_args()
    torch.manual_seed(SEED)
    np.random.seed(SEED)
    torch.set_num_threads(args.threads)

    crops, labels, counts = load(os.path.join(args.data, "train"))
    vcrops, vlabels, vcounts = load(os.path.join(args.data, "val"))
    print("train %d crops, held out %d; classes %s" % (len(labels), len(vlabels), np.bincount(labels, minlength=CLASSES)))

    net = ScoreNet(CLASSES)
    opt = torch.optim.AdamW(net.parameters(), lr=3e-3, weight_decay=1e-4)
    batch = 64
    steps = args.epochs * (len(labels) // batch)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=3e-3, total_steps=steps)
    # Red marks and blots are what the reader asks about: weigh mistakes on them up.
    weight = torch.tensor([1.0, 1.0, 1.0, 2.0, 1.5])
    start = time.time()
    for epoch in range(args.epochs):
        net.train()
        order = np.random.permutation(len(labels))
        total = 0.0
        for s in range(len(labels) // batch):
            ids = np.sort(order[s * batch:(s + 1) * batch])
            x = to_input(np.asarray(crops[ids]))
            y = torch.from_numpy(labels[ids])
            loss = F.cross_entropy(net(x), y, weight=weight)
            opt.zero_grad()
            loss.backward()
            opt.step()
            sched.step()
            total += loss.item()
        report, _ = evaluate(net, vcrops, vlabels, vcounts)
        print("epoch %d loss %.4f (%.0f s)\n%s" % (epoch + 1, total / (len(labels) // batch), time.time() - start, report))
        sys.stdout.flush()

    export_graph(net, args.out)
    print("wrote %s (%d bytes)" % (args.out, os.path.getsize(args.out)))
    if args.fixture:
        write_fixture(net, vcrops, vlabels, args.fixture)
        print("wrote the test fixture to %s" % args.fixture)


if __name__ == "__main__":
    main()
