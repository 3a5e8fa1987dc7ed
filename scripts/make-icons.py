#!/usr/bin/env python3
"""Draws Karvello's own simple icon set into resources/images and lists it in the Qt resource file."""
import math, os, re, struct, sys, zlib, hashlib

NAMES = """eye.png eye-close.png union64.png subtract64.png intersect64.png ice32.png Revolve64.png Prism64.png
torus64.png switch32.png sphere64.png rightArrow32.png reverse16.png redo32.png pipe64.png palette16.png merge16.png
leftArrow32.png fire32.png cylinder64.png cube64.png crossSection64.png cone64.png check16.png boundBox2.png crossSection.jpg
ballCage128.png Trash16.png Sweep64.png No16.png Net32.png Loft64.png zoom-box32.png upArrow32_2.png undo32.png
sweeper32.png shapes32.png section32.png save32-2.png redShapes32.png open32-3.png move32.png magnify32.png
lineGraph32.png lasso32.png invisible32.png greenOrbit32.png full-screen32.png focalPnt32.png edge32.png curve32.png
colorContour32.png butterfly32.png box32.png basicSelect32.png SteamRoller32.png Knife32.png Diamond32.png
06bottom.png 05top.png 04left.png 03right.png 02back.png 01front.png""".split()

def png(path, w, h, pixels):
    raw = b"".join(b"\0" + bytes(pixels[y * w * 4:(y + 1) * w * 4]) for y in range(h))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

def draw(name):
    m = re.search(r"(16|32|64|128)", name)
    size = int(m.group(1)) if m else 32
    digest = hashlib.md5(name.encode()).digest()
    hue = digest[0] / 255.0
    def rgb(h, s, v):
        i = int(h * 6) % 6; f = h * 6 - int(h * 6)
        p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
        return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    base = rgb(hue, 0.65, 0.9)
    px = []
    c = (size - 1) / 2.0
    spokes = 3 + digest[1] % 4
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy) / (size / 2.0)
            a = math.atan2(dy, dx)
            if r > 0.95:
                px += [0, 0, 0, 0]
                continue
            shade = 1.0 - 0.45 * r
            rim = r > 0.82
            star = abs(math.sin(a * spokes)) < 0.25 and r < 0.7
            col = (0.1, 0.1, 0.1) if rim else ((1, 1, 1) if star else tuple(v * shade for v in base))
            px += [int(255 * col[0]), int(255 * col[1]), int(255 * col[2]), 255]
    return size, px

def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    images = os.path.join(root, "images")
    os.makedirs(images, exist_ok=True)
    for name in NAMES:
        size, px = draw(name)
        png(os.path.join(images, name), size, size, px)
    with open(os.path.join(root, "karvello.qrc"), "w") as f:
        f.write('<RCC>\n    <qresource prefix="/Karvello">\n')
        for name in sorted(NAMES):
            f.write("        <file>images/%s</file>\n" % name)
        f.write("    </qresource>\n</RCC>\n")

if __name__ == "__main__":
    sys.exit(main())
