"""The play field's pictures: background, cells and their frame, bricks, panels, bonus tools, cursors."""
import math

import lib
from lib import (HUES, OUTLINE, SHADOW, WHITE, circle, ellipse, f, group, lighten, line, path, poly, rect,
                 shine_ellipse)
from registry import image

CELL = 36          # BRICK_GOLD1's width: the field's cell size (16 x 36 = 576 from x 112)
BORDER = 6         # thickness of the field's frame strips
FRAME = "#e9a441"
FRAME_DARK = "#8a4f18"
FLOOR = "#dfeef2"
JUNGLE = "#1f5a4a"

# Brick kinds: (code, colour, symbol). Every kind differs from the others of its family in both.
GOLD_KINDS = [("yellow", "coin"), ("red", "diamond"), ("green", "triangle"), ("blue", "square"),
              ("purple", "star"), ("pink", "heart"), ("teal", "hexagon"), ("orange", "drop"),
              ("sky", "moon"), ("lime", "clover")]
FOOD_KINDS = [("red", "apple"), ("orange", "bread"), ("yellow", "cheese"), ("lime", "carrot"),
              ("purple", "grapes"), ("sky", "fish"), ("pink", "mushroom"), ("teal", "egg")]
SUPPLY_KINDS = [("orange", "log"), ("blue", "stone"), ("yellow", "rope"), ("green", "plank"),
                ("red", "barrel"), ("pink", "clay"), ("teal", "ingot"), ("purple", "cloth")]


# --- symbols, drawn in a 24 x 24 box centred on (cx, cy), white with a dark outline ---

def symbol(kind, cx, cy, s, ink, fill=WHITE):
    """s: half size of the symbol's box."""
    k = dict(fill=fill, stroke=ink, width=1.4)
    x, y = cx, cy
    if kind == "coin":
        return circle(x, y, s * 0.8, **k) + circle(x, y, s * 0.48, stroke=ink, width=1.2)
    if kind == "diamond":
        return poly([(x, y - s), (x + s * 0.75, y - s * 0.3), (x, y + s), (x - s * 0.75, y - s * 0.3)], **k) + \
            line([(x - s * 0.75, y - s * 0.3), (x + s * 0.75, y - s * 0.3)], stroke=ink, width=1)
    if kind == "triangle":
        return path(lib.rounded_poly_path(lib.regular(x, y + s * 0.15, s * 0.95, 3), 2), **k)
    if kind == "square":
        return rect(x - s * 0.68, y - s * 0.68, s * 1.36, s * 1.36, 2, **k) + \
            rect(x - s * 0.3, y - s * 0.3, s * 0.6, s * 0.6, 1, stroke=ink, width=1)
    if kind == "star":
        return path(lib.rounded_poly_path(lib.star_points(x, y + s * 0.05, s, s * 0.45), 1), **k)
    if kind == "heart":
        return path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
            f(x), f(y + s * 0.85), f(x - s * 1.3), f(y - s * 0.1), f(x - s * 0.55), f(y - s * 1.1), f(x),
            f(y - s * 0.4), f(x + s * 0.55), f(y - s * 1.1), f(x + s * 1.3), f(y - s * 0.1), f(x), f(y + s * 0.85)),
            **k)
    if kind == "hexagon":
        return poly(lib.regular(x, y, s * 0.9, 6, 0), **k) + poly(lib.regular(x, y, s * 0.45, 6, 0), stroke=ink,
                                                                  width=1)
    if kind == "drop":
        return path("M%s %s Q%s %s %s %s A%s %s 0 1 1 %s %s Q%s %s %s %s Z" % (
            f(x), f(y - s), f(x + s * 0.3), f(y - s * 0.3), f(x + s * 0.65), f(y + s * 0.2), f(s * 0.66),
            f(s * 0.66), f(x - s * 0.65), f(y + s * 0.2), f(x - s * 0.3), f(y - s * 0.3), f(x), f(y - s)), **k)
    if kind == "moon":
        return path("M%s %s A%s %s 0 1 0 %s %s A%s %s 0 1 1 %s %s Z" % (
            f(x + s * 0.2), f(y - s * 0.9), f(s * 0.9), f(s * 0.9), f(x + s * 0.2), f(y + s * 0.9), f(s * 0.65),
            f(s * 0.65), f(x + s * 0.2), f(y - s * 0.9)), **k)
    if kind == "clover":
        out = ""
        for dx, dy in ((0, -0.42), (0.42, 0), (0, 0.42), (-0.42, 0)):
            out += circle(x + dx * s, y + dy * s, s * 0.42, **k)
        return out + circle(x, y, s * 0.3, fill=fill)
    if kind == "apple":
        return path("M%s %s C%s %s %s %s %s %s C%s %s %s %s %s %s Z" % (
            f(x), f(y - s * 0.45), f(x - s * 1.2), f(y - s * 0.95), f(x - s * 1.05), f(y + s * 1.05), f(x),
            f(y + s * 0.85), f(x + s * 1.05), f(y + s * 1.05), f(x + s * 1.2), f(y - s * 0.95), f(x), f(y - s * 0.45)),
            **k) + path("M%s %s Q%s %s %s %s" % (f(x), f(y - s * 0.45), f(x + s * 0.1), f(y - s * 0.9), f(x + s * 0.35),
                                                 f(y - s)), stroke=ink, width=1.6) + \
            ellipse(x + s * 0.45, y - s * 0.72, s * 0.3, s * 0.15, fill=fill, stroke=ink, width=1)
    if kind == "bread":
        return path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(x - s), f(y + s * 0.5), f(x - s * 1.05), f(y - s * 0.85), f(x), f(y - s * 0.75), f(x + s * 1.05),
            f(y - s * 0.85), f(x + s), f(y + s * 0.5)), **k) + \
            path("M%s %s L%s %s M%s %s L%s %s M%s %s L%s %s" % (
                f(x - s * 0.55), f(y - s * 0.1), f(x - s * 0.3), f(y - s * 0.55), f(x - s * 0.1), f(y - s * 0.05),
                f(x + s * 0.15), f(y - s * 0.55), f(x + s * 0.35), f(y), f(x + s * 0.6), f(y - s * 0.45)),
                stroke=ink, width=1.2)
    if kind == "cheese":
        return poly([(x - s, y + s * 0.6), (x + s, y + s * 0.6), (x + s, y - s * 0.1), (x - s, y - s * 0.6)], **k) + \
            circle(x - s * 0.3, y + s * 0.15, s * 0.16, fill=ink) + circle(x + s * 0.45, y + s * 0.3, s * 0.12, fill=ink)
    if kind == "carrot":
        return path("M%s %s L%s %s Q%s %s %s %s Z" % (f(x - s * 0.2), f(y + s), f(x - s * 0.55), f(y - s * 0.35),
                                                     f(x), f(y - s * 0.75), f(x + s * 0.45), f(y - s * 0.3)), **k) + \
            path("M%s %s L%s %s M%s %s L%s %s M%s %s L%s %s" % (
                f(x - s * 0.05), f(y - s * 0.6), f(x - s * 0.4), f(y - s * 1.05), f(x + s * 0.05), f(y - s * 0.6),
                f(x + s * 0.1), f(y - s * 1.1), f(x + s * 0.15), f(y - s * 0.55), f(x + s * 0.55), f(y - s * 0.95)),
                stroke=ink, width=1.5) + \
            path("M%s %s L%s %s M%s %s L%s %s" % (f(x - s * 0.4), f(y - s * 0.05), f(x - s * 0.1), f(y - s * 0.1),
                                                 f(x - s * 0.3), f(y + s * 0.4), f(x - s * 0.05), f(y + s * 0.35)),
                 stroke=ink, width=1)
    if kind == "grapes":
        out = ""
        for dx, dy in ((-0.5, -0.35), (0, -0.4), (0.5, -0.35), (-0.25, 0.1), (0.25, 0.1), (0, 0.55)):
            out += circle(x + dx * s, y + dy * s, s * 0.3, **k)
        return out + path("M%s %s Q%s %s %s %s" % (f(x), f(y - s * 0.7), f(x + s * 0.1), f(y - s), f(x + s * 0.4),
                                                    f(y - s * 1.0)), stroke=ink, width=1.5)
    if kind == "fish":
        return path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(x - s * 0.55), f(y), f(x + s * 0.1), f(y - s * 0.75), f(x + s * 0.8), f(y), f(x + s * 0.1),
            f(y + s * 0.75), f(x - s * 0.55), f(y)), **k) + \
            poly([(x - s * 0.5, y), (x - s, y - s * 0.5), (x - s, y + s * 0.5)], **k) + \
            circle(x + s * 0.35, y - s * 0.12, s * 0.1, fill=ink)
    if kind == "mushroom":
        return path("M%s %s Q%s %s %s %s Z" % (f(x - s), f(y), f(x), f(y - s * 1.3), f(x + s), f(y)), **k) + \
            rect(x - s * 0.3, y, s * 0.6, s * 0.8, s * 0.2, **k) + circle(x - s * 0.35, y - s * 0.4, s * 0.14, fill=ink) + \
            circle(x + s * 0.3, y - s * 0.5, s * 0.12, fill=ink)
    if kind == "egg":
        return ellipse(x, y + s * 0.1, s * 0.65, s * 0.85, **k) + \
            ellipse(x - s * 0.22, y - s * 0.25, s * 0.15, s * 0.25, fill=ink, opacity=0.25)
    if kind == "log":
        return rect(x - s, y - s * 0.5, s * 1.5, s, s * 0.15, **k) + ellipse(x + s * 0.5, y, s * 0.4, s * 0.5, **k) + \
            ellipse(x + s * 0.5, y, s * 0.18, s * 0.25, stroke=ink, width=1)
    if kind == "stone":
        return path(lib.rounded_poly_path([(x - s, y + s * 0.6), (x - s * 0.8, y - s * 0.4), (x - s * 0.1, y - s * 0.8),
                                           (x + s * 0.8, y - s * 0.5), (x + s, y + s * 0.6)], 3), **k) + \
            line([(x - s * 0.1, y - s * 0.8), (x, y + s * 0.6)], stroke=ink, width=1)
    if kind == "rope":
        return circle(x, y, s * 0.85, **k) + circle(x, y, s * 0.55, stroke=ink, width=1.2) + \
            circle(x, y, s * 0.25, stroke=ink, width=1.2)
    if kind == "plank":
        return rect(x - s, y - s * 0.75, s * 2, s * 0.6, 1.5, **k) + rect(x - s, y + s * 0.1, s * 2, s * 0.6, 1.5, **k) + \
            circle(x - s * 0.7, y - s * 0.45, s * 0.08, fill=ink) + circle(x + s * 0.7, y + s * 0.4, s * 0.08, fill=ink)
    if kind == "barrel":
        return path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (
            f(x - s * 0.6), f(y - s * 0.9), f(x - s * 0.95), f(y), f(x - s * 0.6), f(y + s * 0.9), f(x + s * 0.6),
            f(y + s * 0.9), f(x + s * 0.95), f(y), f(x + s * 0.6), f(y - s * 0.9)), **k) + \
            line([(x - s * 0.82, y - s * 0.4), (x + s * 0.82, y - s * 0.4)], stroke=ink, width=1.4) + \
            line([(x - s * 0.82, y + s * 0.4), (x + s * 0.82, y + s * 0.4)], stroke=ink, width=1.4)
    if kind == "clay":
        out = ""
        for bx, by in ((-1, -0.6), (0, -0.6), (-0.5, 0.05)):
            out += rect(x + bx * s, y + by * s, s, s * 0.58, 1, **k)
        return out + rect(x - s * 0.5 + s, y + s * 0.05, s * 0.5, s * 0.58, 1, **k)
    if kind == "ingot":
        return poly([(x - s, y + s * 0.5), (x - s * 0.6, y - s * 0.4), (x + s * 0.6, y - s * 0.4), (x + s, y + s * 0.5)],
                    **k) + line([(x - s * 0.6, y - s * 0.4), (x - s * 0.45, y + s * 0.5)], stroke=ink, width=1)
    if kind == "cloth":
        return rect(x - s * 0.8, y - s * 0.6, s * 1.6, s * 1.2, s * 0.4, **k) + \
            path("M%s %s Q%s %s %s %s" % (f(x - s * 0.4), f(y - s * 0.6), f(x), f(y), f(x - s * 0.4), f(y + s * 0.6)),
                 stroke=ink, width=1) + path("M%s %s Q%s %s %s %s" % (f(x + s * 0.2), f(y - s * 0.6), f(x + s * 0.6), f(y),
                                                                    f(x + s * 0.2), f(y + s * 0.6)), stroke=ink, width=1)
    raise KeyError(kind)


# --- bricks ---

def tile_shape(family):
    m = 2
    s = CELL - 2 * m
    if family == "gold":
        return lambda **kw: rect(m, m, s, s, 8, **kw)
    if family == "food":
        return lambda **kw: rect(m, m, s, s, 15, **kw)
    cut = 9
    p = [(m + cut, m), (m + s - cut, m), (m + s, m + cut), (m + s, m + s - cut), (m + s - cut, m + s),
         (m + cut, m + s), (m, m + s - cut), (m, m + cut)]
    return lambda **kw: path(lib.rounded_poly_path(p, 3), **kw)


RIMS = {"gold": ("#ffe38a", "#b87e14"), "food": ("#d8f7a8", "#4f8a2a"), "supplies": ("#e4e8f0", "#5b6478")}


def brick(family, colour_name, sym):
    colour = HUES[colour_name]

    def draw(svg, cel):
        shape = tile_shape(family)
        hi, lo = RIMS[family]
        svg.add(group(shape(fill=SHADOW), transform="translate(1 1.5)", opacity=0.45, filt=svg.blur(1)))
        rim = svg.linear([(0, hi), (1, lo)], 0.2, 0, 0.8, 1)
        svg.add(shape(fill=rim, stroke=OUTLINE, width=1.4))
        inner = svg.linear([(0, lighten(colour, 0.42)), (0.55, colour), (1, lighten(colour, -0.3))], 0.2, 0, 0.8, 1)
        svg.add(group(shape(fill=inner), transform="translate(18 18) scale(0.82) translate(-18 -18)"))
        svg.add(shine_ellipse(svg, 13, 9.5, 8, 4, 0.55))
        ink = lighten(colour, -0.62)
        svg.add(group(symbol(sym, 18.5, 19.5, 8.6, SHADOW, fill=SHADOW), opacity=0.3))
        svg.add(symbol(sym, 18, 18.5, 8.6, ink))
    return draw


TOOLS = ["hamer", "bomb", "lightning", "mixer", "destroy"]


def tool_symbol(tool, cx, cy, s):
    """The five tools, drawn in their own colours."""
    k = dict(stroke=OUTLINE, width=1.5)
    if tool == "hamer":
        return group([rect(cx - s * 0.12, cy - s * 0.35, s * 0.24, s * 1.25, s * 0.08, fill="#c98a4b", **k),
                      rect(cx - s * 0.75, cy - s * 0.85, s * 1.5, s * 0.6, s * 0.12, fill="#b8c4d6", **k),
                      rect(cx - s * 0.7, cy - s * 0.8, s * 1.4, s * 0.16, s * 0.06, fill=WHITE, opacity=0.6)],
                     transform="rotate(-30 %s %s)" % (f(cx), f(cy)))
    if tool == "bomb":
        return circle(cx - s * 0.1, cy + s * 0.15, s * 0.72, fill="#3a3f58", **k) + \
            rect(cx + s * 0.15, cy - s * 0.75, s * 0.35, s * 0.3, 2, fill="#8a90a8", **k) + \
            path("M%s %s Q%s %s %s %s" % (f(cx + s * 0.35), f(cy - s * 0.75), f(cx + s * 0.5), f(cy - s * 1.05),
                                         f(cx + s * 0.8), f(cy - s * 0.95)), stroke="#c98a4b", width=1.6) + \
            poly(lib.star_points(cx + s * 0.85, cy - s * 0.95, s * 0.32, s * 0.12, 5), fill="#ffd040") + \
            ellipse(cx - s * 0.35, cy - s * 0.15, s * 0.22, s * 0.14, fill=WHITE, opacity=0.6)
    if tool == "lightning":
        return poly([(cx + s * 0.2, cy - s), (cx - s * 0.55, cy + s * 0.15), (cx - s * 0.02, cy + s * 0.15),
                     (cx - s * 0.3, cy + s), (cx + s * 0.6, cy - s * 0.2), (cx + s * 0.05, cy - s * 0.2),
                     (cx + s * 0.3, cy - s)], fill="#ffe04a", **k)
    if tool == "mixer":
        out = ""
        for a, col in ((0, "#5fd0ff"), (180, "#ff7ac0")):
            out += group([path("M%s %s A%s %s 0 0 1 %s %s" % (f(cx - s * 0.65), f(cy), f(s * 0.65), f(s * 0.65),
                                                               f(cx + s * 0.55), f(cy - s * 0.35)),
                               stroke=OUTLINE, width=5),
                          path("M%s %s A%s %s 0 0 1 %s %s" % (f(cx - s * 0.65), f(cy), f(s * 0.65), f(s * 0.65),
                                                               f(cx + s * 0.55), f(cy - s * 0.35)),
                               stroke=col, width=2.8),
                          poly([(cx + s * 0.25, cy - s * 0.55), (cx + s * 0.95, cy - s * 0.45),
                                (cx + s * 0.6, cy + s * 0.1)], fill=col, **k)],
                         transform="rotate(%s %s %s)" % (a, f(cx), f(cy)))
        return out
    if tool == "destroy":
        return poly(lib.star_points(cx, cy, s, s * 0.5, 8), fill="#ff6a3a", **k) + \
            poly(lib.star_points(cx, cy, s * 0.55, s * 0.3, 8, rotation=-67.5), fill="#ffe07a") + \
            path("M%s %s L%s %s M%s %s L%s %s" % (f(cx - s * 0.25), f(cy - s * 0.25), f(cx + s * 0.25), f(cy + s * 0.25),
                                                 f(cx + s * 0.25), f(cy - s * 0.25), f(cx - s * 0.25), f(cy + s * 0.25)),
                 stroke=OUTLINE, width=2)
    raise KeyError(tool)


def bonus_brick(tool):
    def draw(svg, cel):
        shape = lambda **kw: circle(18, 18, 16, **kw)
        svg.add(group(shape(fill=SHADOW), transform="translate(1 1.5)", opacity=0.45, filt=svg.blur(1)))
        rim = svg.linear([(0, "#fff1b0"), (1, "#c07810")], 0.2, 0, 0.8, 1)
        svg.add(shape(fill=rim, stroke=OUTLINE, width=1.4))
        inner = svg.radial([(0, "#6a7fe0"), (1, "#1e2458")], 0.4, 0.35, 0.7)
        svg.add(circle(18, 18, 13, fill=inner))
        svg.add(tool_symbol(tool, 18, 18.5, 10))
        svg.add(shine_ellipse(svg, 13, 10, 6, 3, 0.45))
    return draw


def plus_brick(svg, cel):
    hue = cel * 45
    shape = lambda **kw: rect(2, 2, 32, 32, 10, **kw)
    svg.add(group(shape(fill=SHADOW), transform="translate(1 1.5)", opacity=0.45, filt=svg.blur(1)))
    stops = [(i / 4.0, lib.hsl(hue + i * 90, 0.85, 0.6)) for i in range(5)]
    svg.add(shape(fill=svg.linear(stops, 0, 0, 1, 1), stroke=OUTLINE, width=1.4))
    svg.add(rect(6, 6, 24, 24, 7, fill=WHITE, opacity=0.25))
    p = "M18 8 V28 M8 18 H28"
    svg.add(path(p, stroke=OUTLINE, width=8))
    svg.add(path(p, stroke=WHITE, width=5))
    svg.add(shine_ellipse(svg, 12, 9, 6, 3, 0.55))


# --- cells and the field's frame ---

def cell(lock):
    def draw(svg, cel):
        s = CELL
        grad = svg.linear([(0, lighten(FLOOR, 0.4)), (1, lighten(FLOOR, -0.12))], 0, 0, 1, 1)
        svg.add(rect(0, 0, s, s, 0, fill=grad))
        svg.add(rect(0.5, 0.5, s - 1, s - 1, 2, stroke=lighten(FLOOR, -0.25), width=1))
        if lock == 0:
            return
        col = "#f2a531" if lock == 1 else "#e5533a"
        tint = svg.linear([(0, lighten(col, 0.55)), (1, lighten(col, 0.2))], 0, 0, 1, 1)
        svg.add(rect(0, 0, s, s, 0, fill=tint, opacity=0.4 if lock == 1 else 0.5))
        # corner brackets stay visible around a brick
        for cx, cy, sx, sy in ((0, 0, 1, 1), (s, 0, -1, 1), (0, s, 1, -1), (s, s, -1, -1)):
            d = "M%s %s L%s %s L%s %s" % (f(cx + sx * 1.5), f(cy + sy * 11), f(cx + sx * 1.5), f(cy + sy * 1.5),
                                         f(cx + sx * 11), f(cy + sy * 1.5))
            svg.add(path(d, stroke=OUTLINE, width=4.2))
            svg.add(path(d, stroke=col, width=2.4))
            svg.add(circle(cx + sx * 4, cy + sy * 4, 1.6, fill=lighten(col, 0.6)))
        if lock == 2:
            for cx, cy, sx, sy in ((0, 0, 1, 1), (s, 0, -1, 1), (0, s, 1, -1), (s, s, -1, -1)):
                d = "M%s %s L%s %s L%s %s" % (f(cx + sx * 5), f(cy + sy * 13), f(cx + sx * 5), f(cy + sy * 5),
                                             f(cx + sx * 13), f(cy + sy * 5))
                svg.add(path(d, stroke=OUTLINE, width=3.4))
                svg.add(path(d, stroke="#ffd24a", width=1.8))
    return draw


def frame_strip(svg, x, y, w, h, horizontal, lit):
    """One straight piece of the field's frame, its cross-section lit from the top left."""
    light = lighten(FRAME, 0.45 if lit else 0.1)
    dark = lighten(FRAME_DARK, 0.0 if lit else -0.25)
    if horizontal:
        grad = svg.linear([(0, light), (0.5, FRAME), (1, dark)], 0, y, 0, y + h, units="userSpaceOnUse")
    else:
        grad = svg.linear([(0, light), (0.5, FRAME), (1, dark)], x, 0, x + w, 0, units="userSpaceOnUse")
    svg.add(rect(x, y, w, h, 0, fill=grad))


def frame_edges(svg, x, y, w, h, horizontal):
    if horizontal:
        svg.add(line([(x, y + 0.5), (x + w, y + 0.5)], stroke=OUTLINE, width=1))
        svg.add(line([(x, y + h - 0.5), (x + w, y + h - 0.5)], stroke=OUTLINE, width=1))
    else:
        svg.add(line([(x + 0.5, y), (x + 0.5, y + h)], stroke=OUTLINE, width=1))
        svg.add(line([(x + w - 0.5, y), (x + w - 0.5, y + h)], stroke=OUTLINE, width=1))


def cell_border(svg, cel):
    """A square frame of thickness m around a hole of the cell's size: the side strips come from it."""
    m, c = BORDER, CELL
    H = c + 2 * m
    frame_strip(svg, m, 0, c, m, True, True)          # top
    frame_strip(svg, m, H - m, c, m, True, False)     # bottom
    frame_strip(svg, 0, m, m, c, False, True)         # left
    frame_strip(svg, H - m, m, m, c, False, False)    # right
    frame_edges(svg, m, 0, c, m, True)
    frame_edges(svg, m, H - m, c, m, True)
    frame_edges(svg, 0, m, m, c, False)
    frame_edges(svg, H - m, m, m, c, False)


def cell_corner(svg, cel):
    """The frame's outer corners: the strips of the border image, run out to a rounded outer edge."""
    m, c = BORDER, CELL
    H = c + 2 * m
    R = m + 4
    clip = svg.clip(rect(0, 0, H, H, R, fill=WHITE))
    parts = []
    inner = svg
    for (x, y, w, h, horizontal, lit) in ((0, 0, H, m, True, True), (0, H - m, H, m, True, False),
                                          (0, m, m, c, False, True), (H - m, m, m, c, False, False)):
        before = len(svg.body)
        frame_strip(svg, x, y, w, h, horizontal, lit)
        parts.append(svg.body.pop())
    svg.add(group(parts, clip=clip))
    svg.add(rect(0.5, 0.5, H - 1, H - 1, R - 0.5, stroke=OUTLINE, width=1))
    svg.add(rect(m - 0.5, m - 0.5, c + 1, c + 1, 0, stroke=OUTLINE, width=1))


def cell_inner(svg, cel):
    """Inner corners, drawn in a hole's quarters where two playable neighbours meet around it."""
    m, c = BORDER, CELL
    R = m + 4
    for qx in (0, 1):
        for qy in (0, 1):
            ox = 0 if qx == 0 else c
            oy = 0 if qy == 0 else c
            dx = 1 if qx == 0 else -1
            dy = 1 if qy == 0 else -1
            # fill the corner square and round its inside
            d = "M%s %s L%s %s L%s %s A%s %s 0 0 %d %s %s Z" % (
                f(ox), f(oy), f(ox + dx * R), f(oy), f(ox + dx * R), f(oy + dy * m), f(R - m), f(R - m),
                0 if dx * dy > 0 else 1, f(ox + dx * m), f(oy + dy * R))
            d = "M%s %s L%s %s L%s %s A%s %s 0 0 %d %s %s L%s %s Z" % (
                f(ox), f(oy), f(ox + dx * R), f(oy), f(ox + dx * R), f(oy + dy * m), f(R - m), f(R - m),
                0 if dx * dy > 0 else 1, f(ox + dx * m), f(oy + dy * R), f(ox), f(oy + dy * R))
            svg.add(path(d, fill=FRAME))
            arc = "M%s %s A%s %s 0 0 %d %s %s" % (f(ox + dx * R), f(oy + dy * m), f(R - m), f(R - m),
                                                 0 if dx * dy > 0 else 1, f(ox + dx * m), f(oy + dy * R))
            svg.add(path(arc, stroke=OUTLINE, width=1))


def cell_line(svg, cel):
    """A light that sweeps diagonally over the cell once."""
    n = 12
    t = cel / float(n - 1)
    pos = -20 + t * 76
    g = svg.linear([(0, WHITE, 0), (0.5, WHITE, 0.75), (1, WHITE, 0)], 0, 0, 1, 0)
    svg.add(group(rect(pos - 8, -20, 16, 80, 0, fill=g), transform="rotate(30 18 18)",
                  clip=svg.clip(rect(0, 0, CELL, CELL, 0, fill=WHITE))))


def cell_explode(colour):
    """A lock breaking: a flash, a ring and the lock's pieces flying out."""
    def draw(svg, cel):
        n = 8
        t = (cel + 1) / float(n)
        w = svg.width
        c = w / 2
        ring = svg.radial([(0, WHITE, 0), (0.55, lighten(colour, 0.6), 0.0), (0.8, lighten(colour, 0.5), 1 - t),
                           (1, colour, 0)])
        svg.add(circle(c, c, 12 + t * 23, fill=ring))
        if cel < 4:
            flash = svg.radial([(0, WHITE, 0.95 - cel * 0.2), (1, lighten(colour, 0.6), 0)])
            svg.add(circle(c, c, 16 - cel * 2, fill=flash))
        for i in range(8):
            a = math.radians(i * 45 + 20)
            d = 6 + t * 26
            s = 4.5 * (1 - t * 0.6)
            px, py = c + math.cos(a) * d, c + math.sin(a) * d
            svg.add(group(path("M%s %s L%s %s L%s %s" % (f(px - s), f(py + s), f(px - s), f(py - s), f(px + s), f(py - s)),
                               stroke=OUTLINE, width=3.6) +
                          path("M%s %s L%s %s L%s %s" % (f(px - s), f(py + s), f(px - s), f(py - s), f(px + s), f(py - s)),
                               stroke=colour, width=2),
                          transform="rotate(%s %s %s)" % (f(i * 45 + t * 200), f(px), f(py)), opacity=1 - t * 0.75))
    return draw


def cell_arrow(svg, cel):
    n = 8
    w, h = svg.width, svg.height
    glow = 0.5 + 0.5 * math.cos(cel * 2 * math.pi / n)
    col = lighten("#ffd54a", glow * 0.5)
    p = [(3, h * 0.36), (w * 0.5, h * 0.36), (w * 0.5, h * 0.14), (w - 2, h / 2), (w * 0.5, h * 0.86), (w * 0.5, h * 0.64),
         (3, h * 0.64)]
    svg.add(group(poly(p, fill=SHADOW), transform="translate(1 1.2)", opacity=0.45))
    svg.add(path(lib.rounded_poly_path(p, 2), fill=col, stroke=OUTLINE, width=1.4))
    svg.add(rect(5, h * 0.4, w * 0.4, 2, 1, fill=WHITE, opacity=0.5 + 0.4 * glow))


# --- the play screen ---

def leaf(cx, cy, length, angle, colour):
    return group(path("M0 0 Q%s %s %s 0 Q%s %s 0 0 Z" % (f(length * 0.5), f(-length * 0.28), f(length), f(length * 0.5),
                                                         f(length * 0.28)),
                      fill=colour, stroke=lighten(colour, -0.45), width=1.2) +
                 line([(2, 0), (length * 0.9, 0)], stroke=lighten(colour, -0.35), width=1),
                 transform="translate(%s %s) rotate(%s)" % (f(cx), f(cy), f(angle)))


def field_background(svg, cel):
    w, h = svg.width, svg.height
    g = svg.radial([(0, "#3a9a7a"), (0.7, "#1f5f52"), (1, "#123a38")], 0.5, 0.45, 0.75)
    svg.add(rect(0, 0, w, h, 0, fill=g))
    # light shafts from the top left
    for i, x in enumerate((60, 200, 330, 480)):
        svg.add(poly([(x, 0), (x + 60, 0), (x + 320, h), (x + 200, h)], fill="#f6ffd8", opacity=0.05 + 0.015 * (i % 2)))
    # the well behind the field (the holes show it)
    svg.add(rect(104, 62, 592, 448, 14, fill="#0f2f30", opacity=0.55))
    # leaves along the sides
    for i in range(16):
        y = 20 + i * 38
        svg.add(leaf(-6, y, 70 + (i % 3) * 12, -15 + (i % 4) * 12, lighten("#3fa050", (i % 3) * 0.08)))
        svg.add(leaf(w + 6, y + 14, 70 + (i % 2) * 14, 180 + 15 - (i % 4) * 12, lighten("#3fa050", (i % 2) * 0.1)))
    # the bonus board's foot below the panel (which clips its front at 590), and the tools' sockets
    svg.add(rect(50, 560, 650, 40, 0, fill="#142a48"))
    svg.add(line([(50, 560), (50, 600)], stroke=OUTLINE, width=6))
    svg.add(line([(50, 560), (50, 600)], stroke=FRAME, width=3.5))
    svg.add(line([(700, 560), (700, 600)], stroke=OUTLINE, width=6))
    svg.add(line([(700, 560), (700, 600)], stroke=FRAME, width=3.5))
    for x in (212, 296, 375, 454, 542):
        svg.add(circle(x + 22, 555, 24, fill="#0c1c24", stroke="#051015", width=1))


def bottom_liana(svg, cel):
    """A vine over the left end of the bonus board. Drawn at (41, 479) by the board's front, which
    is clipped to the panel from (50, 510): the vine stays right of x 9 and below y 31."""
    w, h = svg.width, svg.height
    vine = "M10 %s C%s %s %s %s %s %s" % (f(h - 12), f(w * 0.3), f(h - 40), f(w * 0.55), f(40), f(w - 2), f(38))
    svg.add(path(vine, stroke=OUTLINE, width=7))
    svg.add(path(vine, stroke="#5aa83c", width=4.5))
    for i, t in enumerate((0.15, 0.32, 0.48, 0.64, 0.8, 0.94)):
        x = 10 + (w - 12) * t
        y = (h - 12) - (h - 50) * (t ** 0.8)
        svg.add(leaf(x, y, 20 + (i % 2) * 6, -50 + (i % 3) * 45, "#6cc04a"))
    svg.add(circle(w * 0.4, h * 0.62, 5, fill="#ff7aa8", stroke=OUTLINE, width=1.2))
    svg.add(circle(w * 0.72, h * 0.42, 4, fill="#ffe066", stroke=OUTLINE, width=1.2))


def field_button_part(part, sign):
    def draw(svg, cel):
        w = svg.width
        c = w / 2
        r = c - 9
        if part == "border":
            # a ring of leaves and studs; it turns about its centre
            svg.add(circle(c, c, c - 3, stroke=OUTLINE, width=6))
            svg.add(circle(c, c, c - 3, stroke=FRAME, width=4))
            for i in range(8):
                a = math.radians(i * 45)
                svg.add(circle(c + math.cos(a) * (c - 3), c + math.sin(a) * (c - 3), 3.2, fill="#ffe07a",
                               stroke=OUTLINE, width=1.1))
            return
        pressed = part == "down"
        if part == "mask":
            svg.add(circle(c, c, r, fill=WHITE))
            return
        if part in ("button", "down"):
            base = "#3a80d8" if sign == "menu" else "#35b35f"
            if pressed:
                base = lighten(base, -0.2)
            grad = svg.radial([(0, lighten(base, 0.45)), (1, lighten(base, -0.35))], 0.35, 0.3, 0.75)
            svg.add(circle(c, c, r, fill=grad, stroke=OUTLINE, width=1.8))
            if not pressed:
                svg.add(shine_ellipse(svg, c - 6, c - 10, r * 0.5, r * 0.25, 0.6))
            return
        glow = part == "glow"
        col = "#fff6c0" if glow else WHITE
        if glow:
            g = svg.radial([(0, "#fff3a0", 0.9), (1, "#fff3a0", 0)])
            svg.add(circle(c, c, r, fill=g))
            return
        if sign == "menu":
            for dy in (-6, 0, 6):
                svg.add(rect(c - 9, c + dy - 1.6, 18, 3.2, 1.6, fill=col, stroke=OUTLINE, width=1))
        else:
            svg.add(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(c - 12), f(c), f(c), f(c - 10), f(c + 12), f(c),
                                                               f(c), f(c + 10), f(c - 12), f(c)),
                         fill=col, stroke=OUTLINE, width=1.4))
            svg.add(circle(c, c, 4, fill="#2a4f80", stroke=OUTLINE, width=1))
            svg.add(circle(c - 1.2, c - 1.2, 1.3, fill=WHITE))
    return draw


# --- panels ---

def resource_icon(kind):
    def draw(svg, cel):
        if kind == "gold":
            svg.add(lib.glossy(svg, lambda **kw: circle(15, 16, 13, **kw), "#f7c531", width=1.6))
            svg.add(circle(15, 16, 8.5, stroke="#b07a12", width=1.5))
            svg.add(text_k(svg))
            svg.add(shine_ellipse(svg, 11, 10, 5, 2.5, 0.7))
        elif kind == "food":
            svg.add(lib.glossy(svg, lambda **kw: path("M16 9 C6 2 1 20 15 29 C29 20 26 2 16 9 Z", **kw), "#e84a3c",
                               width=1.6))
            svg.add(path("M16 9 Q16 4 19 2", stroke=OUTLINE, width=2))
            svg.add(ellipse(22, 4.5, 4, 2, fill="#5cc04a", stroke=OUTLINE, width=1))
            svg.add(shine_ellipse(svg, 10, 13, 3.5, 2, 0.7))
        else:
            svg.add(lib.glossy(svg, lambda **kw: rect(3, 11, 22, 14, 3, **kw), "#b87a44", width=1.6))
            svg.add(lib.glossy(svg, lambda **kw: ellipse(25, 18, 5, 7, **kw), "#f0c890", width=1.6, shadow=False))
            svg.add(ellipse(25, 18, 2, 3, stroke="#9a6a34", width=1))
            svg.add(line([(6, 15), (20, 15)], stroke="#8a5428", width=1))
            svg.add(line([(8, 20), (22, 20)], stroke="#8a5428", width=1))
    return draw


def text_k(svg):
    return lib.text(15, 20.5, "K", 11, "#a06a10", family="Comfortaa")


def top_back(svg, cel):
    w, h = svg.width, svg.height
    svg.add(lib.panel_frame(svg, 3, 1, w - 7, h - 6, (h - 6) / 2, "#24507e", FRAME, FRAME_DARK, width=2.5))
    for x in (110, 212, 312, 418):
        svg.add(line([(x, 12), (x, h - 14)], stroke=lighten("#24507e", 0.3), width=1.5, opacity=0.7))


def timer_back(svg, cel):
    w, h = svg.width, svg.height
    svg.add(lib.panel_frame(svg, 10, 4, w - 20, h - 10, 24, "#24507e", FRAME, FRAME_DARK, width=2.5))
    # the tube's dark inside, behind the fill
    svg.add(rect(31, 62, 34, 344, 17, fill="#0b1a2c", stroke=OUTLINE, width=1.5))
    # a goal flag at the top
    svg.add(line([(48, 14), (48, 52)], stroke=OUTLINE, width=3))
    svg.add(poly([(49, 15), (70, 22), (49, 30)], fill="#e84a3c", stroke=OUTLINE, width=1.4))
    svg.add(circle(48, 13, 3, fill="#ffe07a", stroke=OUTLINE, width=1))


def timer_progress(svg, cel):
    w, h = svg.width, svg.height
    g = svg.linear([(0, "#7af0ff"), (0.5, "#3fa0ff"), (1, "#4a50d8")], 0, 0, 0, 1)
    svg.add(rect(0, 0, w, h, w / 2, fill=g))
    g2 = svg.linear([(0, WHITE, 0.5), (0.5, WHITE, 0), (1, WHITE, 0.2)], 0, 0, 1, 0)
    svg.add(rect(0, 0, w, h, w / 2, fill=g2))
    for y in range(20, h, 26):
        svg.add(circle(w * 0.35 + (y % 3), y, 2 + (y % 2), fill=WHITE, opacity=0.35))


def timer_front(svg, cel):
    w, h = svg.width, svg.height
    # glass over the tube, with ticks every tenth
    g = svg.linear([(0, WHITE, 0.45), (0.35, WHITE, 0.08), (1, WHITE, 0.0)], 0, 0, 1, 0)
    svg.add(rect(31, 62, 34, 344, 17, fill=g, stroke=OUTLINE, width=2))
    for i in range(1, 10):
        y = 64 + 340 * i / 10.0
        svg.add(line([(31, y), (39, y)], stroke=WHITE, width=1.4, opacity=0.7))
    svg.add(rect(24, 404, 48, 16, 8, fill=FRAME, stroke=OUTLINE, width=1.5))
    svg.add(rect(24, 52, 48, 14, 7, fill=FRAME, stroke=OUTLINE, width=1.5))


def tool_cursor(tool):
    def draw(svg, cel):
        c = svg.width / 2
        g = svg.radial([(0, "#fff6c0", 0.55), (1, "#fff6c0", 0)])
        svg.add(circle(c, c, c, fill=g))
        svg.add(group(tool_symbol(tool, c, c, 15), filt=None))
        svg.add(circle(c, c, 2, fill=WHITE, stroke=OUTLINE, width=1))
    return draw


# --- bonus panel ---

def bonus_button(svg, cel):
    w = svg.width
    c = w / 2
    g = svg.radial([(0, "#8fa6ff"), (0.6, "#4050c8"), (1, "#20206a")], 0.4, 0.35, 0.7)
    svg.add(circle(c, c, c - 1, fill=g, stroke=OUTLINE, width=1.5))
    svg.add(shine_ellipse(svg, c - 5, c - 10, c * 0.5, c * 0.22, 0.5))


def tool_body(tool):
    def draw(svg, cel):
        c = svg.width / 2
        svg.add(tool_symbol(tool, c, c, 13))
    return draw


def tool_glow(tool):
    colours = {"hamer": "#ffd890", "bomb": "#ff9a60", "lightning": "#fff36a", "mixer": "#c8a0ff", "destroy": "#ff7050"}

    def draw(svg, cel):
        c = svg.width / 2
        g = svg.radial([(0, colours[tool], 1), (0.55, colours[tool], 0.5), (1, colours[tool], 0)])
        svg.add(circle(c, c, c, fill=g))
    return draw


def bonus_front(svg, cel):
    """The bezel over the tool buttons. It is a child of the bonus panel, which clips it to the
    panel's rectangle (50, 510, 650, 80): everything is drawn inside that."""
    w, h = svg.width, svg.height
    y0 = 600 - h
    left, right, top, bottom = 50, 700, 510 - y0, 590 - y0
    holes = "".join(circle(x + 22, 555 - y0, 23.5, fill="black") for x in (212, 296, 375, 454, 542))
    mid = svg.uid("m")
    svg.defs.append('<mask id="%s"><rect x="0" y="0" width="%d" height="%d" fill="white"/>%s</mask>' % (mid, w, h, holes))
    outline = "M%s %s L%s %s Q%s %s %s %s L%s %s Q%s %s %s %s L%s %s" % (
        f(left), f(bottom + 2), f(left), f(top + 30), f(left + 4), f(top + 4), f(left + 40), f(top + 3), f(right - 40),
        f(top + 3), f(right - 4), f(top + 4), f(right), f(top + 30), f(right), f(bottom + 2))
    board = path(outline + " Z", fill=svg.linear([(0, "#2e6096"), (1, "#142a48")]))
    rim = path(outline, stroke=OUTLINE, width=6) + path(outline, stroke=FRAME, width=3.5)
    svg.add('<g mask="url(#%s)">%s%s</g>' % (mid, board, rim))
    svg.add(rect(left + 40, top + 6, right - left - 80, 3, 1.5, fill=WHITE, opacity=0.3))
    for x in (212, 296, 375, 454, 542):
        svg.add(circle(x + 22, 555 - y0, 24, stroke=OUTLINE, width=3.5))
        svg.add(circle(x + 22, 555 - y0, 24, stroke=FRAME, width=2))
        g = svg.linear([(0, WHITE, 0.55), (0.5, WHITE, 0), (1, WHITE, 0)], 0, 0, 1, 1)
        svg.add(circle(x + 22, 555 - y0, 22, fill=g))
    for x in (80, 150, 640, 670):
        svg.add(circle(x, top + 30, 4, fill=lighten(FRAME, 0.4), stroke=OUTLINE, width=1.2))


def bonus_light(level):
    colours = {1: "#7af06a", 2: "#ffd84a", 3: "#ff6a4a"}

    def draw(svg, cel):
        c = svg.width / 2
        col = colours[level]
        g = svg.radial([(0, WHITE), (0.4, lighten(col, 0.3)), (1, lighten(col, -0.2))], 0.4, 0.35, 0.6)
        svg.add(circle(c, c, c - 1, fill=g, stroke=OUTLINE, width=1.2))
    return draw


def bonus_line(svg, cel):
    w, h = svg.width, svg.height
    g = svg.linear([(0, WHITE, 0), (0.2, "#bff4ff", 1), (0.8, "#bff4ff", 1), (1, WHITE, 0)], 0, 0, 1, 0)
    svg.add(rect(0, h / 2 - 1.5, w, 3, 1.5, fill=g))


def bonus_line_glow(svg, cel):
    w, h = svg.width, svg.height
    g = svg.radial([(0, "#a0e8ff", 0.9), (1, "#a0e8ff", 0)])
    svg.add(ellipse(w / 2, h / 2, w / 2, h / 2, fill=g))


def register():
    F = "Field"
    image(F, "FIELD_BACKGROUND", "field/background", 800, 600, field_background)
    image(F, "FIELD_BOTTOM_LIANA", "field/bottom_liana", 170, 121, bottom_liana)
    for sign, size in (("menu", 64), ("eye", 56)):
        up = sign.upper()
        for part, suffix in (("border", "BORDER"), ("button", "BUTTON"), ("down", "BUTTON_DOWN"),
                             ("mask", "BUTTON_MASK"), ("sign", "SIGN"), ("glow", "SIGN_GLOW")):
            image(F, "FIELD_BUTTON_%s_%s" % (up, suffix), "field/button_%s_%s" % (sign, suffix.lower()), size, size,
                  field_button_part(part, sign))
    image(F, "FIELD_CELL_SIMPLE", "field/cell_simple", CELL, CELL, cell(0))
    image(F, "FIELD_CELL_LOCKED", "field/cell_locked", CELL, CELL, cell(1))
    image(F, "FIELD_CELL_LOCKED2", "field/cell_locked2", CELL, CELL, cell(2))
    image(F, "FIELD_CELL_BORDER", "field/cell_border", CELL + 2 * BORDER, CELL + 2 * BORDER, cell_border)
    image(F, "FIELD_CELL_BORDER_CORNER", "field/cell_border_corner", CELL + 2 * BORDER, CELL + 2 * BORDER, cell_corner)
    image(F, "FIELD_CELL_BORDER_CORNER_INNER", "field/cell_border_corner_inner", CELL, CELL, cell_inner)
    image(F, "FIELD_CELL_ANIM_LINE", "field/cell_anim_line", CELL, CELL, cell_line, cels=12, cols=12, anim="once",
          framedelay=2)
    image(F, "FIELD_CELL1_EXPLODE", "field/cell1_explode", 72, 72, cell_explode("#f2a531"), cels=8, cols=8,
          anim="once", framedelay=3)
    image(F, "FIELD_CELL2_EXPLODE", "field/cell2_explode", 72, 72, cell_explode("#e5533a"), cels=8, cols=8,
          anim="once", framedelay=3)
    image(F, "FIELD_CELL_ARROW", "field/cell_arrow", 24, 24, cell_arrow, cels=8, cols=8, anim="loop", framedelay=4)
    image(F, "PANEL_TOP_BACK", "field/panel_top_back", 620, 50, top_back)
    image(F, "PANEL_TOP_GOLD", "field/panel_top_gold", 32, 32, resource_icon("gold"))
    image(F, "PANEL_TOP_FOOD", "field/panel_top_food", 32, 32, resource_icon("food"))
    image(F, "PANEL_TOP_SUPPLIES", "field/panel_top_supplies", 32, 32, resource_icon("supplies"))
    image(F, "PANEL_TIMER_BACK", "field/panel_timer_back", 96, 430, timer_back)
    image(F, "PANEL_TIMER_FRONT", "field/panel_timer_front", 96, 430, timer_front)
    image(F, "PANEL_TIMER_PROGRESS", "field/panel_timer_progress", 30, 340, timer_progress)
    for tool in ("hamer", "bomb", "destroy"):
        image(F, "CURSOR_" + tool.upper(), "field/cursor_" + tool, 48, 48, tool_cursor(tool))

    B = "Blocks"
    for i, (colour, sym) in enumerate(GOLD_KINDS):
        image(B, "BRICK_GOLD%d" % (i + 1), "blocks/gold%d" % (i + 1), CELL, CELL, brick("gold", colour, sym))
    for i, (colour, sym) in enumerate(FOOD_KINDS):
        image(B, "BRICK_FOOD%d" % (i + 1), "blocks/food%d" % (i + 1), CELL, CELL, brick("food", colour, sym))
    for i, (colour, sym) in enumerate(SUPPLY_KINDS):
        image(B, "BRICK_SUPPLIES%d" % (i + 1), "blocks/supplies%d" % (i + 1), CELL, CELL,
              brick("supplies", colour, sym))
    for tool in TOOLS:
        image(B, "BRICK_BONUS_" + tool.upper(), "blocks/bonus_" + tool, CELL, CELL, bonus_brick(tool))
    image(B, "BRICK_BONUS_PLUS", "blocks/bonus_plus", CELL, CELL, plus_brick, cels=8, cols=8, anim="loop",
          framedelay=6)

    P = "BonusPanel"
    image(P, "BONUS_BUTTON", "bonus/button", 44, 44, bonus_button)
    for tool in TOOLS:
        image(P, "PANEL_BONUS_" + tool.upper(), "bonus/" + tool, 36, 36, tool_body(tool))
        image(P, "PANEL_BONUS_%s_GLOW" % tool.upper(), "bonus/%s_glow" % tool, 52, 52, tool_glow(tool))
    image(P, "PANEL_BONUS_FRONT", "bonus/front", 800, 92, bonus_front)
    for level in (1, 2, 3):
        image(P, "BONUS_LIGHT%d" % level, "bonus/light%d" % level, 14, 14, bonus_light(level))
    image(P, "BONUS_LINE", "bonus/line", 44, 6, bonus_line)
    image(P, "BONUS_LINE_GLOW", "bonus/line_glow", 52, 14, bonus_line_glow)
