#!/usr/bin/env python3
"""Writes the images of the control tests: state images, a five-state strip,
check box images, a nine-part grid and 26 numbered animation frames.

usage: make_control_fixtures.py <output folder>
"""
import os
import shutil
import sys

from make_fixtures import grid, png, solid, write

# Colours the tests look for, one per state image.
STATES = {
    "normal": (0, 0, 200),
    "hot": (0, 200, 0),
    "pushed": (200, 0, 0),
    "focused": (200, 200, 0),
    "disabled": (120, 120, 120),
}


def frame_colour(i):
    return (i * 9, 255 - i * 9, 128)


def main():
    out = sys.argv[1]
    shutil.rmtree(out, ignore_errors=True)
    for name, colour in STATES.items():
        write(os.path.join(out, name + ".png"), solid(8, 8, colour + (255,)))
    strip = [[STATES[s] + (255,) for s in ("normal", "pushed", "hot", "focused", "disabled") for _ in range(10)]] * 10
    write(os.path.join(out, "five.png"), png(50, 10, strip))
    write(os.path.join(out, "cb1.png"), solid(15, 14, (220, 220, 220, 255)))
    write(os.path.join(out, "cb2.png"), solid(15, 14, (0, 120, 255, 255)))
    write(os.path.join(out, "grid.png"), grid())
    for i in range(26):
        write(os.path.join(out, "frames", "%03d.png" % i), solid(16, 16, frame_colour(i) + (255,)))


if __name__ == "__main__":
    main()
