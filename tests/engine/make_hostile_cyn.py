#!/usr/bin/env python3
"""Writes hostile ".cyn" stroke files (up to 175 MB) for trying the reader and the engine's
loads by hand (time and peak memory with /usr/bin/time -v).

    make_hostile_cyn.py OUTDIR ENGLISH1 HELDOUT

ENGLISH1 and HELDOUT are the default library and the held-out query words
(build/stage/share/quillmate/heldout-words.cyn after a build)."""
import math
import os
import sys

HEAD = "hostile # generated #\nsrc 5 1\nwords\n"


def write(path, chunks):
    with open(path, "w") as f:
        for c in chunks:
            f.write(c)


def one_long_row(path, mb=150):
    # One stroke of one sample whose row holds 75 million fields.
    fields = mb * 1024 * 1024 // 2
    block = "0 " * (1 << 20)

    def chunks():
        yield HEAD + "1\nstroke 0 1\n"
        left = fields
        while left > 0:
            n = min(left, 1 << 20)
            yield block[: 2 * n]
            left -= n
        yield "\n"
    write(path, chunks())


def huge_label_count(path, mb=100):
    block = "a " * (1 << 20)

    def chunks():
        yield "hostile # generated #\nsrc 5 2147483647\n"
        for _ in range(mb // 2):
            yield block
        yield "\n"
    write(path, chunks())


def empty_strokes(path, count):
    line = "s 0 0\n"

    def chunks():
        yield "hostile # generated #\nsrc 5 0\n%d\n" % count
        batch = line * 100000
        left = count
        while left > 0:
            n = min(left, 100000)
            yield batch[: len(line) * n]
            left -= n
    write(path, chunks())


def many_rows(path, rows, per_stroke=1000):
    # Valid rows of slowly wandering strokes, about 21 bytes each.
    strokes = (rows + per_stroke - 1) // per_stroke

    def chunks():
        yield HEAD + "%d\n" % strokes
        left = rows
        for s in range(strokes):
            n = min(per_stroke, left)
            left -= n
            out = ["stroke %d %d\n" % (s, n)]
            for j in range(n):
                x = 0.5 + 0.3 * math.sin(0.01 * j + s)
                y = 0.5 + 0.3 * math.cos(0.013 * j + 0.7 * s)
                out.append("%d %.3f %.4f %.4f .5 %d .1 .2\n" % (j, 0.007 * j, x, y, (j * 7 + s) % 360))
            yield "".join(out)
    write(path, chunks())


def zigzag(path, rows, per_stroke=200, step=0.13):
    # Fast zig-zags: every step about 0.13 canvas widths, so that each
    # enriched copy resamples close to 64 samples per original sample.
    strokes = (rows + per_stroke - 1) // per_stroke

    def chunks():
        yield HEAD + "%d\n" % strokes
        for s in range(strokes):
            out = ["stroke %d %d\n" % (s, per_stroke)]
            for j in range(per_stroke):
                x = 0.4 + (step / 2 if j % 2 else -step / 2) + 0.0001 * s
                y = 0.3 + 0.0005 * j + 0.0001 * s
                out.append("%d %.3f %.5f %.5f .5 %d .1 .2\n" % (j, 0.007 * j, x, y, j % 360))
            yield "".join(out)
    write(path, chunks())


def damaged(src, path, how):
    lines = open(src).read().split("\n")
    # Find the header of stroke 0 and its 11th sample row.
    at = lines.index("stroke 0")
    row = at + 2 + 10
    if how == "nan-pressure":
        f = lines[row].split()
        f[4] = "nan"
        lines[row] = " ".join(f)
        text = "\n".join(lines)
    elif how == "half":
        text = "\n".join(lines)
        text = text[: len(text) // 2]
        if text.endswith("\n"):
            text = text[:-3]
    elif how == "1e30":
        f = lines[row].split()
        f[2] = "1e30"
        lines[row] = " ".join(f)
        text = "\n".join(lines)
    open(path, "w").write(text)


def main():
    out, english1, heldout = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    damaged(english1, p("english1-nan-pressure.cyn"), "nan-pressure")
    damaged(english1, p("english1-half.cyn"), "half")
    damaged(heldout, p("heldout-1e30.cyn"), "1e30")
    one_long_row(p("one-row-150mb.cyn"))
    huge_label_count(p("labels-2e31-100mb.cyn"))
    empty_strokes(p("empty-strokes-1m.cyn"), 1000000)
    empty_strokes(p("empty-strokes-16m.cyn"), 16000000)
    many_rows(p("rows-4.8m.cyn"), 4800000)
    zigzag(p("zigzag-107k.cyn"), 2800)
    zigzag(p("zigzag-1.1m.cyn"), 29000)


if __name__ == "__main__":
    main()
