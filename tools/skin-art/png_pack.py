"""Stores pictures as the smallest PNG files of exactly the same pixels.

The skin archive is part of the installer's download, so every byte counts.
A single picture goes through zopflipng, which picks the colour type the
pixels allow (a palette with transparency where they have few colours) and
the row filters for the strongest deflate. The skin archive's LZMA packs
the filtered rows better than deflate does (by about a seventh of the
archive), so the rows are then stored without deflate, except in pictures
so large (the page backgrounds) that their rows would take megabytes once
the archive is unpacked. Frames of an animation are
written with one palette for all of them, unfiltered and not deflated: the
archive then finds the rows they share, which makes all of them smaller
than one deflated frame each. Every file written is decoded again and
compared with the picture it came from, pixel for pixel.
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


def pack(source, out, keep_deflated=False):
    """Writes source's pixels to out as zopflipng packs them, then with
    the rows stored unless they are large or keep_deflated is set."""
    if os.path.exists(out):
        os.remove(out)
    subprocess.run([ZOPFLIPNG, "-m", "-y", source, out], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        parts = list(chunks(f.read()))
    rows = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    if not keep_deflated and len(rows) <= MOST_STORED_ROWS:
        header = parts[0][1]
        others = [(kind, body) for kind, body in parts[1:] if kind not in (b"IDAT", b"IEND")]
        with open(out, "wb") as f:
            f.write(png_file(header, others, zlib.compress(rows, 0)))
    check_same_pixels(source, out)


def pack_frames(sources, outs):
    """Writes the frames of an animation with one palette (colours in the
    order of their opacity, then of their values), unfiltered rows and no
    deflate."""
    frames = [rgba(source) for source in sources]
    colours = set()
    for pixels, _, _ in frames:
        colours.update(pixels[i:i + 4] for i in range(0, len(pixels), 4))
    if len(colours) > 256:
        raise RuntimeError(f"{len(colours)} colours in the frames of {outs[0]}: more than a palette holds")
    palette = sorted(colours, key=lambda c: (c[3], c))
    index = {colour: i for i, colour in enumerate(palette)}
    chunks = [(b"PLTE", b"".join(c[:3] for c in palette)), (b"tRNS", bytes(c[3] for c in palette))]
    for source, out, (pixels, width, height) in zip(sources, outs, frames):
        header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
        rows = bytearray()
        for y in range(height):
            rows.append(0)
            rows += bytes(index[pixels[i:i + 4]] for i in range(y * width * 4, (y + 1) * width * 4, 4))
        with open(out, "wb") as f:
            f.write(png_file(header, chunks, zlib.compress(bytes(rows), 0)))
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
