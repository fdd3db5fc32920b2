#!/usr/bin/env python3
"""Draws the Tolvenar logo (a sealed note on a rounded tile) and writes every
picture made from it:

  interface/public/logo.png      256 x 256, the interface's logo
  icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 x 256)
  icons/icon.icns, icons/icon.ico
  src/config/default_window_icon.cpp the 32 x 32 RGBA pixels of the window icon

Only the standard library is used. Run from anywhere:
  python3 icons/make_icons.py
"""

import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 256

# Colours, straight RGB.
TILE_TOP = (76, 110, 245)
TILE_BOTTOM = (103, 65, 217)
PAPER = (255, 255, 255)
FOLD = (208, 215, 247)
LINES = (190, 198, 232)
SEAL = (245, 159, 0)
SEAL_RIM = (232, 89, 12)
KEYHOLE = (122, 52, 0)


def rounded_box(px, py, cx, cy, hw, hh, radius):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(px - cx) - hw + radius
    qy = abs(py - cy) - hh + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def circle(px, py, cx, cy, radius):
    return math.hypot(px - cx, py - cy) - radius


def capsule(px, py, ax, ay, bx, by, radius):
    abx, aby = bx - ax, by - ay
    t = ((px - ax) * abx + (py - ay) * aby) / (abx * abx + aby * aby)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - ax - abx * t, py - ay - aby * t) - radius


def half_plane(px, py, ax, ay, bx, by):
    """Signed distance to the line a-b; negative on its right-hand side."""
    nx, ny = by - ay, ax - bx
    length = math.hypot(nx, ny)
    return ((px - ax) * nx + (py - ay) * ny) / length


def triangle(px, py, a, b, c):
    return max(half_plane(px, py, *a, *b), half_plane(px, py, *b, *c), half_plane(px, py, *c, *a))


def mix(first, second, t):
    return tuple(f + (s - f) * t for f, s in zip(first, second))


# The note's geometry, in units of the picture's width.
NOTE_LEFT, NOTE_TOP, NOTE_RIGHT, NOTE_BOTTOM = 0.25, 0.19, 0.71, 0.79
FOLD_SIZE = 0.13
SEAL_X, SEAL_Y, SEAL_RADIUS = 0.66, 0.70, 0.135


def note_body(x, y):
    cx, cy = (NOTE_LEFT + NOTE_RIGHT) / 2, (NOTE_TOP + NOTE_BOTTOM) / 2
    body = rounded_box(x, y, cx, cy, (NOTE_RIGHT - NOTE_LEFT) / 2, (NOTE_BOTTOM - NOTE_TOP) / 2, 0.035)
    # The top right corner is folded down: cut along its diagonal.
    cut = half_plane(x, y, NOTE_RIGHT - FOLD_SIZE, NOTE_TOP, NOTE_RIGHT, NOTE_TOP + FOLD_SIZE)
    return max(body, cut)


def fold_flap(x, y):
    a = (NOTE_RIGHT - FOLD_SIZE, NOTE_TOP)
    b = (NOTE_RIGHT, NOTE_TOP + FOLD_SIZE)
    c = (NOTE_RIGHT - FOLD_SIZE, NOTE_TOP + FOLD_SIZE)
    # Either winding, so the vertex order does not matter.
    return min(triangle(x, y, a, b, c), triangle(x, y, a, c, b))


def layers(x, y):
    """(signed distance, colour) from the back to the front at one point."""
    tile = rounded_box(x, y, 0.5, 0.5, 0.45, 0.45, 0.2)
    yield tile, mix(TILE_TOP, TILE_BOTTOM, min(max((x + y) / 2, 0.0), 1.0))
    # A soft shadow under the note.
    shadow = note_body(x - 0.012, y - 0.02)
    yield max(shadow, tile), (40, 30, 120, 0.35)
    yield note_body(x, y), PAPER
    yield fold_flap(x, y), FOLD
    for row, end in ((0.32, 0.52), (0.41, 0.60), (0.50, 0.47)):
        yield capsule(x, y, 0.33, row, end, row, 0.022), LINES
    # The seal: a paper-white rim, the wax, its darker ring, the keyhole.
    yield circle(x, y, SEAL_X, SEAL_Y, SEAL_RADIUS + 0.03), PAPER
    yield circle(x, y, SEAL_X, SEAL_Y, SEAL_RADIUS), SEAL_RIM
    yield circle(x, y, SEAL_X, SEAL_Y, SEAL_RADIUS - 0.022), SEAL
    keyhole = min(
        circle(x, y, SEAL_X, SEAL_Y - 0.03, 0.035),
        triangle(x, y, (SEAL_X - 0.012, SEAL_Y - 0.03), (SEAL_X + 0.012, SEAL_Y - 0.03),
                 (SEAL_X + 0.03, SEAL_Y + 0.065)),
    )
    keyhole = min(keyhole, rounded_box(x, y, SEAL_X, SEAL_Y + 0.035, 0.024, 0.035, 0.006))
    yield keyhole, KEYHOLE


def render(size):
    """Straight-alpha RGBA rows, each pixel's coverage from the distance field."""
    pixel = 1.0 / size
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            x, y = (column + 0.5) * pixel, (row + 0.5) * pixel
            r = g = b = a = 0.0  # premultiplied
            for distance, colour in layers(x, y):
                coverage = min(max(0.5 - distance / pixel, 0.0), 1.0)
                opacity = colour[3] if len(colour) == 4 else 1.0
                alpha = coverage * opacity
                if alpha <= 0.0:
                    continue
                r = colour[0] * alpha + r * (1 - alpha)
                g = colour[1] * alpha + g * (1 - alpha)
                b = colour[2] * alpha + b * (1 - alpha)
                a = alpha + a * (1 - alpha)
            if a > 0:
                line += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                line += bytes(4)
        rows.append(bytes(line))
    return rows


def downscale(rows, factor):
    """Box filter over premultiplied pixels: the same picture, smaller."""
    size = len(rows) // factor
    out = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            r = g = b = a = 0
            for dy in range(factor):
                source = rows[row * factor + dy]
                for dx in range(factor):
                    offset = (column * factor + dx) * 4
                    pa = source[offset + 3]
                    r += source[offset] * pa
                    g += source[offset + 1] * pa
                    b += source[offset + 2] * pa
                    a += pa
            if a:
                line += bytes((round(r / a), round(g / a), round(b / a), round(a / factor**2)))
            else:
                line += bytes(4)
        out.append(bytes(line))
    return out


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + line for line in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """Windows icon with PNG-compressed entries; images: {size: png bytes}."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, image in sorted(images.items()):
        dimension = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return header + entries + data


def icns(images):
    """Apple icon family with PNG entries; images: {type code: png bytes}."""
    body = b"".join(code + struct.pack(">I", len(image) + 8) + image for code, image in images.items())
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def icon_source(rows):
    data = b"".join(rows)
    assert len(data) == 32 * 32 * 4
    lines = []
    for start in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % byte for byte in data[start:start + 16]) + ",")
    return (
        "// Generated by icons/make_icons.py from the logo; do not edit by hand.\n"
        "// The logo at 32 x 32 pixels, red, green, blue, alpha, rows from the top.\n"
        "#include <array>\n#include <cstdint>\n\n#include \"config/context.hpp\"\n\n"
        "namespace tolvenar::config {\n\nnamespace {\n\n"
        "constexpr std::array<std::uint8_t, 4096> DEFAULT_WINDOW_ICON = {\n"
        + "\n".join(lines) + "\n};\n\n}  // namespace\n\n"
        "std::span<const std::uint8_t> default_window_icon_rgba() {\n"
        "    return DEFAULT_WINDOW_ICON;\n}\n\n"
        "}  // namespace tolvenar::config\n"
    )


def write(relative, data):
    path = os.path.join(ROOT, relative)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as file:
        file.write(data)


def main():
    full = render(SIZE)
    sizes = {256: full, 128: downscale(full, 2), 64: downscale(full, 4), 48: None,
             32: downscale(full, 8), 16: downscale(full, 16)}
    sizes[48] = render(48)  # 256 is no multiple of 48: draw it at that size
    pngs = {size: png(rows) for size, rows in sizes.items()}

    write("interface/public/logo.png", pngs[256])
    write("icons/128x128@2x.png", pngs[256])
    write("icons/128x128.png", pngs[128])
    write("icons/32x32.png", pngs[32])
    write("icons/icon.ico", ico({size: pngs[size] for size in (16, 32, 48, 256)}))
    write("icons/icon.icns", icns({b"icp4": pngs[16], b"icp5": pngs[32], b"icp6": pngs[64],
                                   b"ic07": pngs[128], b"ic08": pngs[256]}))
    write("src/config/default_window_icon.cpp", icon_source(sizes[32]))


if __name__ == "__main__":
    main()
