#!/usr/bin/env python3
"""Renders mock-ups of the installer's skin files with ImageMagick, for
looking at the artwork and the layout together before the real windows
draw them.

usage: mockup.py <output folder> [<skin folder>]

Lays the controls out with the toolkit's rules for the layouts the skins use
(fixed sizes, adjustable spacers, padding, inset, float positions, tab
pages), draws background colours and images, state images, progress fore
images, borders and text, and writes one PNG per page and dialog plus a
contact sheet "sheet.png". Text is drawn with the face the Chinese UI font is
replaced by on this machine. Fine points of text measuring and nine-part
stretching are approximated.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(__file__))
from make_art import CJK_FONT, CONVERT  # noqa: E402

MONTAGE = "/usr/bin/montage" if os.path.exists("/usr/bin/montage") else "montage"
CONTAINERS = {"verticallayout", "horizontallayout", "tablayout", "container"}
RESOURCE_ELEMENTS = {"font", "image", "default", "multilanguage"}

# What each sample shows: the window's skin file, the page of mainTabLt and
# of titleTabLt, and texts the program would set (None hides the control).
SAMPLES = [
    ("page0-quick", "mainWnd.xml", {"mainTabLt": 0, "titleTabLt": 1}, {"backBtn": None}),
    ("page1-custom", "mainWnd.xml", {"mainTabLt": 1, "titleTabLt": 1},
     {"installDirEdit": "C:\\Program Files (x86)\\Melvane"}),
    ("page2-installing", "mainWnd.xml", {"mainTabLt": 2, "titleTabLt": 1},
     {"progressLb": "正在安装中:35%，请稍候...", "installPrg": 35, "backBtn": None}),
    ("page3-finished", "mainWnd.xml", {"mainTabLt": 3, "titleTabLt": 2}, {}),
    ("message1", "MessageBox1Wnd.xml", {},
     {"textLbl": "安装程序检测到Melvane\n正在运行，请退出程序后再安装", "captionLbl": "温馨提示"}),
    ("message2", "MessageBox2Wnd.xml", {}, {"textLbl": "无效路径", "captionLbl": "温馨提示"}),
    ("installed", "InstalledPathTipWnd.xml", {}, {}),
    ("network", "NetworkTipWnd.xml", {}, {}),
    ("exit", "exitTipWnd.xml", {}, {}),
]


def numbers(value):
    return [int(v) for v in re.findall(r"-?\d+", value or "")]


def colour(value):
    """#AARRGGBB as an ImageMagick colour; None for no colour."""
    v = int(value.lstrip("#"), 16)
    a = v >> 24
    if a == 0:
        return None
    return f"rgba({(v >> 16) & 255},{(v >> 8) & 255},{v & 255},{a / 255:.3f})"


def image_spec(value):
    """(file, dest) of an image attribute string."""
    if "'" not in value:
        return value, None
    pairs = dict(re.findall(r"(\w+)='([^']*)'", value))
    dest = numbers(pairs["dest"]) if "dest" in pairs else None
    return pairs.get("file", ""), dest


class Node:
    def __init__(self, element, fonts):
        self.tag = element.tag.lower()
        self.a = element.attrib
        self.fonts = fonts
        self.children = [Node(c, fonts) for c in element if c.tag.lower() not in RESOURCE_ELEMENTS]
        self.visible = self.a.get("visible", "true") == "true"
        self.rect = (0, 0, 0, 0)
        self.page = None

    def size(self, name):
        return int(self.a.get(name, "0"))

    def padding(self):
        return numbers(self.a.get("padding", "0,0,0,0"))

    def floats(self):
        return self.a.get("float") == "true"

    def flow(self):
        shown = [c for c in self.children if c.visible and not c.floats()]
        if self.tag == "tablayout":
            shown = [self.children[self.page or 0]]
        return shown


def layout(node, rect):
    node.rect = rect
    if node.tag not in CONTAINERS:
        return
    inset = numbers(node.a.get("inset", "0,0,0,0"))
    left, top, right, bottom = rect[0] + inset[0], rect[1] + inset[1], rect[2] - inset[2], rect[3] - inset[3]
    for child in node.children:
        if child.floats() and child.visible:
            pos = numbers(child.a["pos"])
            layout(child, (rect[0] + pos[0], rect[1] + pos[1], rect[0] + pos[2], rect[1] + pos[3]))
    flow = node.flow()
    vertical = node.tag == "verticallayout"
    if node.tag in ("tablayout", "container"):
        for child in flow:
            p = child.padding()
            layout(child, (left + p[0], top + p[1], right - p[2], bottom - p[3]))
        return
    along = "height" if vertical else "width"
    space = (bottom - top) if vertical else (right - left)
    fixed = sum(c.size(along) + (c.padding()[1] + c.padding()[3] if vertical else c.padding()[0] + c.padding()[2])
                for c in flow)
    adjustable = [c for c in flow if c.size(along) == 0]
    expand = max(0, (space - fixed) // len(adjustable)) if adjustable else 0
    remaining_fixed, remaining = fixed, space
    cursor = top if vertical else left
    for child in flow:
        p = child.padding()
        lead, trail = (p[1], p[3]) if vertical else (p[0], p[2])
        remaining -= lead
        remaining_fixed -= lead + trail
        if child.size(along):
            length = child.size(along)
            remaining_fixed -= length
        elif child is adjustable[-1]:
            length = max(0, remaining - trail - remaining_fixed)
        else:
            length = expand
        if vertical:
            width = child.size("width") or (right - left - p[0] - p[2])
            layout(child, (left + p[0], cursor + lead, left + p[0] + width, cursor + lead + length))
        else:
            height = child.size("height") or (bottom - top - p[1] - p[3])
            layout(child, (cursor + lead, top + p[1], cursor + lead + length, top + p[1] + height))
        cursor += length + lead + trail
        remaining -= length + trail


def paint(node, skin, ops):
    if not node.visible:
        return
    x0, y0, x1, y1 = node.rect
    w, h = x1 - x0, y1 - y0
    if w <= 0 or h <= 0:
        return
    a = node.a
    rounding = numbers(a.get("borderround", "0,0"))
    shape = (f"roundrectangle {x0},{y0} {x1 - 1},{y1 - 1} {rounding[0] / 2},{rounding[1] / 2}"
             if any(rounding) else f"rectangle {x0},{y0} {x1 - 1},{y1 - 1}")
    if a.get("bkcolor") and colour(a["bkcolor"]):
        ops += ["-fill", colour(a["bkcolor"]), "-stroke", "none", "-draw", shape]

    def image(value, right=None):
        name, dest = image_spec(value)
        path = os.path.join(skin, name.replace("\\", "/"))
        if not os.path.exists(path):
            return
        dx0, dy0, dx1, dy1 = (x0, y0, right or x1, y1)
        if dest:
            dx0, dy0, dx1, dy1 = x0 + dest[0], y0 + dest[1], min(x1, x0 + dest[2]), min(y1, y0 + dest[3])
        if dx1 > dx0 and dy1 > dy0:
            ops.extend(["(", path, "-resize", f"{dx1 - dx0}x{dy1 - dy0}!", ")",
                    "-geometry", f"+{dx0}+{dy0}", "-composite"])

    if a.get("bkimage"):
        image(a["bkimage"])
    if node.tag == "sequencelabel":
        image(a["sequencebkimage"].replace("%.3d", "007"))
    selected = node.tag == "checkbox" and a.get("selected") == "true"
    if selected and a.get("selectedimage"):
        image(a["selectedimage"])
    elif a.get("normalimage"):
        image(a["normalimage"])
    if node.tag == "progress" and a.get("foreimage"):
        value = int(a.get("value", "0"))
        image(a["foreimage"], x0 + w * value // 100)

    if a.get("text"):
        pad = numbers(a.get("textpadding", "0,0,0,0"))
        tw, th = w - pad[0] - pad[2], h - pad[1] - pad[3]
        align = a.get("align", "center" if node.tag == "button" else "left")
        gravity = "East" if "right" in align else ("Center" if "center" in align else "West")
        size = node.fonts.get(a.get("font", "0"), node.fonts["0"])
        fill = colour(a.get("textcolor", "#FF000000"))
        kind = "caption:" if a.get("multiline") == "true" else "label:"
        ops += ["(", "-size", f"{tw}x{th}", "-background", "none", "-font", CJK_FONT, "-pointsize", str(size),
                "-stroke", "none", "-fill", fill, "-gravity", gravity, kind + a["text"].replace("\\", "\\\\"), ")",
                "-gravity", "northwest", "-geometry", f"+{x0 + pad[0]}+{y0 + pad[1]}", "-composite"]

    if a.get("bordersize") and a.get("bordercolor") and colour(a["bordercolor"]):
        ops += ["-fill", "none", "-stroke", colour(a["bordercolor"]), "-strokewidth", "1",
                "-draw", shape.replace(f"{x0},{y0} {x1 - 1},{y1 - 1}", f"{x0 + 0.5},{y0 + 0.5} {x1 - 1.5},{y1 - 1.5}")]

    if node.tag in CONTAINERS:
        for child in node.flow() + [c for c in node.children if c.floats()]:
            paint(child, skin, ops)


def find(node, name):
    if node.a.get("name") == name:
        return node
    for child in node.children:
        found = find(child, name)
        if found:
            return found
    return None


def render(skin, file_name, pages, texts, out):
    root = ET.parse(os.path.join(skin, file_name)).getroot()
    width, height = numbers(root.attrib["size"])
    fonts = {f.attrib["id"]: int(f.attrib["size"]) for f in root.findall("Font")}
    body = Node(next(e for e in root if e.tag.lower() not in RESOURCE_ELEMENTS), fonts)
    for name, page in pages.items():
        find(body, name).page = page
    for name, value in texts.items():
        control = find(body, name)
        if value is None:
            control.visible = False
        else:
            control.a["value" if control.tag == "progress" else "text"] = str(value)
    layout(body, (0, 0, width, height))
    ops = [CONVERT, "-size", f"{width}x{height}", "xc:white"]
    paint(body, skin, ops)
    subprocess.run(ops + [out], check=True)


def main():
    out = sys.argv[1]
    skin = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "installer", "skin")
    os.makedirs(out, exist_ok=True)
    shots = {}
    for name, file_name, pages, texts in SAMPLES:
        shot = os.path.join(out, name + ".png")
        render(skin, file_name, pages, texts, shot)
        shots.setdefault(file_name == "mainWnd.xml", []).append(shot)
    # Pages and dialogs in sheets of their own, then one above the other.
    sheets = []
    for is_page, files in sorted(shots.items(), reverse=True):
        sheet = os.path.join(out, "pages-sheet.png" if is_page else "dialogs-sheet.png")
        subprocess.run([MONTAGE, "-background", "#C8CDD4", "-font", CJK_FONT, "-pointsize", "12", "-label", "%t",
                        *files, "-geometry", "+12+12", "-tile", "2x" if is_page else "3x", sheet], check=True)
        sheets.append(sheet)
    subprocess.run([CONVERT, "-background", "#C8CDD4", *sheets, "-append", os.path.join(out, "sheet.png")], check=True)


if __name__ == "__main__":
    main()
