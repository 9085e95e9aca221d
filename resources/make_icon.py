#!/usr/bin/env python3
"""Draws the programs' icon, an open carton with an arrow going into it, and
writes it as a multi-image .ico file (16x16, 32x32 and 48x48).

Usage: make_icon.py [OUTPUT]    (default: mainicon.ico beside this script)

Standard library only. The picture is drawn on a 16-unit grid whose straight
edges fall on whole units, so every image size (a multiple of 16) gets crisp
horizontal and vertical edges; slanted edges are smoothed by supersampling.
"""

import os
import struct
import sys

# Colours as (red, green, blue).
CARTON_FILL = (0xD8, 0xA0, 0x58)
CARTON_SHADE = (0xB9, 0x80, 0x3E)
CARTON_LINE = (0x6E, 0x43, 0x17)
ARROW_FILL = (0x2A, 0x78, 0xD6)
ARROW_LINE = (0x10, 0x3A, 0x78)

# Shapes in drawing order, later ones on top: (polygon on the 16-unit grid,
# fill colour, outline colour). Each shape gets an outline inside its edge.
SHAPES = [
    # Inside of the carton, seen through the opening.
    ([(3, 6), (13, 6), (13, 8), (3, 8)], CARTON_LINE, CARTON_LINE),
    # Side flaps folded outwards.
    ([(2, 9), (0, 5), (5, 5), (6, 9)], CARTON_SHADE, CARTON_LINE),
    ([(14, 9), (16, 5), (11, 5), (10, 9)], CARTON_SHADE, CARTON_LINE),
    # The arrow, its point already inside the carton.
    ([(6, 0), (10, 0), (10, 4), (13, 4), (8, 9), (3, 4), (6, 4)], ARROW_FILL, ARROW_LINE),
    # Front of the carton.
    ([(2, 8), (14, 8), (14, 16), (2, 16)], CARTON_FILL, CARTON_LINE),
]

# Image sizes and how each is stored. The small sizes, the ones a window's
# caption, the taskbar and Alt+Tab show, keep 32-bit colour with alpha, so
# their slanted edges stay smooth. 48x48 is stored with a colour table (the
# drawing has few colours) and the transparency mask only: a sixth of its
# 32-bit size, which saves about 8 KB in each program.
IMAGES = [(16, "alpha"), (32, "alpha"), (48, "palette")]

SUPERSAMPLE = 4  # samples per pixel along each axis


def OutlineWidth(size):
    """Outline width in pixels: one pixel at 16x16, two at the larger sizes."""
    return 1.0 if size <= 16 else 2.0


def Inside(polygon, x, y):
    """Even-odd rule: whether (x, y) lies inside the polygon."""
    inside = False
    count = len(polygon)
    for i in range(count):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % count]
        if (y1 > y) != (y2 > y):
            crossing = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if x < crossing:
                inside = not inside
    return inside


def DistanceToEdge(polygon, x, y):
    """Distance from (x, y) to the nearest edge of the polygon."""
    best = float("inf")
    count = len(polygon)
    for i in range(count):
        x1, y1 = polygon[i]
        x2, y2 = polygon[(i + 1) % count]
        dx, dy = x2 - x1, y2 - y1
        t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)
        t = max(0.0, min(1.0, t))
        ex, ey = x1 + t * dx - x, y1 + t * dy - y
        best = min(best, (ex * ex + ey * ey) ** 0.5)
    return best


def Render(size):
    """Returns size*size pixels, top row first, each (r, g, b, a) with
    straight (not premultiplied) alpha."""
    scale = size / 16.0
    outline = OutlineWidth(size)
    shapes = [([(px * scale, py * scale) for px, py in polygon], fill, line)
              for polygon, fill, line in SHAPES]
    step = 1.0 / SUPERSAMPLE
    pixels = []
    for row in range(size):
        for column in range(size):
            red = green = blue = covered = 0
            for sy in range(SUPERSAMPLE):
                y = row + (sy + 0.5) * step
                for sx in range(SUPERSAMPLE):
                    x = column + (sx + 0.5) * step
                    colour = None
                    for polygon, fill, line in reversed(shapes):
                        if Inside(polygon, x, y):
                            near_edge = DistanceToEdge(polygon, x, y) < outline
                            colour = line if near_edge else fill
                            break
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered:
                pixels.append((round(red / covered), round(green / covered),
                               round(blue / covered),
                               round(255 * covered / SUPERSAMPLE ** 2)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def AndMask(size, opaque):
    """The 1-bit mask, bottom row first, each row padded to 32 bits: a set bit
    marks a transparent pixel. Windows versions without alpha support draw
    through this mask."""
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(range(size)):
        bits = bytearray(stride)
        for column in range(size):
            if not opaque[row * size + column]:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bits
    return bytes(mask)


def InfoHeader(size, bit_count, colours_used, image_bytes):
    # BITMAPINFOHEADER; the height counts the colour image and the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bit_count, 0,
                       image_bytes, 0, 0, colours_used, 0)


def Image32(size, pixels):
    colour = bytearray()
    for row in reversed(range(size)):
        for r, g, b, a in pixels[row * size:(row + 1) * size]:
            colour += bytes((b, g, r, a))
    mask = AndMask(size, [a > 0 for _, _, _, a in pixels])
    return InfoHeader(size, 32, 0, len(colour) + len(mask)) + bytes(colour) + mask


def ImagePalette(size, pixels):
    """A 4-bit image when the drawing has at most 16 colours, else 8-bit.
    Returns (bit count, colours in the table, image)."""
    # Without alpha a pixel is either drawn or not: pixels at least half
    # covered are kept, the rest are left to the mask.
    opaque = [a >= 128 for _, _, _, a in pixels]
    # Windows draws an icon by ANDing the mask onto the screen and then XORing
    # the colour image onto it, so masked-out pixels must be black (index 0)
    # to leave the background as it was.
    used = {(r, g, b) for (r, g, b, _), shown in zip(pixels, opaque) if shown}
    palette = [(0, 0, 0)] + sorted(used - {(0, 0, 0)})
    if len(palette) > 256:
        sys.exit("make_icon.py: the %dx%d image needs %d colours, more than 256"
                 % (size, size, len(palette)))
    bit_count = 4 if len(palette) <= 16 else 8
    index = {colour: i for i, colour in enumerate(palette)}
    stride = (size * bit_count + 31) // 32 * 4
    colour = bytearray()
    for row in reversed(range(size)):
        line = bytearray(stride)
        for column in range(size):
            pixel = row * size + column
            if not opaque[pixel]:
                continue
            value = index[pixels[pixel][:3]]
            if bit_count == 8:
                line[column] = value
            else:
                line[column // 2] |= value << (4 if column % 2 == 0 else 0)
        colour += line
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    mask = AndMask(size, opaque)
    image = (InfoHeader(size, bit_count, len(palette), len(colour) + len(mask))
             + table + bytes(colour) + mask)
    return bit_count, len(palette), image


def IconFile(images):
    """ICONDIR, one ICONDIRENTRY per image, then the images. Each image is
    (size, bit count, colours in its table, data)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, bit_count, colours, data in images:
        # The entry's colour count is 0 for 256 colours or more; sizes of
        # 256 would be stored as 0 as well, but ours are all smaller.
        entries += struct.pack("<BBBBHHII", size, size, colours if colours < 256 else 0,
                               0, 1, bit_count, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(image[3] for image in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "mainicon.ico")
    images = []
    for size, storage in IMAGES:
        pixels = Render(size)
        if storage == "alpha":
            images.append((size, 32, 0, Image32(size, pixels)))
        else:
            images.append((size,) + ImagePalette(size, pixels))
    icon = IconFile(images)
    with open(output, "wb") as stream:
        stream.write(icon)
    print("%s: %d bytes (%s)" % (output, len(icon),
          ", ".join("%dx%d %d-bit" % (image[0], image[0], image[1]) for image in images)))


if __name__ == "__main__":
    main()
