#!/usr/bin/env python3
"""Draws Karvello's icons as vector images into resources/icons.

Each icon is a pictogram of its command on a 32 x 32 canvas; the build renders every one with
Qt's SVG renderer at the size its name gives (16, 32, 64 or 128 pixels, 32 when it names none).
Run it after changing a drawing and commit the SVG files it writes. Given a folder, it writes
there instead (.ci/run compares what it draws with the committed files).
"""
import math
import os
import sys

INK = "#2b2b2b"
BLUE = "#3a78c2"
LIGHT_BLUE = "#a9cbef"
GREEN = "#3c9a4a"
LIGHT_GREEN = "#a6d9a0"
RED = "#c8413b"
ORANGE = "#e8912d"
YELLOW = "#f2c94c"
GREY = "#8a8f98"
LIGHT_GREY = "#dde0e5"
WHITE = "#ffffff"


def pts(points):
    return " ".join("%g,%g" % p for p in points)


def poly(points, fill="none", stroke=INK, width=1.5, extra=""):
    return ('<polygon points="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linejoin="round" %s/>'
            % (pts(points), fill, stroke, width, extra))


def line(points, stroke=INK, width=1.5, extra=""):
    return ('<polyline points="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" '
            'stroke-linejoin="round" %s/>' % (pts(points), stroke, width, extra))


def path(d, fill="none", stroke=INK, width=1.5, extra=""):
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="%g" stroke-linecap="round" '
            'stroke-linejoin="round" %s/>' % (d, fill, stroke, width, extra))


def circle(cx, cy, r, fill="none", stroke=INK, width=1.5, extra=""):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="%s" stroke-width="%g" %s/>' % (
        cx, cy, r, fill, stroke, width, extra)


def ellipse(cx, cy, rx, ry, fill="none", stroke=INK, width=1.5, extra=""):
    return '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="%s" stroke="%s" stroke-width="%g" %s/>' % (
        cx, cy, rx, ry, fill, stroke, width, extra)


def rect(x, y, w, h, fill="none", stroke=INK, width=1.5, rx=0, extra=""):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="%s" stroke-width="%g" %s/>' % (
        x, y, w, h, rx, fill, stroke, width, extra)


def dots(points, r=1.4, fill=INK):
    return "".join(circle(x, y, r, fill, "none", 0) for x, y in points)


DASHED = 'stroke-dasharray="2,1.5"'


def arrow_head(tip, direction, size=4.5, fill=INK):
    """A filled triangle whose tip is at tip, pointing along direction (dx, dy)."""
    dx, dy = direction
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    bx, by = tip[0] - dx * size, tip[1] - dy * size
    half = size * 0.6
    return poly([tip, (bx - dy * half, by + dx * half), (bx + dy * half, by - dx * half)], fill, fill, 0.5)


def arrow(points, colour=INK, width=2, head=4.5):
    """A polyline ending in a head at its last point."""
    (x0, y0), (x1, y1) = points[-2], points[-1]
    d = math.hypot(x1 - x0, y1 - y0)
    shortened = points[:-1] + [(x1 - (x1 - x0) / d * head * 0.8, y1 - (y1 - y0) / d * head * 0.8)]
    return line(shortened, colour, width) + arrow_head(points[-1], (x1 - x0, y1 - y0), head, colour)


def arc_arrow(cx, cy, r, start, end, colour=INK, width=2, head=4.5):
    """An arc from angle start to end (degrees, counter-clockwise on screen when end > start)."""
    steps = max(8, int(abs(end - start) / 10))
    points = [(cx + r * math.cos(math.radians(start + (end - start) * k / steps)),
               cy - r * math.sin(math.radians(start + (end - start) * k / steps))) for k in range(steps + 1)]
    return arrow(points, colour, width, head)


# The cube of the view icons: a front square and the back square up and to the right of it.
CUBE = {"front": [(5, 12), (21, 12), (21, 28), (5, 28)],
        "back": [(11, 6), (27, 6), (27, 22), (11, 22)],
        "top": [(5, 12), (11, 6), (27, 6), (21, 12)],
        "bottom": [(5, 28), (11, 22), (27, 22), (21, 28)],
        "right": [(21, 12), (27, 6), (27, 22), (21, 28)],
        "left": [(5, 12), (11, 6), (11, 22), (5, 28)]}
HIDDEN_CORNER = (11, 22)


def view_cube(face):
    out = [poly(CUBE[face], BLUE, "none", 0, 'fill-opacity="0.85"')]
    edges = set()
    for square in CUBE.values():
        for k in range(4):
            edges.add(tuple(sorted((square[k], square[(k + 1) % 4]))))
    for a, b in sorted(edges):
        hidden = HIDDEN_CORNER in (a, b)
        out.append(line([a, b], GREY if hidden else INK, 1.2 if hidden else 1.6, DASHED if hidden else ""))
    return "".join(out)


def cube_solid(x, y, s, fill=LIGHT_BLUE, top=WHITE, side=BLUE, width=1.5):
    d = s * 0.4
    return (poly([(x, y + d), (x + s, y + d), (x + s, y + d + s), (x, y + d + s)], fill, INK, width)
            + poly([(x, y + d), (x + d, y), (x + s + d, y), (x + s, y + d)], top, INK, width)
            + poly([(x + s, y + d), (x + s + d, y), (x + s + d, y + s), (x + s, y + d + s)], side, INK, width))


def lattice_box(colour=BLUE, bend=0.0, fill=LIGHT_BLUE):
    """A 3 x 3 control lattice drawn as a box; bend bows its middle lines."""
    out = []
    front = [(6, 12), (20, 12), (20, 26), (6, 26)]
    out.append(poly([(6, 12), (12, 6), (26, 6), (20, 12)], fill, "none", 0))
    out.append(poly(front, fill, "none", 0, 'fill-opacity="0.6"'))
    for t in (0, 0.5, 1):
        x = 6 + 14 * t
        mid = bend * (1 if t == 0.5 else 0)
        out.append(path("M%g,12 Q%g,19 %g,26" % (x, x + mid, x), "none", colour, 1.2))
        y = 12 + 14 * t
        out.append(path("M6,%g Q13,%g 20,%g" % (y, y - mid, y), "none", colour, 1.2))
        out.append(line([(6 + 14 * t, 12), (12 + 14 * t, 6)], colour, 1.2))
        out.append(line([(20, 12 + 14 * t), (26, 6 + 14 * t)], colour, 1.2))
    out.append(line([(12, 6), (26, 6), (26, 20)], colour, 1.2))
    corners = [(6 + 14 * i / 2, 12 + 14 * j / 2) for i in range(3) for j in range(3)]
    corners[4] = (13 + bend * 0.5, 19 - bend * 0.5)
    out.append(dots(corners + [(12, 6), (19, 6), (26, 6), (26, 13), (26, 20)], 1.5, RED))
    return "".join(out)


def new_lattice():
    """A plain lattice with a plus badge: a volume made."""
    return (lattice_box()
            + circle(24.5, 24.5, 6.5, GREEN, WHITE, 1.2)
            + line([(24.5, 20.5), (24.5, 28.5)], WHITE, 2.4) + line([(20.5, 24.5), (28.5, 24.5)], WHITE, 2.4))


def bent_lattice():
    """A lattice bent by its middle point, which an arrow drags: a volume reshaped."""
    return (lattice_box(ORANGE, 9.0, "#fbe3c4")
            + arrow([(12, 23), (20, 15)], RED, 2.2, 4.5))


def eye(open_):
    if open_:
        return (path("M2,16 Q16,3 30,16 Q16,29 2,16 Z", WHITE, INK, 1.8)
                + circle(16, 16, 5.5, BLUE, INK, 1.2) + circle(16, 16, 2.4, INK, "none", 0)
                + circle(14.3, 14.2, 1.1, WHITE, "none", 0))
    # A closed lid: the lower arc of the open eye in the same ink, with lashes below it.
    lashes = "".join(line([(16 + 11 * math.cos(a), 15 + 7.5 * math.sin(a)),
                           (16 + 14 * math.cos(a), 15 + 10.5 * math.sin(a))], INK, 2.2)
                     for a in [math.radians(d) for d in (40, 65, 90, 115, 140)])
    return path("M2,13 Q16,28 30,13", "none", INK, 2.8) + lashes


def snowflake():
    out = []
    for k in range(6):
        a = math.radians(90 + 60 * k)
        tip = (16 + 13 * math.cos(a), 16 - 13 * math.sin(a))
        out.append(line([(16, 16), tip], BLUE, 2.2))
        for along, spread in ((0.55, 5.0), (0.8, 3.5)):
            base = (16 + 13 * along * math.cos(a), 16 - 13 * along * math.sin(a))
            for side in (-1, 1):
                b = a + side * math.radians(45)
                out.append(line([base, (base[0] + spread * math.cos(b), base[1] - spread * math.sin(b))], BLUE, 1.8))
    out.append(circle(16, 16, 2.2, WHITE, BLUE, 1.5))
    return "".join(out)


def flame():
    return (path("M16,30 C7,30 5,22 9,15 C10,19 12,20 13,19 C11,13 14,7 19,2 C19,8 25,12 25,20 "
                 "C25,26 21,30 16,30 Z", ORANGE, RED, 1.6)
            + path("M16,29 C12,29 11,25 13,21 C14,23 15,23 16,22 C15,19 17,16 19,14 C19,18 22,20 21,24 "
                   "C21,27 19,29 16,29 Z", YELLOW, "none", 0))


def mesh_patch(x0, y0, w, h, n, fill=LIGHT_BLUE, stroke=BLUE, width=1.0):
    out = [rect(x0, y0, w, h, fill, "none", 0)]
    for k in range(n + 1):
        out.append(line([(x0 + w * k / n, y0), (x0 + w * k / n, y0 + h)], stroke, width))
        out.append(line([(x0, y0 + h * k / n), (x0 + w, y0 + h * k / n)], stroke, width))
    for i in range(n):
        for j in range(n):
            out.append(line([(x0 + w * i / n, y0 + h * (j + 1) / n), (x0 + w * (i + 1) / n, y0 + h * j / n)],
                            stroke, width))
    return "".join(out)


def smooth_patch(x0, y0, w, h):
    """A curved CAD face with two iso-curves across it."""
    bow = h * 0.22
    outline = "M%g,%g Q%g,%g %g,%g L%g,%g Q%g,%g %g,%g Z" % (
        x0, y0 + bow, x0 + w / 2, y0 - bow, x0 + w, y0 + bow, x0 + w, y0 + h,
        x0 + w / 2, y0 + h - 2 * bow, x0, y0 + h)
    iso = "M%g,%g Q%g,%g %g,%g" % (x0, y0 + h / 2 + bow / 2, x0 + w / 2, y0 + h / 2 - 1.5 * bow,
                                   x0 + w, y0 + h / 2 + bow / 2)
    return (path(outline, LIGHT_BLUE, BLUE, 1.8) + path(iso, "none", BLUE, 1.2)
            + path("M%g,%g Q%g,%g %g,%g" % (x0 + w / 2, y0, x0 + w / 2 + 2, y0 + h / 2, x0 + w / 2, y0 + h - bow),
                   "none", BLUE, 1.2))


def triangle_patch(x0, y0, w, h):
    """A square of polygons: two rows of triangles with their edges drawn."""
    out = [rect(x0, y0, w, h, LIGHT_GREEN, INK, 1.6)]
    out.append(line([(x0, y0 + h / 2), (x0 + w, y0 + h / 2)], INK, 1.1))
    out.append(line([(x0 + w / 2, y0), (x0 + w / 2, y0 + h)], INK, 1.1))
    out.append(line([(x0, y0 + h), (x0 + w, y0)], INK, 1.1))
    out.append(line([(x0, y0 + h / 2), (x0 + w / 2, y0)], INK, 1.1))
    out.append(line([(x0 + w / 2, y0 + h), (x0 + w, y0 + h / 2)], INK, 1.1))
    return "".join(out)


def convert_arrow(to_left):
    """A CAD face on the left, polygons on the right and the arrow of the conversion between them:
    towards the face for the conversion to CAD, towards the polygons for the other way."""
    tail, tip = ((29, 6), (3, 6)) if to_left else ((3, 6), (29, 6))
    return (smooth_patch(1.5, 14, 13, 15) + triangle_patch(17.5, 14.5, 13, 13)
            + arrow([tail, tip], RED if to_left else GREEN, 3, 7))


def two_circles(mode):
    a, b = (12, 16), (20, 16)
    r = 8.5
    out = []
    if mode == "union":
        out += [circle(*a, r, BLUE, "none", 0), circle(*b, r, BLUE, "none", 0)]
    elif mode == "subtract":
        out += [circle(*a, r, BLUE, "none", 0), circle(*b, r, WHITE, "none", 0)]
    else:
        # The lens as a path of its two arcs: Qt's SVG renderer ignores clip paths.
        half = math.sqrt(r * r - ((b[0] - a[0]) / 2) ** 2)
        mid = (a[0] + b[0]) / 2
        out += [path("M%g,%g A%g,%g 0 0 1 %g,%g A%g,%g 0 0 1 %g,%g Z"
                     % (mid, a[1] - half, r, r, mid, a[1] + half, r, r, mid, a[1] - half), BLUE, "none", 0)]
    out += [circle(*a, r, "none", INK, 1.4), circle(*b, r, "none", INK, 1.4, DASHED if mode == "subtract" else "")]
    return "".join(out)


def trash():
    return (rect(8, 9, 16, 20, LIGHT_GREY, INK, 1.6, 1.5) + line([(5, 8), (27, 8)], INK, 2.2)
            + path("M12,8 V5 H20 V8", "none", INK, 1.6)
            + "".join(line([(x, 12), (x, 26)], GREY, 1.5) for x in (12.5, 16, 19.5)))


def palette():
    return (path("M16,3 C24,3 30,9 30,15 C30,20 26,21 23,20 C20,19 19,22 21,25 C23,29 19,30 16,30 "
                 "C8,30 2,24 2,16 C2,9 8,3 16,3 Z", "#e9d8b4", INK, 1.5)
            + circle(9, 13, 2.6, RED, "none", 0) + circle(15, 8.5, 2.6, YELLOW, "none", 0)
            + circle(22, 10, 2.6, GREEN, "none", 0) + circle(9, 21, 2.6, BLUE, "none", 0))


def primitives():
    return (cube_solid(2, 13, 11, LIGHT_BLUE, WHITE, BLUE)
            + circle(22.5, 9, 6.5, "url(#shade)", INK, 1.4)
            + poly([(21, 30), (25.5, 17), (30, 30)], LIGHT_GREEN, INK, 1.4)
            + ellipse(25.5, 30, 4.5, 1.3, GREEN, INK, 1.2))


SHADE = ('<defs><radialGradient id="shade" cx="0.35" cy="0.35" r="0.7">'
         '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="%s"/></radialGradient></defs>' % BLUE)


def sphere(r=12):
    return SHADE + circle(16, 16, r, "url(#shade)", INK, 1.5) + ellipse(16, 16, r, r * 0.35, "none", GREY, 1.0, DASHED)


def cylinder():
    return (path("M6,8 V24 A10,3.5 0 0 0 26,24 V8", LIGHT_BLUE, INK, 1.5)
            + ellipse(16, 8, 10, 3.5, WHITE, INK, 1.5))


def cone():
    return (path("M16,3 L5,25 A11,3.8 0 0 0 27,25 Z", LIGHT_BLUE, INK, 1.5)
            + path("M5,25 A11,3.8 0 0 1 27,25", "none", GREY, 1.0, DASHED))


def torus():
    return (ellipse(16, 16, 14, 9, LIGHT_BLUE, INK, 1.5) + ellipse(16, 15, 6, 2.6, WHITE, INK, 1.3)
            + path("M9,14 Q16,20 23,14", "none", INK, 1.3))


def pipe():
    return (path("M4,27 C4,12 12,5 27,5", "none", INK, 9.5) + path("M4,27 C4,12 12,5 27,5", "none", LIGHT_BLUE, 7)
            + ellipse(4, 27, 3.5, 1.4, WHITE, INK, 1.2) + ellipse(27, 5, 1.4, 3.5, WHITE, INK, 1.2))


def prism():
    return (poly([(4, 24), (12, 28), (20, 22), (12, 18)], LIGHT_BLUE, INK, 1.5)
            + poly([(4, 24), (4, 12), (12, 6), (12, 18)], BLUE, INK, 1.2, 'fill-opacity="0.5"')
            + poly([(12, 18), (12, 6), (20, 10), (20, 22)], LIGHT_BLUE, INK, 1.2, 'fill-opacity="0.5"')
            + arrow([(26, 26), (26, 6)], RED, 2.2))


def revolve():
    return (line([(16, 2), (16, 30)], GREY, 1.2, 'stroke-dasharray="3,2"')
            + path("M16,6 Q24,10 22,16 Q20,22 16,26", LIGHT_BLUE, INK, 1.6)
            + arc_arrow(16, 18, 11, 200, 340, RED, 2, 4))


def sweep():
    return (path("M5,26 C10,26 12,10 27,8", "none", GREY, 1.4, 'stroke-dasharray="3,2"')
            + ellipse(6, 24, 3.2, 5, LIGHT_BLUE, INK, 1.4) + ellipse(16, 15, 3.2, 5, LIGHT_BLUE, INK, 1.4, 'fill-opacity="0.6"')
            + ellipse(26, 9, 3.2, 5, LIGHT_BLUE, INK, 1.4) + arrow([(18, 24), (26, 20)], RED, 2, 4))


def loft():
    return (path("M4,26 L10,10 L24,6 L28,22 Z", LIGHT_BLUE, "none", 0, 'fill-opacity="0.6"')
            + ellipse(7, 18, 3, 8, WHITE, INK, 1.5) + rect(22, 6, 6, 16, WHITE, INK, 1.5)
            + line([(7, 10), (22, 6)], INK, 1.2) + line([(7, 26), (22, 22)], INK, 1.2))


def cross_section(size=32):
    return (SHADE + circle(16, 17, 10, "url(#shade)", INK, 1.4)
            + poly([(2, 20), (10, 12), (30, 12), (22, 20)], YELLOW, INK, 1.2, 'fill-opacity="0.55"')
            + ellipse(16, 16, 9.3, 2.6, "none", RED, 2.2))


def modelling_tools():
    """A set square and a pencil over a solid: the tools that build and change CAD."""
    return (cube_solid(14, 14, 11)
            + poly([(2, 30), (2, 6), (26, 30)], YELLOW, INK, 1.4, 'fill-opacity="0.9"')
            + poly([(6, 26), (6, 16), (16, 26)], WHITE, INK, 1.1)
            + poly([(12.5, 22.5), (17.8, 19.6), (15.4, 17.2)], "#f3d9b1", INK, 1.0)
            + poly([(15.4, 17.2), (17.8, 19.6), (29.6, 7.8), (27.2, 5.4)], ORANGE, INK, 1.2)
            + poly([(27.2, 5.4), (29.6, 7.8), (30.8, 6.6), (28.4, 4.2)], RED, INK, 1.0)
            + dots([(13.4, 21.4)], 1.0, INK))


def tessellation_settings():
    """A face meshed coarse on one side and fine on the other, over a slider: the mesh density set."""
    out = [rect(3, 3, 26, 17, LIGHT_BLUE, "none", 0)]
    for x0, n in ((3, 1), (16, 3)):
        w, h = 13 / n, 17 / n
        for i in range(n):
            for j in range(n):
                x, y = x0 + w * i, 3 + h * j
                out.append(poly([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], "none", BLUE, 1.0))
                out.append(line([(x, y + h), (x + w, y)], BLUE, 1.0))
    out.append(rect(3, 3, 26, 17, "none", INK, 1.5))
    out.append(line([(4, 26), (28, 26)], INK, 2.0))
    out.append(rect(18, 22, 5, 8, WHITE, INK, 1.4, 1.2))
    return "".join(out)


def optimise():
    """Thin slivers of a mesh become even triangles."""
    pink = "#f3b6b2"
    return (poly([(1, 12), (14, 10), (14, 15)], pink, RED, 1.6) + poly([(1, 12), (14, 15), (1, 17)], pink, RED, 1.6)
            + arrow([(4, 25), (17, 25)], INK, 2.4, 5)
            + poly([(19, 16), (25, 5), (31, 16)], LIGHT_GREEN, GREEN, 1.8)
            + poly([(19, 16), (31, 16), (25, 27)], LIGHT_GREEN, GREEN, 1.8))


def untrimmed():
    """The whole surface under a trimmed face: its iso-curves run on past the face's edges."""
    out = [rect(2, 3, 28, 26, "#fbe3c4", ORANGE, 1.8)]
    for k in (1, 2, 3):
        out.append(line([(2 + 7 * k, 3), (2 + 7 * k, 29)], ORANGE, 1.1))
        out.append(line([(2, 3 + 6.5 * k), (30, 3 + 6.5 * k)], ORANGE, 1.1))
    out.append(path("M7,9 L20,8 Q25,15 20,24 L7,24 Z", BLUE, INK, 1.8, 'fill-opacity="0.9"'))
    return "".join(out)


def face_edges():
    return (path("M4,9 Q16,3 28,9 L28,25 Q16,19 4,25 Z", LIGHT_BLUE, "none", 0)
            + path("M4,9 Q16,3 28,9 L28,25 Q16,19 4,25 Z", "none", RED, 2.6))


def net():
    return (poly([(3, 27), (9, 6), (23, 4), (29, 24)], LIGHT_BLUE, INK, 1.5)
            + line([(9, 6), (15, 17), (3, 27)], INK, 1.2) + line([(23, 4), (15, 17), (29, 24)], INK, 1.2)
            + line([(15, 17), (16, 26)], INK, 1.2) + line([(3, 27), (16, 26), (29, 24)], INK, 1.2)
            + line([(9, 6), (23, 4)], INK, 1.2))


def split_regions():
    return (poly([(4, 10), (16, 4), (28, 10), (16, 16)], YELLOW, INK, 1.4)
            + poly([(4, 10), (16, 16), (16, 29), (4, 23)], BLUE, INK, 1.4)
            + poly([(16, 16), (28, 10), (28, 23), (16, 29)], GREEN, INK, 1.4))


def roller():
    return (path("M2,29 Q6,25 9,29 T16,29", "none", INK, 1.6) + line([(16, 29), (30, 29)], INK, 1.6)
            + circle(20, 19, 8, LIGHT_GREY, INK, 1.6) + circle(20, 19, 2, INK, "none", 0)
            + line([(20, 19), (10, 5), (4, 5)], INK, 2.0))


def decimate():
    return (mesh_patch(2, 8, 13, 13, 3) + poly([(18, 21), (24, 8), (30, 21)], LIGHT_BLUE, BLUE, 1.2)
            + line([(18, 21), (30, 21)], BLUE, 1.2) + arrow([(13, 27), (21, 27)], INK, 1.6, 3.5))


def cloud_to_mesh():
    return (dots([(4, 27), (9, 29), (14, 26), (19, 29), (24, 27), (28, 29), (7, 24), (17, 23), (26, 24)], 1.3, INK)
            + poly([(3, 13), (10, 5), (17, 12), (23, 4), (29, 13)], LIGHT_BLUE, BLUE, 1.3)
            + line([(3, 13), (17, 12), (29, 13)], BLUE, 1.3) + line([(10, 5), (23, 4)], BLUE, 1.3)
            + arrow([(16, 22), (16, 15)], RED, 2, 3.5))




def region_tiles(selected):
    """Four regions as tiles, those selected filled; selected is a string of four flags."""
    out = []
    for k, (x, y) in enumerate([(2, 2), (17, 2), (2, 17), (17, 17)]):
        chosen = selected[k] == "1"
        out.append(rect(x, y, 13, 13, BLUE if chosen else WHITE, INK if chosen else GREY, 2, 2))
    return "".join(out)


def check():
    return region_tiles("1111")


def no():
    return region_tiles("0000")


def reverse():
    return (region_tiles("1001") + arc_arrow(16, 16, 6.5, 120, -150, ORANGE, 2.4, 5))


def merge():
    """Two pieces sewn together along their seam."""
    out = [path("M2,5 L16,5 L16,27 L2,27 Q6,16 2,5 Z", LIGHT_BLUE, BLUE, 1.8),
           path("M16,5 L30,5 Q26,16 30,27 L16,27 Z", LIGHT_GREEN, GREEN, 1.8)]
    for y in (9, 16, 23):
        out.append(line([(12, y - 2.5), (20, y + 2.5)], INK, 2))
        out.append(line([(12, y + 2.5), (20, y - 2.5)], INK, 2))
    return "".join(out)


def swap():
    return (arrow([(6, 12), (26, 12)], INK, 2.4, 5.5) + arrow([(26, 21), (6, 21)], INK, 2.4, 5.5))


def undo(mirror):
    d = "M26,25 C28,14 20,8 9,11"
    out = path(d, "none", BLUE, 2.8) + arrow_head((5, 12.5), (-1, 0.35), 7, BLUE)
    if mirror:
        return '<g transform="translate(32,0) scale(-1,1)">' + out + "</g>"
    return out


def folder_open():
    return (path("M3,8 H11 L13,10 H25 V14", "none", INK, 1.5) + poly([(3, 8), (3, 27), (25, 27), (25, 14)], YELLOW, INK, 0)
            + line([(3, 8), (3, 27)], INK, 1.5)
            + poly([(3, 27), (8, 15), (30, 15), (25, 27)], "#f7dc8a", INK, 1.5))


def floppy():
    return (path("M4,4 H24 L28,8 V28 H4 Z", BLUE, INK, 1.5) + rect(9, 4, 13, 8, LIGHT_GREY, INK, 1.2)
            + rect(18, 5.5, 2.5, 5, INK, "none", 0) + rect(8, 17, 16, 11, WHITE, INK, 1.2))


def fit_all():
    corners = ((4, 4, 1, 1), (28, 4, -1, 1), (4, 28, 1, -1), (28, 28, -1, -1))
    out = [rect(11, 11, 10, 10, LIGHT_BLUE, INK, 1.5)]
    for x, y, sx, sy in corners:
        out.append(arrow([(x + sx * 7, y + sy * 7), (x, y)], INK, 2, 4.5))
    return "".join(out)


def zoom_box():
    return (rect(3, 3, 18, 14, LIGHT_BLUE, INK, 1.4, 0, DASHED) + circle(19, 19, 6, WHITE, INK, 2)
            + line([(23.5, 23.5), (29, 29)], INK, 3.4))


def orbit():
    return (SHADE.replace(BLUE, GREEN) + circle(16, 16, 7, "url(#shade)", INK, 1.3)
            + path("M3.5,19 A13,6 0 1 0 6,10", "none", GREEN, 2.4) + arrow_head((8.5, 8.5), (1, -0.5), 5.5, GREEN))


def focal_point():
    """A camera whose sight lines meet on the point picked, marked by cross hairs."""
    cx, cy = 23.5, 9
    return (poly([(15, 19), (cx, cy), (17, 24)], YELLOW, "none", 0, 'fill-opacity="0.8"')
            + rect(1.5, 19, 10, 10, GREY, INK, 1.6, 1.5) + rect(3, 15.5, 4, 3.5, GREY, INK, 1.2)
            + poly([(11.5, 21), (16, 18.5), (16, 27), (11.5, 26)], GREY, INK, 1.4)
            + circle(cx, cy, 6, "none", RED, 2) + line([(cx, 0.5), (cx, 17.5)], RED, 1.4)
            + line([(cx - 8.5, cy), (cx + 8.5, cy)], RED, 1.4) + circle(cx, cy, 2.2, RED, "none", 0))


def cutting_plane():
    return (cube_solid(7, 9, 14, LIGHT_GREY, WHITE, GREY, 1.2)
            + poly([(2, 24), (12, 14), (30, 14), (20, 24)], YELLOW, INK, 1.4, 'fill-opacity="0.75"')
            + arrow([(16, 19), (16, 4)], RED, 2, 4))


def pointer(x=7, y=4, scale=1.0, fill=WHITE):
    p = [(0, 0), (0, 20), (5, 15.5), (8.5, 23), (11.5, 21.5), (8, 14.5), (14.5, 14.5)]
    return poly([(x + px * scale, y + py * scale) for px, py in p], fill, INK, 1.6)


def area_select():
    return rect(3, 3, 20, 16, LIGHT_BLUE, INK, 1.4, 0, DASHED + ' fill-opacity="0.5"') + pointer(17, 13, 0.75)


def move():
    out = [circle(16, 16, 2.8, RED, "none", 0)]
    for direction in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        out.append(arrow([(16 + direction[0] * 4, 16 + direction[1] * 4), (16 + direction[0] * 14, 16 + direction[1] * 14)],
                         INK, 2.2, 5))
    return "".join(out)


def scale():
    return (rect(3, 17, 9, 9, LIGHT_BLUE, INK, 1.3) + rect(3, 4, 22, 22, "none", INK, 1.4, 0, DASHED)
            + arrow([(12, 17), (26, 3)], RED, 2.2, 5) + dots([(3, 17), (12, 17), (3, 26), (12, 26)], 1.6, RED))


def colour_contour():
    stops = "".join('<stop offset="%g" stop-color="%s"/>' % (o, c)
                    for o, c in ((0, "#2c4bd6"), (0.35, "#31c2c9"), (0.6, "#9bd33a"), (0.8, "#f2c94c"), (1, "#d43d2f")))
    return ('<defs><linearGradient id="heat" x1="0" y1="1" x2="1" y2="0">%s</linearGradient></defs>' % stops
            + path("M3,27 Q10,17 16,19 T29,5 V27 Z", "url(#heat)", INK, 1.4)
            + path("M3,27 Q10,22 16,24 T29,14", "none", INK, 0.9, DASHED))


def bounding_box():
    return (SHADE + circle(15, 18, 7.5, "url(#shade)", INK, 1.2)
            + poly([(5, 11), (11, 5), (27, 5), (21, 11)], "none", RED, 1.3)
            + rect(5, 11, 16, 16, "none", RED, 1.3) + line([(21, 27), (27, 21), (27, 5)], RED, 1.3)
            + line([(5, 27), (11, 21), (27, 21)], RED, 1.0, DASHED) + line([(11, 5), (11, 21)], RED, 1.0, DASHED))


def plane_volume():
    out = [SHADE, ellipse(16, 17, 12, 8, "url(#shade)", INK, 1.2)]
    for x in (8, 16, 24):
        out.append(poly([(x - 3, 28), (x - 3, 8), (x + 3, 4), (x + 3, 24)], YELLOW, INK, 1.1, 'fill-opacity="0.6"'))
    return "".join(out)


def cage():
    out = [SHADE, circle(16, 16, 8.5, "url(#shade)", INK, 1.0)]
    for t in (5, 16, 27):
        out.append(line([(t, 3), (t, 29)], RED, 0.8))
        out.append(line([(3, t), (29, t)], RED, 0.8))
    out.append(dots([(x, y) for x in (5, 16, 27) for y in (5, 16, 27)], 1.2, RED))
    return "".join(out)


def logo():
    return (cube_solid(3, 12, 13, "#f08a80", "#f7c2bc", RED)
            + SHADE.replace(BLUE, RED) + circle(22, 10, 7.5, "url(#shade)", INK, 1.4))


ICONS = {
    "01front.png": lambda: view_cube("front"),
    "02back.png": lambda: view_cube("back"),
    "03right.png": lambda: view_cube("right"),
    "04left.png": lambda: view_cube("left"),
    "05top.png": lambda: view_cube("top"),
    "06bottom.png": lambda: view_cube("bottom"),
    "full-screen32.png": fit_all,
    "zoom-box32.png": zoom_box,
    "greenOrbit32.png": orbit,
    "focalPnt32.png": focal_point,
    "Knife32.png": cutting_plane,
    "basicSelect32.png": pointer,
    "lasso32.png": area_select,
    "open32-3.png": folder_open,
    "save32-2.png": floppy,
    "box32.png": new_lattice,
    "butterfly32.png": bent_lattice,
    "ice32.png": snowflake,
    "fire32.png": flame,
    "move32.png": move,
    "magnify32.png": scale,
    "redShapes32.png": logo,
    "leftArrow32.png": lambda: convert_arrow(True),
    "rightArrow32.png": lambda: convert_arrow(False),
    "Net32.png": net,
    "section32.png": split_regions,
    "SteamRoller32.png": roller,
    "sweeper32.png": decimate,
    "upArrow32_2.png": cloud_to_mesh,
    "lineGraph32.png": optimise,
    "Trash16.png": trash,
    "palette16.png": palette,
    "check16.png": check,
    "No16.png": no,
    "reverse16.png": reverse,
    "merge16.png": merge,
    "eye.png": lambda: eye(True),
    "eye-close.png": lambda: eye(False),
    "invisible32.png": untrimmed,
    "edge32.png": face_edges,
    "curve32.png": modelling_tools,
    "Diamond32.png": tessellation_settings,
    "shapes32.png": lambda: SHADE + primitives(),
    "cube64.png": lambda: cube_solid(4, 4, 18),
    "sphere64.png": sphere,
    "cylinder64.png": cylinder,
    "cone64.png": cone,
    "torus64.png": torus,
    "pipe64.png": pipe,
    "crossSection64.png": cross_section,
    "Prism64.png": prism,
    "Sweep64.png": sweep,
    "Revolve64.png": revolve,
    "Loft64.png": loft,
    "union64.png": lambda: two_circles("union"),
    "subtract64.png": lambda: two_circles("subtract"),
    "intersect64.png": lambda: two_circles("intersect"),
    "switch32.png": swap,
    "undo32.png": lambda: undo(False),
    "redo32.png": lambda: undo(True),
    "colorContour32.png": colour_contour,
    "boundBox2.png": bounding_box,
    "crossSection.jpg": plane_volume,
    "ballCage128.png": cage,
}


# Pictures in the volume builder's labels, shown larger than any tool button.
PICTURE_SIZE = {"boundBox2.png": 96, "crossSection.jpg": 96}


def size_of(name):
    for size in ("128", "64", "32", "16"):
        if size in name:
            return int(size)
    return PICTURE_SIZE.get(name, 32)


def main():
    folder = (sys.argv[1] if len(sys.argv) > 1
              else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons"))
    os.makedirs(folder, exist_ok=True)
    manifest = []
    for name, draw in sorted(ICONS.items()):
        svg_name = os.path.splitext(name)[0] + ".svg"
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">%s</svg>\n'
               % draw())
        with open(os.path.join(folder, svg_name), "w") as f:
            f.write(svg)
        manifest.append("%s %s %d\n" % (svg_name, name, size_of(name)))
    # What the build renders: the drawing, the image name the program asks for, its size in pixels.
    with open(os.path.join(folder, "icons.txt"), "w") as f:
        f.writelines(manifest)
    return 0


if __name__ == "__main__":
    sys.exit(main())
