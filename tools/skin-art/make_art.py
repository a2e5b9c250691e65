#!/usr/bin/env python3
"""Draws every picture of the installer's skin with ImageMagick.

usage: make_art.py [<repository folder>]

Writes the PNG files under installer/skin/res and the program icon
installer/skin/program/Melvane.ico. The output depends only on this script,
ImageMagick and the fonts of Debian's fonts-wqy-microhei and fonts-dejavu-core
packages; metadata that would change from run to run (times) is left out.
Pictures are drawn at their final size so that they are crisp at 100% scale,
and drawn again at twice that size beside them ("name@2x.png") for displays
scaled above 100%: the toolkit reduces those, which stays crisp where
enlarging the 100% ones would blur. The icon is drawn once large and reduced
for each of its sizes.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import png_pack  # noqa: E402

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
LOGO_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

BLUE = "#1675FE"
BLUE_HOT = "#3D8CFF"
BLUE_PUSHED = "#0B5FD9"
BLUE_TINT = "#EEF4FF"
INK = "#1F2329"
MUTED = "#8A919C"
LINE = "#CDD4DE"
TRACK = "#E4EAF2"
AMBER = "#FF9F1A"


# ImageMagick puts whole-numbered coordinates on pixel centres: a one-pixel
# line at x = 3 covers pixel column 3 exactly, and the middle of an image of
# even width lies between two pixels (11.5 in a 24-pixel image). A filled
# shape also covers the pixels its outline runs through, half a pixel beyond
# the outline.


class Scale:
    """Turns the 100% design into drawing commands at `factor` times its
    size: every picture is described once, in 100% pixels."""

    def __init__(self, factor):
        self.factor = factor

    def path(self, out):
        """name.png at 100%, name@2x.png at 200%."""
        return out if self.factor == 1 else out[:-len(".png")] + f"@{self.factor}x.png"

    def size(self, value):
        """A length: a canvas side, stroke width, font size or text offset."""
        return value * self.factor

    def point(self, value):
        """A pixel centre: the centre of the same spot of the larger picture."""
        return value if self.factor == 1 else self.factor * value + (self.factor - 1) / 2

    def fill_low(self, value):
        """The first pixel a filled shape covers ..."""
        return value * self.factor

    def fill_high(self, value):
        """... and its last one."""
        return value if self.factor == 1 else self.factor * value + self.factor - 1

    def fill_radius(self, value):
        """The radius of a filled round shape or corner, which reaches half
        a pixel further than drawn at any size."""
        return value if self.factor == 1 else self.factor * value + (self.factor - 1) / 2


SCALES = (Scale(1), Scale(2))


def number(value):
    """A coordinate as ImageMagick reads it: whole numbers without ".0"."""
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


_packed = {}


def drawn(args, path):
    """Draws a picture into path as ImageMagick writes it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([CONVERT, *args, "-strip", "-define", "png:exclude-chunks=date,time", "PNG32:" + path],
                   check=True)


def run(args, out):
    """Draws one picture and writes it as the smallest PNG of its pixels;
    a drawing made before (the page backgrounds) is copied."""
    key = tuple(args)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    if key in _packed:
        shutil.copyfile(_packed[key], out)
        return
    with tempfile.TemporaryDirectory() as work:
        picture = os.path.join(work, "drawn.png")
        drawn(args, picture)
        png_pack.pack(picture, out)
    _packed[key] = out


def canvas(g, width, height, background="none"):
    return ["-size", f"{g.size(width)}x{g.size(height)}", f"xc:{background}"]


def draw(primitive, fill="none", stroke="none", width=1.0):
    return ["-fill", fill, "-stroke", stroke, "-strokewidth", number(width), "-draw", primitive]


def text(g, value, size, colour, font=CJK_FONT, gravity="center", x=0, y=0):
    return ["-stroke", "none", "-fill", colour, "-font", font, "-pointsize", number(g.size(size)),
            "-gravity", gravity, "-annotate", f"+{number(g.size(x))}+{number(g.size(y))}", value,
            "-gravity", "northwest"]


def filled_box(g, x0, y0, x1, y1, radius, fill):
    """A rounded box covering pixels x0..x1, y0..y1 at 100%."""
    r = number(g.fill_radius(radius))
    return draw(f"roundrectangle {number(g.fill_low(x0))},{number(g.fill_low(y0))} "
                f"{number(g.fill_high(x1))},{number(g.fill_high(y1))} {r},{r}", fill=fill)


def filled_rectangle(g, x0, y0, x1, y1, fill):
    return draw(f"rectangle {number(g.fill_low(x0))},{number(g.fill_low(y0))} "
                f"{number(g.fill_high(x1))},{number(g.fill_high(y1))}", fill=fill)


def outlined_box(g, width, height, fill, border, radius=4):
    """A box of that size with a border one 100% pixel wide on its outermost
    pixels."""
    r = number(g.size(radius))
    return draw(f"roundrectangle {number(g.point(0))},{number(g.point(0))} "
                f"{number(g.point(width - 1))},{number(g.point(height - 1))} {r},{r}",
                fill=fill, stroke=border, width=g.size(1))


def disc(g, cx, cy, px, py, fill):
    """A filled circle round (cx, cy) through (px, py) at 100%."""
    if g.factor == 1:
        edge = (px, py)
    else:
        r = math.hypot(px - cx, py - cy)
        grown = g.fill_radius(r) / r
        edge = (g.point(cx) + (px - cx) * grown, g.point(cy) + (py - cy) * grown)
    return draw(f"circle {number(g.point(cx))},{number(g.point(cy))} {number(edge[0])},{number(edge[1])}",
                fill=fill)


def ring(g, cx, cy, px, py, colour, width):
    """A circle's outline round (cx, cy) through (px, py) at 100%."""
    edge = (g.point(cx) + g.size(px - cx), g.point(cy) + g.size(py - cy)) if g.factor != 1 else (px, py)
    return draw(f"circle {number(g.point(cx))},{number(g.point(cy))} {number(edge[0])},{number(edge[1])}",
                stroke=colour, width=g.size(width))


def polygon(g, points, fill):
    return draw("polygon " + " ".join(f"{number(g.point(x))},{number(g.point(y))}" for x, y in points), fill=fill)


def round_line(g, points, colour, width):
    """A polyline with round caps and joins, as an SVG path."""
    path = "M " + " L ".join(f"{number(g.point(x))},{number(g.point(y))}" for x, y in points)
    return draw(f"stroke-linecap round stroke-linejoin round path '{path}'", stroke=colour, width=g.size(width))


def arc(g, cx, cy, r, start, sweep, colour, width):
    """A round-capped circular arc from angle start (degrees, clockwise from
    twelve o'clock) over sweep degrees, as a fine polyline: ImageMagick
    closes the stroke of an SVG arc command."""
    steps = max(2, int(sweep / 3))
    x, y, r = g.point(cx), g.point(cy), g.size(r)
    points = []
    for k in range(steps + 1):
        a = math.radians(start + sweep * k / steps)
        points.append((round(x + r * math.sin(a), 3), round(y - r * math.cos(a), 3)))
    path = "M " + " L ".join(f"{number(px)},{number(py)}" for px, py in points)
    return draw(f"stroke-linecap round stroke-linejoin round path '{path}'", stroke=colour, width=g.size(width))


def each_scale(picture):
    """Draws picture(g, out, ...) at every scale; out names the 100% file."""
    def at_every_scale(out, *args):
        for g in SCALES:
            picture(g, g.path(out), *args)
    return at_every_scale


# --- main window ------------------------------------------------------------

BAND = 214   # height of the blue band at the top of every page


@each_scale
def background(g, out):
    """The page background: a blue band with soft circles over white."""
    band = ["(", "-size", f"{g.size(600)}x{g.size(BAND)}", "-define", "gradient:angle=120",
            "gradient:#1469F2-#2C86FF",
            *disc(g, 560, 20, 560, 190, "rgba(255,255,255,0.07)"),
            *disc(g, 470, 214, 470, 290, "rgba(255,255,255,0.06)"),
            *disc(g, 40, 190, 40, 290, "rgba(255,255,255,0.05)"),
            *disc(g, 120, -30, 120, 40, "rgba(255,255,255,0.05)"),
            ")"]
    run([*canvas(g, 600, 400, "white"), *band, "-geometry", "+0+0", "-composite"], out)


@each_scale
def logo(g, out):
    """A white rounded mark holding an "M", and the name "Melvane"."""
    mark = [*filled_box(g, 2, 7, 49, 54, 12, "white"),
            *round_line(g, [(13, 43), (13, 19), (25.5, 33), (38, 19), (38, 43)], BLUE, 5.5)]
    run([*canvas(g, 269, 62), *mark, *text(g, "Melvane", 38, "white", LOGO_FONT, "west", 62, 1)], out)


def pill_button(label, out_prefix):
    for state, colour in enumerate((BLUE, BLUE_HOT, BLUE_PUSHED), 1):
        for g in SCALES:
            run([*canvas(g, 200, 46), *filled_box(g, 0, 0, 199, 45, 23, colour),
                 *text(g, label, 18, "white", y=-1)], g.path(f"{out_prefix}{state}.png"))


def custom_button(res):
    for state, colour in ((1, MUTED), (2, BLUE)):
        for g in SCALES:
            run([*canvas(g, 100, 20), *round_line(g, [(92, 6), (96, 10), (92, 14)], colour, 1.6)],
                g.path(f"{res}/customeBtn{state}.png"))


def back_button(res):
    for state, fill in ((1, "none"), (2, "rgba(255,255,255,0.16)"), (3, "rgba(255,255,255,0.28)")):
        for g in SCALES:
            run([*canvas(g, 64, 30), *filled_box(g, 0, 0, 63, 29, 15, fill),
                 *round_line(g, [(17, 10), (12, 15), (17, 20)], "white", 1.8)], g.path(f"{res}/backBtn{state}.png"))


def choose_folder_button(res):
    for state, fill, border in ((1, "white", LINE), (2, BLUE_TINT, BLUE), (3, "#DCE9FF", BLUE)):
        for g in SCALES:
            run([*canvas(g, 81, 32), *outlined_box(g, 81, 32, fill, border)], g.path(f"{res}/chDirBtn{state}.png"))


def edit_frame(res):
    for g in SCALES:
        run([*canvas(g, 340, 32), *outlined_box(g, 340, 32, "white", LINE)], g.path(f"{res}/installDirEdit.png"))


def check_boxes(res):
    for g in SCALES:
        run([*canvas(g, 16, 16), *outlined_box(g, 16, 16, "white", "#AEB6C2", 3)], g.path(f"{res}/Cb1.png"))
        run([*canvas(g, 16, 16), *filled_box(g, 0, 0, 15, 15, 3, BLUE),
             *round_line(g, [(4, 8.2), (7, 11), (12, 5.5)], "white", 1.8)], g.path(f"{res}/Cb2.png"))


@each_scale
def tip_label(g, out):
    """A dark bubble pointing down at the treaty check box."""
    bubble = [*filled_box(g, 0, 0, 115, 25, 4, "rgba(31,35,41,0.88)"),
              *polygon(g, [(14, 25), (24, 25), (19, 31)], "rgba(31,35,41,0.88)")]
    run([*canvas(g, 116, 32), *bubble, *text(g, "请先同意用户协议", 12, "white", gravity="north", y=5)], out)


def progress_bar(res):
    for g in SCALES:
        run([*canvas(g, 520, 8), *filled_box(g, 0, 0, 519, 7, 4, TRACK)], g.path(f"{res}/installPrg1.png"))
        run([*canvas(g, 520, 8), *filled_box(g, 0, 0, 519, 7, 4, BLUE)], g.path(f"{res}/installPrg2.png"))


@each_scale
def finish_mark(g, out):
    run([*canvas(g, 80, 80), *disc(g, 39.5, 39.5, 39.5, 2, "white"),
         *ring(g, 39.5, 39.5, 39.5, 2, "rgba(255,255,255,0.35)", 4),
         *round_line(g, [(22.5, 40.5), (34.5, 52.5), (56.5, 29.5)], BLUE, 7)], out)


FRAMES = 26


def install_animation(folder):
    """A white arc running round a faint ring, and a download arrow that
    dips once per turn; frame 25 leads back into frame 0. The frames of
    each scale are packed together (png_pack.pack_frames)."""
    for g in SCALES:
        with tempfile.TemporaryDirectory() as work:
            sources, outs = [], []
            for i in range(FRAMES):
                turn = i / FRAMES
                dip = 3.5 * math.sin(2 * math.pi * turn)
                track = [*disc(g, 74.5, 74.5, 74.5, 12, "rgba(255,255,255,0.10)"),
                         *ring(g, 74.5, 74.5, 74.5, 16.5, "rgba(255,255,255,0.28)", 7),
                         *arc(g, 74.5, 74.5, 58, 360 * turn, 100, "white", 7)]
                arrow = [*round_line(g, [(74.5, 52 + dip), (74.5, 86 + dip)], "white", 6),
                         *round_line(g, [(61.5, 74 + dip), (74.5, 87 + dip), (87.5, 74 + dip)], "white", 6),
                         *round_line(g, [(56.5, 99), (92.5, 99)], "rgba(255,255,255,0.85)", 5)]
                sources.append(os.path.join(work, f"{i:03d}.png"))
                outs.append(g.path(f"{folder}/{i:03d}.png"))
                drawn([*canvas(g, 150, 150), *track, *arrow], sources[-1])
            os.makedirs(folder, exist_ok=True)
            png_pack.pack_frames(sources, outs)


# --- title bar buttons ------------------------------------------------------

def title_buttons(common):
    glyphs = {
        "minbtn": lambda g, colour: filled_rectangle(g, 7, 11, 16, 12, colour),
        "closebtn": lambda g, colour: [*round_line(g, [(7.5, 7.5), (15.5, 15.5)], colour, 1.6),
                                       *round_line(g, [(15.5, 7.5), (7.5, 15.5)], colour, 1.6)],
    }

    def hover(g, fill):
        return disc(g, 11.5, 11.5, 11.5, 0, fill)
    # White on the blue band of the main window.
    for name, glyph in glyphs.items():
        for state, fill, colour in ((1, "none", "rgba(255,255,255,0.9)"),
                                    (2, "rgba(255,255,255,0.18)", "white"),
                                    (3, "rgba(255,255,255,0.30)", "white")):
            for g in SCALES:
                run([*canvas(g, 24, 24), *hover(g, fill), *glyph(g, colour)], g.path(f"{common}/{name}{state}.png"))
    # Grey on the white title of the dialogs.
    for state, fill, colour in ((1, "none", MUTED), (2, "#EEF0F3", INK), (3, "#E1E4E9", INK)):
        for g in SCALES:
            run([*canvas(g, 24, 24), *hover(g, fill), *glyphs["closebtn"](g, colour)],
                g.path(f"{common}/closebtnM_{state}.png"))


# --- dialog icons -----------------------------------------------------------

def dialog_icons(folder):
    for g in SCALES:
        def icon_disc(colour):
            return disc(g, 19.5, 19.5, 19.5, 0, colour)
        run([*canvas(g, 40, 40), *icon_disc(AMBER), *round_line(g, [(19.5, 10.5), (19.5, 22.5)], "white", 4),
             *disc(g, 19.5, 29, 19.5, 26.7, "white")], g.path(f"{folder}/icoWarn.png"))
        run([*canvas(g, 40, 40), *icon_disc(BLUE), *text(g, "?", 26, "white", LOGO_FONT, y=0)],
            g.path(f"{folder}/icoQuest.png"))
        waves = []
        for r, width in ((15, 3.2), (9.5, 3.2)):
            waves += arc(g, 19.5, 28, r, -45, 90, "white", width)
        run([*canvas(g, 40, 40), *icon_disc(BLUE), *waves, *disc(g, 19.5, 27, 19.5, 24.6, "white")],
            g.path(f"{folder}/icoNetwork.png"))


# --- program icon -----------------------------------------------------------

# The sizes the shell shows at 100% to 200% display scale (small icons 16 to
# 32, large ones 32 to 64); others are reduced from the next larger one.
ICON_SIZES = (256, 64, 48, 40, 32, 24, 20, 16)
# Every size is stored compressed (as PNG, which the shell reads from Windows
# Vista on, at any size): a bitmap costs the program width x height x 4
# bytes, 17 KB at 64 pixels and still 4 KB at 32.


def program_icon(out):
    big = Scale(1)
    with tempfile.TemporaryDirectory() as work:
        master = os.path.join(work, "master.png")
        drawn([*canvas(big, 1024, 1024), *filled_box(big, 40, 40, 983, 983, 220, BLUE),
               *round_line(big, [(290, 760), (290, 290), (512, 540), (734, 290), (734, 760)], "white", 110)], master)
        sizes = []
        packed = {}
        for size in ICON_SIZES:
            path = os.path.join(work, f"{size}.png")
            drawn([master, "-filter", "Lanczos", "-resize", f"{size}x{size}"], path)
            sizes.append(path)
            packed[size] = os.path.join(work, f"{size}-packed.png")
            png_pack.pack(path, packed[size], keep_deflated=True)
        # ImageMagick writes the 256-pixel picture as PNG and the others as
        # bitmaps; every one is then put in as the smallest PNG file of the
        # same pixels.
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CONVERT, *sizes, out], check=True)
        png_pack.replace_icon_pictures(out, packed)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    skin = os.path.join(root, "installer", "skin")
    res = os.path.join(skin, "res")
    shutil.rmtree(res, ignore_errors=True)
    main_res = os.path.join(res, "mainWnd")

    for page in range(1, 5):
        background(f"{main_res}/bg{page}.png")
    logo(f"{main_res}/logo.png")
    pill_button("立即安装", f"{main_res}/installBtn")
    pill_button("立即体验", f"{main_res}/experienceBtn")
    custom_button(main_res)
    back_button(main_res)
    choose_folder_button(main_res)
    edit_frame(main_res)
    check_boxes(main_res)
    tip_label(f"{main_res}/tipLbl.png")
    progress_bar(main_res)
    finish_mark(f"{main_res}/finished.png")
    install_animation(os.path.join(main_res, "installBtnAnimate"))
    title_buttons(os.path.join(res, "common"))
    dialog_icons(os.path.join(res, "MessageBoxWnd"))
    program_icon(os.path.join(skin, "program", "Melvane.ico"))


if __name__ == "__main__":
    main()
