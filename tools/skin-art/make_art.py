#!/usr/bin/env python3
"""Draws every picture of the installer's skin with ImageMagick.

usage: make_art.py [<repository folder>]

Writes the PNG files under installer/skin/res and the program icon
installer/skin/program/Melvane.ico. The output depends only on this script,
ImageMagick and the fonts of Debian's fonts-wqy-microhei and fonts-dejavu-core
packages; metadata that would change from run to run (times) is left out.
Pictures are drawn at their final size so that they are crisp at 100% scale;
the icon is drawn once large and reduced for each of its sizes.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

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


def run(args, out, level=9):
    """level: the PNG deflate level, 0 for stored pixels."""
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run([CONVERT, *args, "-strip", "-define", "png:exclude-chunks=date,time",
                    "-define", f"png:compression-level={level}", "PNG32:" + out], check=True)


# ImageMagick puts whole-numbered coordinates on pixel centres: a one-pixel
# line at x = 3 covers pixel column 3 exactly, and the middle of an image of
# even width lies between two pixels (11.5 in a 24-pixel image).


def canvas(width, height, background="none"):
    return ["-size", f"{width}x{height}", f"xc:{background}"]


def draw(primitive, fill="none", stroke="none", width=1.0):
    return ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width), "-draw", primitive]


def text(value, size, colour, font=CJK_FONT, gravity="center", x=0, y=0):
    return ["-stroke", "none", "-fill", colour, "-font", font, "-pointsize", str(size),
            "-gravity", gravity, "-annotate", f"+{x}+{y}", value, "-gravity", "northwest"]


def round_line(points, colour, width):
    """A polyline with round caps and joins, as an SVG path."""
    path = "M " + " L ".join(f"{x},{y}" for x, y in points)
    return draw(f"stroke-linecap round stroke-linejoin round path '{path}'", stroke=colour, width=width)


def arc(cx, cy, r, start, sweep, colour, width):
    """A round-capped circular arc from angle start (degrees, clockwise from
    twelve o'clock) over sweep degrees, as a fine polyline: ImageMagick
    closes the stroke of an SVG arc command."""
    steps = max(2, int(sweep / 3))
    points = []
    for k in range(steps + 1):
        a = math.radians(start + sweep * k / steps)
        points.append((round(cx + r * math.sin(a), 3), round(cy - r * math.cos(a), 3)))
    return round_line(points, colour, width)


# --- main window ------------------------------------------------------------

BAND = 214   # height of the blue band at the top of every page


def background(out):
    """The page background: a blue band with soft circles over white."""
    band = ["(", "-size", f"600x{BAND}", "-define", "gradient:angle=120", f"gradient:#1469F2-#2C86FF",
            *draw("circle 560,20 560,190", fill="rgba(255,255,255,0.07)"),
            *draw("circle 470,214 470,290", fill="rgba(255,255,255,0.06)"),
            *draw("circle 40,190 40,290", fill="rgba(255,255,255,0.05)"),
            *draw("circle 120,-30 120,40", fill="rgba(255,255,255,0.05)"),
            ")"]
    run([*canvas(600, 400, "white"), *band, "-geometry", "+0+0", "-composite"], out)


def logo(out):
    """A white rounded mark holding an "M", and the name "Melvane"."""
    mark = [*draw("roundrectangle 2,7 49,54 12,12", fill="white"),
            *round_line([(13, 43), (13, 19), (25.5, 33), (38, 19), (38, 43)], BLUE, 5.5)]
    run([*canvas(269, 62), *mark, *text("Melvane", 38, "white", LOGO_FONT, "west", 62, 1)], out)


def pill_button(label, out_prefix):
    for state, colour in enumerate((BLUE, BLUE_HOT, BLUE_PUSHED), 1):
        run([*canvas(200, 46), *draw("roundrectangle 0,0 199,45 23,23", fill=colour),
             *text(label, 18, "white", y=-1)], f"{out_prefix}{state}.png")


def chevron(points, colour, width=1.6):
    return round_line(points, colour, width)


def custom_button(res):
    for state, colour in ((1, MUTED), (2, BLUE)):
        run([*canvas(100, 20), *chevron([(92, 6), (96, 10), (92, 14)], colour)], f"{res}/customeBtn{state}.png")


def back_button(res):
    for state, fill in ((1, "none"), (2, "rgba(255,255,255,0.16)"), (3, "rgba(255,255,255,0.28)")):
        run([*canvas(64, 30), *draw("roundrectangle 0,0 63,29 15,15", fill=fill),
             *chevron([(17, 10), (12, 15), (17, 20)], "white", 1.8)], f"{res}/backBtn{state}.png")


def outlined_box(width, height, fill, border, radius=4):
    """A box of that size with a one-pixel border on its outermost pixels."""
    return draw(f"roundrectangle 0,0 {width - 1},{height - 1} {radius},{radius}", fill=fill, stroke=border)


def choose_folder_button(res):
    for state, fill, border in ((1, "white", LINE), (2, BLUE_TINT, BLUE), (3, "#DCE9FF", BLUE)):
        run([*canvas(81, 32), *outlined_box(81, 32, fill, border)], f"{res}/chDirBtn{state}.png")


def edit_frame(res):
    run([*canvas(340, 32), *outlined_box(340, 32, "white", LINE)], f"{res}/installDirEdit.png")


def check_boxes(res):
    run([*canvas(16, 16), *outlined_box(16, 16, "white", "#AEB6C2", 3)], f"{res}/Cb1.png")
    run([*canvas(16, 16), *draw("roundrectangle 0,0 15,15 3,3", fill=BLUE),
         *round_line([(4, 8.2), (7, 11), (12, 5.5)], "white", 1.8)], f"{res}/Cb2.png")


def tip_label(res):
    """A dark bubble pointing down at the treaty check box."""
    bubble = [*draw("roundrectangle 0,0 115,25 4,4", fill="rgba(31,35,41,0.88)"),
              *draw("polygon 14,25 24,25 19,31", fill="rgba(31,35,41,0.88)")]
    run([*canvas(116, 32), *bubble, *text("请先同意用户协议", 12, "white", gravity="north", y=5)], f"{res}/tipLbl.png")


def progress_bar(res):
    run([*canvas(520, 8), *draw("roundrectangle 0,0 519,7 4,4", fill=TRACK)], f"{res}/installPrg1.png")
    run([*canvas(520, 8), *draw("roundrectangle 0,0 519,7 4,4", fill=BLUE)], f"{res}/installPrg2.png")


def finish_mark(res):
    run([*canvas(80, 80), *draw("circle 39.5,39.5 39.5,2", fill="white"),
         *draw("circle 39.5,39.5 39.5,2", stroke="rgba(255,255,255,0.35)", width=4),
         *round_line([(22.5, 40.5), (34.5, 52.5), (56.5, 29.5)], BLUE, 7)], f"{res}/finished.png")


FRAMES = 26


def install_animation(folder):
    """A white arc running round a faint ring, and a download arrow that
    dips once per turn; frame 25 leads back into frame 0.

    The frames are stored without deflate: the 7z archive then sees what
    they share and packs all 26 in less than one compressed frame would
    take each (the skin archive shrinks to less than half)."""
    for i in range(FRAMES):
        turn = i / FRAMES
        dip = 3.5 * math.sin(2 * math.pi * turn)
        ring = [*draw("circle 74.5,74.5 74.5,12", fill="rgba(255,255,255,0.10)"),
                *draw("circle 74.5,74.5 74.5,16.5", stroke="rgba(255,255,255,0.28)", width=7),
                *arc(74.5, 74.5, 58, 360 * turn, 100, "white", 7)]
        arrow = [*round_line([(74.5, 52 + dip), (74.5, 86 + dip)], "white", 6),
                 *round_line([(61.5, 74 + dip), (74.5, 87 + dip), (87.5, 74 + dip)], "white", 6),
                 *round_line([(56.5, 99), (92.5, 99)], "rgba(255,255,255,0.85)", 5)]
        run([*canvas(150, 150), *ring, *arrow], f"{folder}/{i:03d}.png", level=0)


# --- title bar buttons ------------------------------------------------------

def title_buttons(common):
    glyphs = {
        "minbtn": lambda colour: draw("rectangle 7,11 16,12", fill=colour),
        "closebtn": lambda colour: [*round_line([(7.5, 7.5), (15.5, 15.5)], colour, 1.6),
                                    *round_line([(15.5, 7.5), (7.5, 15.5)], colour, 1.6)],
    }
    hover = "circle 11.5,11.5 11.5,0"
    # White on the blue band of the main window.
    for name, glyph in glyphs.items():
        for state, fill, colour in ((1, "none", "rgba(255,255,255,0.9)"),
                                    (2, "rgba(255,255,255,0.18)", "white"),
                                    (3, "rgba(255,255,255,0.30)", "white")):
            run([*canvas(24, 24), *draw(hover, fill=fill), *glyph(colour)], f"{common}/{name}{state}.png")
    # Grey on the white title of the dialogs.
    for state, fill, colour in ((1, "none", MUTED), (2, "#EEF0F3", INK), (3, "#E1E4E9", INK)):
        run([*canvas(24, 24), *draw(hover, fill=fill), *glyphs["closebtn"](colour)], f"{common}/closebtnM_{state}.png")


# --- dialog icons -----------------------------------------------------------

def dialog_icons(folder):
    disc = lambda colour: draw("circle 19.5,19.5 19.5,0", fill=colour)
    run([*canvas(40, 40), *disc(AMBER), *round_line([(19.5, 10.5), (19.5, 22.5)], "white", 4),
         *draw("circle 19.5,29 19.5,26.7", fill="white")], f"{folder}/icoWarn.png")
    run([*canvas(40, 40), *disc(BLUE), *text("?", 26, "white", LOGO_FONT, y=0)], f"{folder}/icoQuest.png")
    waves = []
    for r, width in ((15, 3.2), (9.5, 3.2)):
        waves += arc(19.5, 28, r, -45, 90, "white", width)
    run([*canvas(40, 40), *disc(BLUE), *waves, *draw("circle 19.5,27 19.5,24.6", fill="white")],
        f"{folder}/icoNetwork.png")


# --- program icon -----------------------------------------------------------

# The sizes the shell shows; others are reduced from the next larger one.
# Only the 256-pixel picture is stored compressed (as PNG), so each further
# size costs the program width x height x 4 bytes.
ICON_SIZES = (256, 48, 32, 24, 16)


def program_icon(out):
    with tempfile.TemporaryDirectory() as work:
        master = os.path.join(work, "master.png")
        run([*canvas(1024, 1024), *draw("roundrectangle 40,40 983,983 220,220", fill=BLUE),
             *round_line([(290, 760), (290, 290), (512, 540), (734, 290), (734, 760)], "white", 110)], master)
        sizes = []
        for size in ICON_SIZES:
            path = os.path.join(work, f"{size}.png")
            run([master, "-filter", "Lanczos", "-resize", f"{size}x{size}"], path)
            sizes.append(path)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CONVERT, *sizes, out], check=True)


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
    tip_label(main_res)
    progress_bar(main_res)
    finish_mark(main_res)
    install_animation(os.path.join(main_res, "installBtnAnimate"))
    title_buttons(os.path.join(res, "common"))
    dialog_icons(os.path.join(res, "MessageBoxWnd"))
    program_icon(os.path.join(skin, "program", "Melvane.ico"))


if __name__ == "__main__":
    main()
