#!/usr/bin/env python3
"""Writes hostile ".cyn" stroke files (up to 175 MB, and a sparse one of 20 GiB that takes
no disk) for trying the reader and the engine's loads and "Syn At Once " by hand (time
and peak memory with /usr/bin/time -v; the query sets with build/tools/synthesis_run).

    make_hostile_cyn.py OUTDIR ENGLISH1 HELDOUT
    make_hostile_cyn.py --stream NAME PATH

ENGLISH1 and HELDOUT are the default library and the held-out query words
(build/stage/share/quillmate/heldout-words.cyn after a build). With
--stream, writes the stream NAME into PATH (a FIFO made with mkfifo) until
its reader closes it: "padded-labels" (1,000,000 labels declared, each a
word and 16 MiB of blanks), "padded-rows" (a stroke of 999,999 rows, each
padded so) or "zero-padded-rows" (as those, a value of each padded with 16
MiB of leading zeros). Each would be 16 TB long."""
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


def sparse_long_line(path, gib=20):
    # A line of `gib` GiB of zeros after the second '#', then a valid set: a
    # sparse file, which takes no disk (but copying it would).
    with open(path, "wb") as f:
        f.write(b"hostile # generated #")
        f.seek(gib << 30)
        f.write(b"\nsrc 5 0\n1\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n")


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


def one_sample_strokes(path, count):
    # Strokes of one sample each, scattered over the canvas.
    def chunks():
        yield HEAD + "%d\n" % count
        for s0 in range(0, count, 10000):
            yield "".join("s %d 1\n0 0 %.4f %.4f .5 %d .1 .2\n"
                          % (s, 0.1 + 0.8 * (s * 7919 % 1000) / 1000, 0.1 + 0.8 * (s * 104729 % 997) / 997,
                             s % 360) for s in range(s0, min(count, s0 + 10000)))
    write(path, chunks())


def straight_strokes(path, count, per_stroke):
    # Straight strokes at one speed: every neighbour of a sample at the same
    # distance, and no turning point to split the trajectory fit.
    def chunks():
        yield HEAD + "%d\n" % count
        for s in range(count):
            out = ["stroke %d %d\n" % (s, per_stroke)]
            for j in range(per_stroke):
                out.append("%d %.3f %.6f %.6f .5 %d .1 .2\n" % (j, 0.007 * j, 0.1 + 0.8 * j / per_stroke,
                                                                 0.1 + 0.025 * s + 0.0001 * (j * 37 % 11), j % 360))
            yield "".join(out)
    write(path, chunks())


def tiny_zigzags(path, count):
    # Strokes of 3 samples whose enriched copies keep 3 or 4 samples: the
    # most strokes an enriched library can hold.
    def chunks():
        yield HEAD + "%d\n" % count
        for s0 in range(0, count, 1000):
            out = []
            for s in range(s0, min(count, s0 + 1000)):
                out.append("stroke %d 3\n" % s)
                for i in range(3):
                    out.append("%d %.3f %.6f %.6f .5 10 0 0\n"
                               % (i, 0.007 * i, 0.4 + (0.002 if i % 2 else -0.002), 0.1 + 0.0005 * i + 0.00001 * s))
            yield "".join(out)
    write(path, chunks())


def long_texts(path, count, mb=1):
    # A header text and a label word of `mb` MB each, then `count` small
    # zig-zag strokes whose enriched copies are kept: enrichment copies the
    # texts along with the strokes.
    text = "t" * (mb << 20)

    def chunks():
        yield "#" + text + "#\nsrc 5 1\n" + text + "\n%d\n" % count
        for s in range(count):
            out = ["stroke %d 10\n" % s]
            for i in range(10):
                out.append("%d %.3f %.5f %.5f .5 %d .1 .2\n"
                           % (i, 0.007 * i, 0.3 + 0.0003 * s + (0.01 if i % 2 else 0), 0.2 + 0.01 * i, i))
            yield "".join(out)
    write(path, chunks())


def corner_jumps(path, samples=40):
    # One stroke jumping between the corners of the widest range a position
    # may take (-10 and 10 canvases): a small file of a very long path.
    def chunks():
        yield HEAD + "1\nstroke 0 %d\n" % samples
        for i in range(samples):
            c = 10 if i % 2 else -10
            yield "%d %.3f %d %d .5 0 .1 .2\n" % (i, 0.007 * i, c, c)
    write(path, chunks())


def corner_jump_strokes(path, count):
    # Strokes of two samples, from one corner of the widest range to the
    # other: every enriched copy is too long to resample.
    stroke = "0 0 -10 -10 .5 0 .1 .2\n1 0.007 10 10 .5 0 .1 .2\n"

    def chunks():
        yield HEAD + "%d\n" % count
        for s in range(count):
            yield "stroke %d 2\n" % s + stroke
    write(path, chunks())


def zigzag_stroke(path, samples, step):
    # One stroke of `samples` samples whose every step goes `step` canvas
    # widths across and back.
    def chunks():
        yield HEAD + "1\nstroke 0 %d\n" % samples
        for j in range(samples):
            x = 0.5 + (step / 2 if j % 2 else -step / 2)
            yield "%d %.3f %.6f %.6f .5 %d .1 .2\n" % (j, 0.007 * j, x, 0.1 + 0.8 * j / samples, j % 360)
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


def padded_stream(path, name, line=1 << 24):
    # Words each padded to a line of `line` bytes with blanks, the longest
    # line the reader takes, written until the reader closes the pipe.
    if name == "padded-labels":
        head, word, count = "hostile # generated #\nsrc 5 1000000\n", "w", 1000000
    else:
        head, word, count = HEAD + "1\nstroke 0 999999\n", "0 0 .1 .2 .3 4 .5 .6", 999999
    padded = word + " " * (line - len(word) - 1) + "\n"
    if name == "zero-padded-rows":
        padded = "0 0 " + "0" * (line - len(word) - 1) + word[4:] + "\n"
    try:
        with open(path, "w") as f:
            f.write(head)
            for _ in range(count):
                f.write(padded)
    except BrokenPipeError:
        pass


def main():
    if sys.argv[1] == "--stream":
        padded_stream(sys.argv[3], sys.argv[2])
        return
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
    sparse_long_line(p("sparse-line-20gib.cyn"))
    many_rows(p("rows-4.8m.cyn"), 4800000)
    zigzag(p("zigzag-107k.cyn"), 2800)
    zigzag(p("zigzag-1.1m.cyn"), 29000)
    # Query sets at and past their limits, libraries at and past theirs.
    many_rows(p("rows-249k.cyn"), 249000)
    many_rows(p("rows-1m.cyn"), 1000000)
    many_rows(p("rows-999k.cyn"), 999000)
    many_rows(p("one-stroke-300k.cyn"), 300000, per_stroke=300000)
    one_sample_strokes(p("one-sample-strokes-125k.cyn"), 125000)
    one_sample_strokes(p("one-sample-strokes-500k.cyn"), 500000)
    one_sample_strokes(p("one-sample-strokes-1m.cyn"), 1000000)
    straight_strokes(p("straight-15x16384.cyn"), 15, 16384)
    tiny_zigzags(p("tiny-zigzags-43k.cyn"), 43000)
    # The costliest single strokes a query set may hold, and texts that
    # enrichment copies.
    straight_strokes(p("straight-1x16384.cyn"), 1, 16384)
    zigzag_stroke(p("zigzag-16384-4px.cyn"), 16384, 4 / 1024)
    zigzag_stroke(p("zigzag-16384-wide.cyn"), 16384, 0.13)
    corner_jumps(p("corner-jumps-40.cyn"))
    corner_jump_strokes(p("corner-jump-strokes-333k.cyn"), 333333)
    long_texts(p("long-texts-1000.cyn"), 1000)
    # A set followed by 1 GiB of line ends.
    with open(p("trailing-line-ends-1gib.cyn"), "w") as f:
        f.write(HEAD + "1\nstroke 0 1\n0 0 .1 .2 .3 4 .5 .6\n")
        block = "\n" * (1 << 24)
        for _ in range(64):
            f.write(block)


if __name__ == "__main__":
    main()
