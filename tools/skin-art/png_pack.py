"""Stores pictures as the smallest PNG files of exactly the same pixels.

The skin archive is part of the installer's download, so every byte counts.
A single picture goes through zopflipng, which picks the colour type the
pixels allow (a palette with transparency where they have few colours) and
the row filters for the strongest deflate. The skin archive's LZMA packs
the filtered rows better than deflate does (by about a seventh of the
archive), so the rows are then stored without deflate, except in pictures
so large (the page backgrounds at 200%) that their rows would take
megabytes once the archive is unpacked. Rows are fewest as palette indexes,
one byte a pixel, which LZMA (and even deflate, for the backgrounds) packs
better than the colour types zopflipng prefers: a picture of at most 256
colours is written so, and one of a few more colours too when merging the
closest colours moves no pixel by more than one level of 255 (opacity, and
colour weighted by it), which no eye tells apart. Frames of an animation are
written with one palette for all of them, unfiltered and not deflated: the
archive then finds the rows they share, which makes all of them smaller
than one deflated frame each. Every file written is decoded again and
compared with the picture it came from, pixel for pixel (within that one
level where colours were merged).
"""
import os
import struct
import subprocess
import zlib

CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
ZOPFLIPNG = "zopflipng"
SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Pictures with more bytes of rows than this keep them deflated.
MOST_STORED_ROWS = 512 * 1024
# Largest change merging colours for a palette may make to a pixel.
MOST_MERGE_LEVELS = 1.0


def rgba(path):
    """The decoded pixels, 8 bits per channel, rows top to bottom, and the
    picture's width and height."""
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    width, height = (int(v) for v in size.stdout.split())
    pixels = subprocess.run([CONVERT, path, "-depth", "8", "RGBA:-"], check=True, capture_output=True).stdout
    return pixels, width, height


def check_same_pixels(source, out):
    if rgba(out) != rgba(source):
        raise RuntimeError(f"{out}: the packed picture's pixels differ from the drawn ones")


def premultiplied(colour):
    r, g, b, a = colour
    return (r * a / 255, g * a / 255, b * a / 255, a)


def difference(one, other):
    """The largest change of a channel between two colours, in levels of
    255, colour weighted by opacity (a change under a transparent pixel
    shows nowhere)."""
    return max(abs(x - y) for x, y in zip(premultiplied(one), premultiplied(other)))


def check_close_pixels(source, out):
    (packed, width, height), drawn = rgba(out), rgba(source)
    if (width, height) != drawn[1:]:
        raise RuntimeError(f"{out}: the packed picture's size differs from the drawn one")
    for i in range(0, len(packed), 4):
        if difference(packed[i:i + 4], drawn[0][i:i + 4]) > MOST_MERGE_LEVELS:
            raise RuntimeError(f"{out}: a packed pixel differs from the drawn one by more than "
                               f"{MOST_MERGE_LEVELS} level")


def ordered_palette(colours):
    """Colours in the order of their opacity, then of their values."""
    return sorted(colours, key=lambda c: (c[3], c))


def palette_colours(pixels):
    """The ordered palette for pixels, each colour's place in it and whether
    colours were merged; None when they do not fit one without moving a pixel too far.
    Until 256 are left, the colour closest to another goes into it (the
    rarer first where they are as close); a colour that took others in
    stays, so that no pixel moves twice."""
    counts = {}
    for i in range(0, len(pixels), 4):
        colour = pixels[i:i + 4]
        counts[colour] = counts.get(colour, 0) + 1

    def closest(colour):
        return min((difference(colour, other), other) for other in counts if other != colour)

    nearest = {colour: closest(colour) for colour in counts} if len(counts) > 256 else {}
    into = {}
    while len(counts) > 256:
        if not nearest:
            return None
        moved = min(nearest, key=lambda c: (nearest[c][0], counts[c], c))
        change, target = nearest.pop(moved)
        if change > MOST_MERGE_LEVELS:
            return None
        counts[target] += counts.pop(moved)
        into[moved] = target
        nearest.pop(target, None)
        for colour in nearest:
            if nearest[colour][1] == moved:
                nearest[colour] = closest(colour)
    palette = ordered_palette(counts)
    index = {colour: i for i, colour in enumerate(palette)}
    for colour, target in into.items():
        index[colour] = index[target]
    return palette, index, bool(into)


def palette_file(width, height, pixels, palette, index):
    """A PNG file of palette indexes, rows unfiltered and not deflated."""
    header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    parts = [(b"PLTE", b"".join(c[:3] for c in palette))]
    if any(c[3] != 255 for c in palette):
        parts.append((b"tRNS", bytes(c[3] for c in palette)))
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        rows += bytes(index[pixels[i:i + 4]] for i in range(y * width * 4, (y + 1) * width * 4, 4))
    return png_file(header, parts, zlib.compress(bytes(rows), 0))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_file(header, chunks, rows):
    """A PNG file of an IHDR body, further (kind, body) chunks before the
    pixels, and the filtered rows, deflated as given."""
    return b"".join([SIGNATURE, chunk(b"IHDR", header), *(chunk(k, b) for k, b in chunks),
                     chunk(b"IDAT", rows), chunk(b"IEND", b"")])


def chunks(data):
    """The (kind, body) chunks of a PNG file."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def zopflipng(source, out):
    subprocess.run([ZOPFLIPNG, "-m", "-y", source, out], check=True, stdout=subprocess.DEVNULL)


def pack(source, out, keep_deflated=False):
    """Writes source's pixels to out as zopflipng packs them. Unless
    keep_deflated is set, they are written as palette indexes instead where
    zopflipng chose more than a byte a pixel and a palette holds the
    colours, and with the rows stored unless they are large."""
    if os.path.exists(out):
        os.remove(out)
    zopflipng(source, out)
    with open(out, "rb") as f:
        parts = list(chunks(f.read()))
    header = parts[0][1]
    width, height = struct.unpack(">II", header[:8])
    rows = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    palette_rows = height * (width + 1)
    fit = None
    if not keep_deflated and len(rows) > palette_rows:
        pixels = rgba(source)[0]
        fit = palette_colours(pixels)
    merged = False
    if fit:
        palette, index, merged = fit
        with open(out, "wb") as f:
            f.write(palette_file(width, height, pixels, palette, index))
        if palette_rows > MOST_STORED_ROWS:
            stored = out + ".stored.png"
            os.replace(out, stored)
            zopflipng(stored, out)
            os.remove(stored)
    elif not keep_deflated and len(rows) <= MOST_STORED_ROWS:
        others = [(kind, body) for kind, body in parts[1:] if kind not in (b"IDAT", b"IEND")]
        with open(out, "wb") as f:
            f.write(png_file(header, others, zlib.compress(rows, 0)))
    (check_close_pixels if merged else check_same_pixels)(source, out)


def pack_frames(sources, outs):
    """Writes the frames of an animation with one ordered palette,
    unfiltered rows and no deflate."""
    frames = [rgba(source) for source in sources]
    colours = set()
    for pixels, _, _ in frames:
        colours.update(pixels[i:i + 4] for i in range(0, len(pixels), 4))
    if len(colours) > 256:
        raise RuntimeError(f"{len(colours)} colours in the frames of {outs[0]}: more than a palette holds")
    palette = ordered_palette(colours)
    index = {colour: i for i, colour in enumerate(palette)}
    for source, out, (pixels, width, height) in zip(sources, outs, frames):
        with open(out, "wb") as f:
            f.write(palette_file(width, height, pixels, palette, index))
        check_same_pixels(source, out)


def replace_icon_pictures(icon, pngs):
    """Puts the PNG files pngs (side in pixels -> file) in place of the
    icon's pictures of those sizes, fixing the directory's sizes and
    offsets."""
    with open(icon, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    entries = []
    for i in range(count):
        entry = list(struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i]))
        side, size, offset = entry[0] or 256, entry[6], entry[7]
        picture = data[offset:offset + size]
        if side in pngs:
            with open(pngs[side], "rb") as f:
                picture = f.read()
        entries.append((entry, picture))
    offset = 6 + 16 * count
    header = [struct.pack("<HHH", reserved, kind, count)]
    pictures = []
    for entry, picture in entries:
        entry[6], entry[7] = len(picture), offset
        header.append(struct.pack("<BBBBHHII", *entry))
        pictures.append(picture)
        offset += len(picture)
    with open(icon, "wb") as f:
        f.write(b"".join(header + pictures))
