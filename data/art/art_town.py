"""The town: sky, clouds, ground, sea, the thirty buildings (stage by stage richer), their previews and
falling pictures, the fifteen people, and the upgrade screen's panels."""
import math

import lib
from lib import (OUTLINE, SHADOW, WHITE, circle, ellipse, f, group, lighten, line, path, poly, rect, shine_ellipse,
                 text)
from registry import image

GRASS = "#7cc653"
GRASS_DARK = "#4f9a3c"
ROCK = "#a9a2b8"
WATER = "#3f9be0"
THATCH = "#e3b65a"
TIMBER = "#8a5a34"
PLASTER = "#f6ead0"
STONE = "#d8d2c6"
BRICKRED = "#c8664a"
GOLD = "#f7cd3c"

# The river's course, top to bottom, in screen pixels: the ground, the bridge and the watermill follow it.
RIVER = [(664, 150), (648, 230), (616, 318), (584, 398), (552, 462), (540, 520)]

# id, name, x, y, width, height (x, y: the picture's top-left corner in the town)
BUILDINGS = [
    (0, "village_houses", 290, 318, 96, 74), (1, "garden", 470, 398, 84, 46), (2, "well", 402, 430, 46, 56),
    (3, "bakehouse", 196, 372, 86, 78), (4, "sawmill", 608, 346, 84, 64),
    (5, "architect", 214, 282, 80, 82), (6, "elf_tree", 100, 290, 92, 126), (7, "watermill", 572, 420, 100, 84),
    (8, "bridge", 494, 446, 104, 46), (9, "dwarf", 12, 250, 94, 80),
    (10, "hobbits", 4, 336, 100, 60), (11, "stones", 186, 144, 74, 46), (12, "academy", 26, 146, 106, 102),
    (13, "red_roof", 398, 208, 92, 84), (14, "altar", 102, 90, 66, 58),
    (15, "deck", 250, 108, 92, 70), (16, "airship_tower", 520, 124, 66, 128), (17, "magic_school", 270, 192, 108, 108),
    (18, "market", 454, 290, 108, 74), (19, "fountain", 352, 344, 130, 68),
    (20, "berth", 636, 494, 124, 74), (21, "tanner", 672, 334, 92, 72), (22, "shoemaker", 692, 258, 92, 76),
    (23, "hospital", 566, 232, 112, 92), (24, "observatory", 436, 34, 104, 106),
    (25, "airship", 606, 28, 132, 84), (26, "three_roof", 148, 194, 104, 94), (27, "beer_bar", 286, 408, 100, 84),
    (28, "guard_tower", 702, 84, 82, 136), (29, "mayor_house", 336, 92, 132, 110),
]

# id, name, home building, x, y (top-left of the cel; the airship's rider: centre from the ship's corner)
PEOPLE = [
    (0, "garden", 498, 404), (1, "observator", 302, 138), (2, "dwarf", 74, 296), (3, "hobbit", 62, 362),
    (4, "girl", 354, 372), (5, "baker", 176, 414), (6, "sharman", 452, 370), (7, "idol", 121, 62),
    (8, "watcher", 730, 478), (9, "stranger", 66, 50), (10, "drovosek", 584, 372), (11, "architect", 198, 330),
    (12, "elf", 186, 378), (13, "drinker", 388, 452), (14, "guard", 676, 184),
]
MAN_W, MAN_H = 30, 48


# --- scene ---

def sky(svg, cel):
    w, h = svg.width, svg.height
    g = svg.linear([(0, "#3f86d8"), (0.35, "#79b8ee"), (0.6, "#bfe2f8"), (1, "#fdf0d0")])
    svg.add(rect(0, 0, w, h, 0, fill=g))
    sun = svg.radial([(0, "#fffbe0", 1), (0.2, "#fff2b0", 0.9), (0.45, "#ffe9a0", 0.25), (1, "#ffe9a0", 0)])
    svg.add(circle(120, 70, 150, fill=sun))


def cloud(cx, cy, s):
    out = ""
    parts = [(-1.0, 0.2, 0.55), (-0.45, -0.2, 0.7), (0.25, -0.3, 0.8), (0.9, 0.05, 0.6), (0.0, 0.3, 0.6)]
    for dx, dy, r in parts:
        out += circle(cx + dx * s, cy + dy * s, r * s, fill=WHITE)
    return out


def clouds(svg, cel):
    w, h = svg.width, svg.height
    spots = [(90, 60, 30), (260, 100, 22), (420, 50, 34), (600, 110, 24), (730, 60, 28), (520, 150, 16)]
    for cx, cy, s in spots:
        svg.add(group(cloud(cx + 4, cy + 6, s), opacity=0.18, filt=svg.blur(3)))
        g = svg.linear([(0, WHITE), (1, "#dbe9f6")])
        body = cloud(cx, cy, s).replace('fill="%s"' % WHITE, 'fill="%s"' % g)
        svg.add(group(body, opacity=0.95))
        svg.add(group(cloud(cx - s * 0.2, cy - s * 0.18, s * 0.7), opacity=0.5))


def river_path(width_top, width_bottom):
    left, right = [], []
    n = len(RIVER)
    for i, (x, y) in enumerate(RIVER):
        wv = width_top + (width_bottom - width_top) * i / (n - 1)
        left.append((x - wv / 2, y))
        right.append((x + wv / 2, y))
    pts_ = left + list(reversed(right))
    return smooth_closed(pts_)


def smooth_open(points):
    d = "M%s %s " % (f(points[0][0]), f(points[0][1]))
    for i in range(1, len(points) - 1):
        mx = (points[i][0] + points[i + 1][0]) / 2
        my = (points[i][1] + points[i + 1][1]) / 2
        d += "Q%s %s %s %s " % (f(points[i][0]), f(points[i][1]), f(mx), f(my))
    d += "L%s %s" % (f(points[-1][0]), f(points[-1][1]))
    return d


def smooth_closed(points):
    return smooth_open(points) + " Z"


def ground(svg, cel):
    w, h = svg.width, svg.height
    # mountains on the horizon
    far = svg.linear([(0, "#b9c8e8"), (1, "#8ea6cc")])
    svg.add(path("M0 190 L60 150 L120 170 L210 120 L300 160 L380 110 L470 70 L520 60 L580 110 L650 120 L720 80 "
                 "L800 110 L800 230 L0 230 Z", fill=far, stroke=lighten("#8ea6cc", -0.3), width=1.5))
    for (px, py) in ((470, 70), (520, 60), (720, 80), (210, 120)):
        svg.add(poly([(px - 18, py + 16), (px, py), (px + 16, py + 14), (px + 4, py + 10)], fill=WHITE, opacity=0.85))
    # the rolling land, back to front
    hills = [("M0 150 Q60 80 150 100 Q220 115 260 150 Q330 120 400 150 L400 260 L0 260 Z", "#8fd065"),
             ("M360 160 Q440 120 520 140 Q600 100 680 120 Q740 80 800 100 L800 300 L360 300 Z", "#86c95c"),
             ("M0 200 Q150 170 300 200 Q450 180 600 215 Q700 195 800 205 L800 520 L0 520 Z", GRASS)]
    for d, col in hills:
        g = svg.linear([(0, lighten(col, 0.25)), (1, lighten(col, -0.12))])
        svg.add(path(d, fill=g, stroke=lighten(col, -0.35), width=1.5))
    # rocky cliff at the left for the mine, and meadow texture
    rock = svg.linear([(0, lighten(ROCK, 0.3)), (1, lighten(ROCK, -0.25))], 0, 0, 1, 1)
    svg.add(path("M0 240 Q40 220 90 250 Q110 290 100 330 L0 340 Z", fill=rock, stroke=lighten(ROCK, -0.4), width=1.5))
    svg.add(path("M20 252 l10 14 l-4 12 M60 246 l6 18 M84 290 l-12 10", stroke=lighten(ROCK, -0.35), width=1.4))
    for i in range(90):
        x = (i * 97) % 800
        y = 230 + (i * 53) % 270
        svg.add(path("M%s %s q2 -5 4 0" % (f(x), f(y)), stroke=GRASS_DARK, width=1.2, opacity=0.5))
    for i in range(24):
        x = (i * 131 + 40) % 780
        y = 250 + (i * 71) % 230
        svg.add(circle(x, y, 2, fill=["#ffe066", "#ff8ab0", WHITE][i % 3], opacity=0.9))
    # paths of the town, from the square to the houses
    road = "M330 500 Q340 440 400 410 Q460 380 520 300 M400 410 Q300 380 200 330 M400 410 Q450 450 520 470"
    svg.add(path(road, stroke="#c9a46a", width=16, opacity=0.9))
    svg.add(path(road, stroke="#e6c88c", width=11))
    # soft light and shade on the meadow, a pond, flower beds, fences and stones
    for cx, cy, rx, ry, col, op in ((200, 300, 180, 60, WHITE, 0.10), (560, 250, 160, 40, WHITE, 0.08),
                                    (420, 460, 260, 40, GRASS_DARK, 0.12), (120, 420, 140, 50, GRASS_DARK, 0.10),
                                    (700, 380, 120, 60, WHITE, 0.07)):
        svg.add(group(ellipse(cx, cy, rx, ry, fill=col), opacity=op, filt=svg.blur(18)))
    pond = svg.linear([(0, "#8fd0f8"), (1, "#3f8fd8")])
    svg.add(ellipse(262, 440, 34, 11, fill=pond, stroke=lighten(WATER, -0.35), width=1.5))
    svg.add(path("M244 438 q8 -3 16 0 M266 442 q8 -3 16 0", stroke=WHITE, width=1.4, opacity=0.7))
    for fx, fy, col in ((160, 250, "#ff8ab0"), (520, 420, "#ffe066"), (700, 300, "#ff8ab0"), (330, 470, WHITE),
                        (610, 470, "#ffe066"), (60, 410, WHITE)):
        for k in range(5):
            svg.add(circle(fx + (k * 7) % 17 - 8, fy + (k * 5) % 9 - 4, 2.4, fill=col, stroke=OUTLINE, width=0.6))
    for x0, y0, n in ((430, 232, 4), (700, 430, 3), (130, 470, 3)):
        for k in range(n):
            x = x0 + k * 14
            svg.add(line([(x, y0), (x, y0 - 10)], stroke=TIMBER, width=2.2))
        svg.add(line([(x0, y0 - 7), (x0 + (n - 1) * 14, y0 - 7)], stroke=TIMBER, width=1.8))
    for sx, sy, r in ((380, 232, 5), (770, 470, 6), (250, 330, 4), (90, 360, 5)):
        svg.add(ellipse(sx, sy, r * 1.4, r, fill=lighten(ROCK, 0.2), stroke=OUTLINE, width=1.1))
    # trees and bushes where no building stands
    for tx, ty, th in ((772, 236, 34), (246, 476, 24), (128, 452, 28), (708, 444, 26), (474, 196, 26),
                       (22, 446, 30), (612, 200, 22), (350, 300, 20), (180, 120, 22), (760, 330, 24)):
        svg.add(group(ellipse(tx + 2, ty, th * 0.45, th * 0.12, fill=SHADOW), opacity=0.25))
        svg.add(rect(tx - 2.5, ty - th * 0.4, 5, th * 0.4, 2, fill=TIMBER, stroke=OUTLINE, width=1.2))
        crown = svg.radial([(0, "#a8e878"), (1, "#3f8f3c")], 0.35, 0.3, 0.75)
        svg.add(circle(tx, ty - th * 0.62, th * 0.36, fill=crown, stroke=OUTLINE, width=1.3))
    # the shore and the sea's base colour (the waves are drawn over it)
    svg.add(path("M0 470 Q200 455 400 480 Q600 500 800 470 L800 600 L0 600 Z", fill="#f3dca0",
                 stroke=lighten("#f3dca0", -0.3), width=1.5))
    sea = svg.linear([(0, "#5ab8ee"), (1, "#2a6fc0")])
    svg.add(path("M0 496 Q200 484 400 504 Q600 522 800 494 L800 600 L0 600 Z", fill=sea))
    # the river from the mountains to the sea
    svg.add(path(river_path(10, 42), fill=lighten(WATER, 0.1), stroke=lighten(WATER, -0.35), width=2))
    svg.add(path(smooth_open(RIVER), stroke=WHITE, width=2, opacity=0.35))


def waves(svg, cel):
    w, h = svg.width, svg.height
    g = svg.linear([(0, WHITE, 0), (0.3, "#bfe8ff", 0.5), (1, "#1f5fb0", 0.6)])
    svg.add(rect(0, 0, w, h, 0, fill=g))
    for row in range(5):
        y = 18 + row * 20
        for i in range(9):
            x = i * 92 + (row % 2) * 46
            svg.add(path("M%s %s q12 -6 24 0 q12 6 24 0" % (f(x), f(y)), stroke=WHITE, width=2.2, opacity=0.8))


# --- building parts ---

def ground_shadow(svg, x, y, w):
    svg.add(group(ellipse(x + w / 2, y, w * 0.55, 6, fill=SHADOW), opacity=0.3, filt=svg.blur(2)))


def wall(svg, x, y, w, h, colour, timber=False, stone_base=False):
    g = svg.linear([(0, lighten(colour, 0.25)), (1, lighten(colour, -0.15))], 0, 0, 1, 0)
    svg.add(rect(x, y, w, h, 1.5, fill=g, stroke=OUTLINE, width=1.6))
    svg.add(rect(x + w * 0.72, y + 1, w * 0.28 - 1, h - 2, 0, fill=SHADOW, opacity=0.12))
    if timber:
        svg.add(line([(x, y + h * 0.45), (x + w, y + h * 0.45)], stroke=TIMBER, width=2))
        for i in range(1, 3):
            xx = x + w * i / 3.0
            svg.add(line([(xx, y), (xx, y + h)], stroke=TIMBER, width=2))
    if stone_base:
        svg.add(rect(x - 1, y + h - 8, w + 2, 8, 1, fill=STONE, stroke=OUTLINE, width=1.2))
        for i in range(int(w // 10)):
            svg.add(line([(x + 5 + i * 10, y + h - 8), (x + 5 + i * 10, y + h)], stroke=lighten(STONE, -0.3), width=1))


def roof(svg, x, y, w, h, colour, kind="gable", overhang=5):
    g = svg.linear([(0, lighten(colour, 0.35)), (1, lighten(colour, -0.2))], 0, 0, 1, 1)
    if kind == "gable":
        p = [(x - overhang, y + h), (x + w / 2, y), (x + w + overhang, y + h)]
        svg.add(poly(p, fill=g, stroke=OUTLINE, width=1.6))
        svg.add(line([(x + w / 2, y + 2), (x - overhang + 4, y + h - 1)], stroke=WHITE, width=1.5, opacity=0.5))
    elif kind == "hip":
        p = [(x - overhang, y + h), (x + w * 0.25, y), (x + w * 0.75, y), (x + w + overhang, y + h)]
        svg.add(poly(p, fill=g, stroke=OUTLINE, width=1.6))
        svg.add(line([(x + w * 0.25, y + 1.5), (x + w * 0.75, y + 1.5)], stroke=WHITE, width=1.5, opacity=0.5))
    elif kind == "cone":
        p = [(x - overhang, y + h), (x + w / 2, y), (x + w + overhang, y + h)]
        svg.add(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(p[0][0]), f(p[0][1]), f(x + w * 0.3), f(y + h * 0.4),
                                                           f(p[1][0]), f(p[1][1]), f(x + w * 0.7), f(y + h * 0.4),
                                                           f(p[2][0]), f(p[2][1])), fill=g, stroke=OUTLINE, width=1.6))
    elif kind == "dome":
        svg.add(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(x), f(y + h), f(w / 2), f(h), f(x + w), f(y + h)), fill=g,
                     stroke=OUTLINE, width=1.6))
        svg.add(shine_ellipse(svg, x + w * 0.35, y + h * 0.35, w * 0.15, h * 0.2, 0.5))
    elif kind == "thatch":
        p = [(x - overhang, y + h), (x + w * 0.15, y + h * 0.25), (x + w / 2, y), (x + w * 0.85, y + h * 0.25),
             (x + w + overhang, y + h)]
        svg.add(path(lib.rounded_poly_path(p, 6), fill=g, stroke=OUTLINE, width=1.6))
        for i in range(1, 5):
            xx = x + w * i / 5.0
            svg.add(line([(xx, y + h * 0.3), (xx - 3, y + h - 2)], stroke=lighten(colour, -0.35), width=1))


def window_(svg, x, y, w, h, lit=False, arched=False, frame=WHITE):
    glass = svg.linear([(0, "#bfe6ff" if not lit else "#fff2a0"), (1, "#5c9ad8" if not lit else "#f0b040")])
    if arched:
        d = "M%s %s L%s %s A%s %s 0 0 1 %s %s L%s %s Z" % (f(x), f(y + h), f(x), f(y + w / 2), f(w / 2), f(w / 2),
                                                         f(x + w), f(y + w / 2), f(x + w), f(y + h))
        svg.add(path(d, fill=glass, stroke=OUTLINE, width=1.2))
    else:
        svg.add(rect(x, y, w, h, 1, fill=glass, stroke=OUTLINE, width=1.2))
    svg.add(line([(x + w / 2, y + 1), (x + w / 2, y + h - 1)], stroke=frame, width=1))
    svg.add(line([(x + 1, y + h * 0.55), (x + w - 1, y + h * 0.55)], stroke=frame, width=1))


def door(svg, x, y, w, h, colour="#8a5226"):
    d = "M%s %s L%s %s A%s %s 0 0 1 %s %s L%s %s Z" % (f(x), f(y + h), f(x), f(y + w / 2), f(w / 2), f(w / 2),
                                                     f(x + w), f(y + w / 2), f(x + w), f(y + h))
    svg.add(path(d, fill=colour, stroke=OUTLINE, width=1.3))
    svg.add(circle(x + w * 0.75, y + h * 0.6, 1.1, fill=GOLD))


def chimney(svg, x, y, w, h):
    svg.add(rect(x, y, w, h, 1, fill=BRICKRED, stroke=OUTLINE, width=1.3))
    svg.add(rect(x - 1.5, y - 2, w + 3, 4, 1, fill=lighten(BRICKRED, -0.2), stroke=OUTLINE, width=1.2))


def flag(svg, x, y, colour, size=10):
    svg.add(line([(x, y), (x, y - size * 1.8)], stroke=OUTLINE, width=1.6))
    svg.add(path("M%s %s q%s %s %s %s q%s %s %s %s Z" % (f(x), f(y - size * 1.8), f(size * 0.5), f(-size * 0.2),
                                                      f(size * 1.1), f(size * 0.3), f(-size * 0.5), f(size * 0.45),
                                                      f(-size * 1.1), f(size * 0.6)), fill=colour, stroke=OUTLINE,
                 width=1.1))
    svg.add(circle(x, y - size * 1.8, 1.6, fill=GOLD, stroke=OUTLINE, width=0.8))


def tower(svg, x, y, w, h, colour, roof_colour, roof_h, windows=2, flag_colour=None):
    wall(svg, x, y, w, h, colour)
    roof(svg, x, y - roof_h, w, roof_h, roof_colour, "cone", overhang=4)
    for i in range(windows):
        window_(svg, x + w / 2 - 4, y + 10 + i * (h - 18) / max(windows, 1), 8, 11, lit=(i == 0), arched=True)
    if flag_colour:
        flag(svg, x + w / 2, y - roof_h + 1, flag_colour)


def tree(svg, cx, base, h, colour=GRASS_DARK, trunk=TIMBER):
    svg.add(rect(cx - 3, base - h * 0.4, 6, h * 0.4, 2, fill=trunk, stroke=OUTLINE, width=1.2))
    g = svg.radial([(0, lighten(colour, 0.4)), (1, lighten(colour, -0.15))], 0.35, 0.3, 0.75)
    svg.add(circle(cx, base - h * 0.62, h * 0.36, fill=g, stroke=OUTLINE, width=1.4))


def sign(svg, x, y, w, colour, mark):
    svg.add(rect(x, y, w, w * 0.6, 2, fill=colour, stroke=OUTLINE, width=1.2))
    svg.add(text(x + w / 2, y + w * 0.47, mark, w * 0.45, WHITE, family="DejaVu Sans"))


# --- the buildings; each draws into a picture of its own size; stage by stage richer ---

def b_village_houses(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    for (x, y, ww, hh, wallc, roofc) in ((4, 30, 40, 38, PLASTER, THATCH), (46, 22, 46, 48, "#f3dcc0", THATCH)):
        wall(svg, x, y + 12, ww, hh - 12, wallc, timber=True)
        roof(svg, x, y - 8, ww, 22, roofc, "thatch")
        door(svg, x + ww * 0.4, y + hh - 16, 9, 16)
        window_(svg, x + 5, y + 18, 9, 9)
    tree(svg, 88, h - 2, 24)


def b_garden(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    svg.add(rect(2, 12, w - 4, h - 16, 6, fill="#8a5a34", stroke=OUTLINE, width=1.5))
    for row in range(3):
        for i in range(6):
            x = 10 + i * 12
            y = 18 + row * 9
            svg.add(circle(x, y, 4, fill=["#5cc04a", "#7ad65a", "#4aa840"][row], stroke=OUTLINE, width=0.9))
            if (i + row) % 2 == 0:
                svg.add(circle(x + 1, y - 1, 1.6, fill=["#ff6a5a", "#ffd040", "#ff9ad0"][row]))
    for x in range(2, w, 10):
        svg.add(line([(x, 10), (x, h - 4)], stroke="#f0dcb0", width=2))
    svg.add(line([(2, 12), (w - 2, 12)], stroke="#f0dcb0", width=2))


def b_well(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    svg.add(rect(4, 30, w - 8, h - 32, 4, fill=STONE, stroke=OUTLINE, width=1.5))
    for i in range(3):
        svg.add(line([(4, 36 + i * 6), (w - 4, 36 + i * 6)], stroke=lighten(STONE, -0.3), width=1))
    svg.add(ellipse(w / 2, 30, w / 2 - 4, 5, fill="#2a5a8a", stroke=OUTLINE, width=1.4))
    svg.add(line([(8, 30), (8, 8)], stroke=TIMBER, width=3))
    svg.add(line([(w - 8, 30), (w - 8, 8)], stroke=TIMBER, width=3))
    roof(svg, 4, 0, w - 8, 12, BRICKRED, "gable", overhang=3)
    svg.add(line([(w / 2, 12), (w / 2, 24)], stroke="#c9a46a", width=1.2))
    svg.add(rect(w / 2 - 4, 22, 8, 7, 1, fill=TIMBER, stroke=OUTLINE, width=1))


def b_bakehouse(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    chimney(svg, 66, 2, 10, 24)
    wall(svg, 6, 32, w - 14, h - 34, "#f6e2c0", timber=True)
    roof(svg, 6, 12, w - 14, 22, BRICKRED, "gable")
    door(svg, 16, h - 22, 12, 20)
    window_(svg, 40, 44, 12, 10, lit=True)
    window_(svg, 58, 44, 12, 10, lit=True)
    svg.add(ellipse(60, h - 10, 11, 7, fill="#e8a050", stroke=OUTLINE, width=1.2))  # a loaf on the sign
    svg.add(line([(54, h - 11), (58, h - 14), (62, h - 11), (66, h - 14)], stroke=lighten("#e8a050", -0.4), width=1))


def b_sawmill(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 4, 26, 56, h - 28, "#d9b283", timber=True)
    roof(svg, 2, 8, 60, 20, "#8a6a4a", "gable")
    svg.add(rect(58, 36, 24, h - 38, 1, fill="#c8965a", stroke=OUTLINE, width=1.3))
    for i in range(3):  # a stack of logs
        svg.add(rect(62, h - 10 - i * 7, 20, 7, 3, fill="#b87a44", stroke=OUTLINE, width=1))
        svg.add(ellipse(82, h - 6.5 - i * 7, 3, 3.5, fill="#f0c890", stroke=OUTLINE, width=0.8))
    svg.add(circle(30, 42, 9, fill="#c8d0dc", stroke=OUTLINE, width=1.3))
    for i in range(8):
        a = math.radians(i * 45)
        svg.add(line([(30, 42), (30 + math.cos(a) * 9, 42 + math.sin(a) * 9)], stroke=OUTLINE, width=0.8))
    door(svg, 12, h - 20, 10, 18)


def b_architect(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 6, 30, w - 12, h - 32, "#eedcbc", stone_base=True)
    roof(svg, 6, 8, w - 12, 24, "#4a7ad8", "hip")
    window_(svg, 14, 40, 12, 14)
    window_(svg, w - 26, 40, 12, 14)
    door(svg, w / 2 - 7, h - 26, 14, 20)
    svg.add(rect(w / 2 - 14, 32, 28, 8, 2, fill=PLASTER, stroke=OUTLINE, width=1))
    svg.add(path("M%s 39 L%s 33 L%s 39" % (f(w / 2 - 6), f(w / 2), f(w / 2 + 6)), stroke="#4a7ad8", width=1.5))


def b_elf_tree(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    trunk = svg.linear([(0, "#c89a64"), (1, "#7a4a24")], 0, 0, 1, 0)
    svg.add(path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (f(w / 2 - 18), f(h - 2), f(w / 2 - 6), f(h - 40),
                                                             f(w / 2 - 9), f(30), f(w / 2 + 9), f(30), f(w / 2 + 6),
                                                             f(h - 40), f(w / 2 + 18), f(h - 2)), fill=trunk,
                 stroke=OUTLINE, width=1.6))
    leaves = svg.radial([(0, "#b8f07a"), (1, "#3c9a45")], 0.35, 0.3, 0.75)
    for cx, cy, r in ((w / 2 - 24, 40, 24), (w / 2 + 22, 36, 26), (w / 2, 24, 28), (w / 2, 52, 20)):
        svg.add(circle(cx, cy, r, fill=leaves, stroke=OUTLINE, width=1.5))
    # a little house in the tree with a round door and lanterns
    svg.add(rect(w / 2 - 14, 58, 28, 22, 6, fill="#f3e6c0", stroke=OUTLINE, width=1.3))
    roof(svg, w / 2 - 14, 46, 28, 14, "#8a5ad0", "cone", overhang=3)
    svg.add(circle(w / 2, 72, 6, fill="#6a4a94", stroke=OUTLINE, width=1.1))
    for lx in (w / 2 - 30, w / 2 + 28):
        svg.add(circle(lx, 64, 3.5, fill="#fff27a", stroke=OUTLINE, width=1))
    svg.add(path("M%s %s L%s %s" % (f(w / 2 + 14), f(80), f(w / 2 + 24), f(h - 4)), stroke=TIMBER, width=2))


def b_watermill_cel(svg, w, h, cel):
    ground_shadow(svg, 0, h - 3, w)
    chimney(svg, 33, 4, 10, 22)
    wall(svg, 30, 30, w - 36, h - 32, "#f0dcb8", timber=True, stone_base=True)
    roof(svg, 28, 12, w - 32, 20, "#6a8ad0", "gable")
    window_(svg, 46, 44, 11, 11)
    window_(svg, 70, 44, 11, 11, lit=True)
    door(svg, 74, h - 24, 12, 20)
    # the water wheel turns: four cels a quarter of a spoke apart
    cx, cy, r = 24, h - 28, 22
    svg.add(circle(cx, cy, r, fill="none", stroke=OUTLINE, width=5))
    svg.add(circle(cx, cy, r, fill="none", stroke="#b07a44", width=3))
    for i in range(8):
        a = math.radians(i * 45 + cel * 11.25)
        svg.add(line([(cx, cy), (cx + math.cos(a) * r, cy + math.sin(a) * r)], stroke="#8a5a34", width=2))
        px, py = cx + math.cos(a) * r, cy + math.sin(a) * r
        svg.add(group(rect(px - 3, py - 5, 6, 10, 1, fill="#c89a64", stroke=OUTLINE, width=0.8),
                      transform="rotate(%s %s %s)" % (f(i * 45 + cel * 11.25), f(px), f(py))))
    svg.add(circle(cx, cy, 4, fill="#8a5a34", stroke=OUTLINE, width=1))
    svg.add(path("M0 %s q6 -4 12 0 q6 4 12 0 q6 -4 12 0" % f(h - 4 - (cel % 2)), stroke=WHITE, width=2, opacity=0.8))


def b_bridge(svg, w, h):
    stone = svg.linear([(0, lighten(STONE, 0.2)), (1, lighten(STONE, -0.2))])
    d = "M0 %s L0 18 Q%s -2 %s 18 L%s %s L%s %s Q%s 14 %s %s Z" % (f(h), f(w / 2), f(w), f(w), f(h), f(w - 16), f(h),
                                                                  f(w / 2), f(16), f(h))
    svg.add(path(d, fill=stone, stroke=OUTLINE, width=1.6))
    for i in range(1, 8):
        x = w * i / 8.0
        svg.add(line([(x, 14 - 8 * math.sin(math.pi * i / 8)), (x, 22 - 6 * math.sin(math.pi * i / 8))],
                      stroke=lighten(STONE, -0.35), width=1))
    svg.add(path("M2 14 Q%s -8 %s 14" % (f(w / 2), f(w - 2)), stroke="#8a5a34", width=3))
    for i in range(0, 9):
        x = 4 + (w - 8) * i / 8.0
        y = 14 - 11 * math.sin(math.pi * (x / w))
        svg.add(line([(x, y), (x, y + 8)], stroke="#8a5a34", width=2))


def b_dwarf(svg, w, h):
    rockg = svg.linear([(0, lighten(ROCK, 0.3)), (1, lighten(ROCK, -0.3))], 0, 0, 1, 1)
    svg.add(path("M0 %s L6 30 L26 8 L52 2 L74 16 L92 40 L%s %s Z" % (f(h - 2), f(w), f(h - 2)), fill=rockg,
                 stroke=OUTLINE, width=1.6))
    svg.add(path("M30 %s L30 44 Q46 26 62 44 L62 %s Z" % (f(h - 2), f(h - 2)), fill="#2a2030", stroke=OUTLINE,
                 width=1.5))
    svg.add(path("M26 %s L26 42 Q46 20 66 42 L66 %s" % (f(h - 2), f(h - 2)), stroke="#8a5a34", width=4))
    svg.add(rect(4, h - 14, 22, 12, 2, fill="#6a6a7a", stroke=OUTLINE, width=1.2))  # a cart of gold
    for gx in (9, 15, 21):
        svg.add(circle(gx, h - 15, 3, fill=GOLD, stroke=OUTLINE, width=0.8))
    svg.add(circle(8, h - 2, 3, fill="#3a3a4a"))
    svg.add(circle(22, h - 2, 3, fill="#3a3a4a"))
    svg.add(circle(46, 38, 3, fill="#fff27a", stroke=OUTLINE, width=1))


def b_hobbits(svg, w, h):
    hill = svg.linear([(0, "#a0e070"), (1, "#4f9a3c")])
    svg.add(path("M0 %s Q%s -10 %s %s Z" % (f(h - 2), f(w / 2), f(w), f(h - 2)), fill=hill, stroke=OUTLINE, width=1.6))
    for cx, col in ((30, "#3a80d8"), (70, "#e8463f")):
        svg.add(circle(cx, h - 14, 11, fill="#c89a64", stroke=OUTLINE, width=1.4))
        svg.add(circle(cx, h - 14, 8, fill=col, stroke=OUTLINE, width=1.1))
        svg.add(circle(cx + 4, h - 14, 1.3, fill=GOLD))
        svg.add(rect(cx - 10, h - 6, 20, 4, 1, fill="#c9a46a"))
    window_(svg, 46, h - 28, 9, 9, lit=True)
    svg.add(line([(84, 16), (84, 6)], stroke="#8a8a9a", width=3))
    for i in range(5):
        svg.add(circle(8 + i * 20, 24 + (i % 2) * 6, 2, fill=["#ffe066", "#ff8ab0"][i % 2]))


def b_stones(svg, w, h):
    ground_shadow(svg, 0, h - 4, w)
    stones = [(4, 14, 12, 30), (20, 6, 12, 38), (38, 4, 12, 40), (56, 12, 12, 32)]
    for x, y, ww, hh in stones:
        g = svg.linear([(0, lighten(ROCK, 0.35)), (1, lighten(ROCK, -0.3))], 0, 0, 1, 0)
        svg.add(rect(x, y, ww, hh, 4, fill=g, stroke=OUTLINE, width=1.4))
        svg.add(path("M%s %s l3 4 l-3 4" % (f(x + ww / 2 - 1), f(y + 10)), stroke="#7ad0ff", width=1.3))
    svg.add(rect(16, 2, 40, 7, 2, fill=lighten(ROCK, 0.2), stroke=OUTLINE, width=1.3))


def b_academy(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 10, 44, w - 20, h - 46, "#f2e4c8", stone_base=True)
    roof(svg, 10, 22, w - 20, 24, "#3a6ad0", "hip")
    tower(svg, w / 2 - 11, 18, 22, 40, "#f7ecd4", "#3a6ad0", 22, windows=1, flag_colour="#ffd040")
    for i in range(4):
        window_(svg, 18 + i * 19, 56, 10, 15, arched=True)
    door(svg, w / 2 - 8, h - 24, 16, 20)
    svg.add(rect(w / 2 - 20, 76, 40, 6, 2, fill=GOLD, stroke=OUTLINE, width=1))


def b_red_roof(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 8, 36, w - 16, h - 38, "#fbeedd", stone_base=True)
    roof(svg, 6, 6, w - 12, 32, "#e0483a", "gable")
    window_(svg, w / 2 - 6, 18, 12, 12, arched=True)
    for x in (16, w - 30):
        window_(svg, x, 46, 14, 13)
        svg.add(rect(x - 1, 59, 16, 4, 1, fill="#7ad65a", stroke=OUTLINE, width=0.8))
    door(svg, w / 2 - 7, h - 24, 14, 20, colour="#3a6ad0")
    chimney(svg, w - 26, 6, 8, 18)


def b_altar(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    step = svg.linear([(0, lighten(STONE, 0.3)), (1, lighten(STONE, -0.25))])
    svg.add(rect(2, h - 12, w - 4, 10, 2, fill=step, stroke=OUTLINE, width=1.4))
    svg.add(rect(10, h - 22, w - 20, 11, 2, fill=step, stroke=OUTLINE, width=1.4))
    for x in (12, w - 20):
        svg.add(rect(x, 12, 8, h - 34, 2, fill=step, stroke=OUTLINE, width=1.3))
    svg.add(rect(8, 6, w - 16, 8, 2, fill=step, stroke=OUTLINE, width=1.3))
    sun = svg.radial([(0, "#fff8c0"), (1, "#f7b733")])
    svg.add(circle(w / 2, 28, 9, fill=sun, stroke=OUTLINE, width=1.2))
    for i in range(8):
        a = math.radians(i * 45)
        svg.add(line([(w / 2 + math.cos(a) * 11, 28 + math.sin(a) * 11), (w / 2 + math.cos(a) * 15, 28 + math.sin(a) * 15)],
                     stroke="#f7b733", width=2))


def b_deck(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    for x in (10, w / 2 - 3, w - 16):
        svg.add(rect(x, 30, 6, h - 32, 1, fill=TIMBER, stroke=OUTLINE, width=1.2))
    svg.add(line([(12, h - 4), (w - 12, 34)], stroke=TIMBER, width=2.5))
    svg.add(line([(12, 34), (w - 12, h - 4)], stroke=TIMBER, width=2.5))
    svg.add(rect(2, 24, w - 4, 8, 2, fill="#c89a64", stroke=OUTLINE, width=1.4))
    for x in range(6, int(w) - 4, 8):
        svg.add(line([(x, 24), (x, 12)], stroke="#8a5a34", width=1.5))
    svg.add(line([(4, 12), (w - 4, 12)], stroke="#8a5a34", width=2.5))
    svg.add(path("M%s 10 L%s -2 L%s 10 Z" % (f(w - 34), f(w - 20), f(w - 6)), fill="#e8463f", stroke=OUTLINE, width=1.2))
    svg.add(rect(w - 30, 2, 3, 10, 0, fill="#8a5a34"))
    flag(svg, 10, 12, "#3ea6ea", 7)


def b_airship_tower(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    g = svg.linear([(0, "#d8dce8"), (1, "#8a90a8")], 0, 0, 1, 0)
    svg.add(poly([(14, h - 2), (24, 28), (w - 24, 28), (w - 14, h - 2)], fill=g, stroke=OUTLINE, width=1.5))
    for i in range(5):
        y = 36 + i * (h - 40) / 5.0
        svg.add(line([(16 + i * 0.5, y), (w - 16 - i * 0.5, y + (h - 40) / 5.0)], stroke="#6a708a", width=1.2))
        svg.add(line([(w - 16 - i * 0.5, y), (16 + i * 0.5, y + (h - 40) / 5.0)], stroke="#6a708a", width=1.2))
    svg.add(rect(8, 18, w - 16, 12, 3, fill="#c89a64", stroke=OUTLINE, width=1.4))
    svg.add(line([(w / 2, 18), (w / 2, 2)], stroke=OUTLINE, width=2))
    svg.add(circle(w / 2, 3, 3, fill="#e8463f", stroke=OUTLINE, width=1))
    svg.add(path("M%s 6 q10 4 20 0" % f(w / 2), stroke="#ffd040", width=2))
    door(svg, w / 2 - 6, h - 18, 12, 16, colour="#4a62d9")


def b_magic_school(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 14, 54, w - 28, h - 56, "#efe6ff", stone_base=True)
    roof(svg, 14, 36, w - 28, 20, "#7a4ad0", "hip")
    tower(svg, 2, 30, 22, h - 32, "#e6dcff", "#7a4ad0", 30, windows=2, flag_colour="#ffd040")
    tower(svg, w - 24, 38, 22, h - 40, "#e6dcff", "#7a4ad0", 26, windows=2)
    tower(svg, w / 2 - 14, 22, 28, 40, "#f4eeff", "#5a3ab0", 22, windows=1)
    for i, x in enumerate((34, 52, w - 62, w - 44)):
        window_(svg, x, 66, 10, 16, lit=i % 2 == 0, arched=True)
    door(svg, w / 2 - 9, h - 26, 18, 22, colour="#5a3ab0")
    for sx, sy in ((w / 2, 10), (30, 14), (w - 14, 20)):
        svg.add(poly(lib.star_points(sx, sy, 5, 2), fill="#fff27a", stroke=OUTLINE, width=0.8))


def b_market(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    for i, (x, col) in enumerate(((2, "#e8463f"), (38, "#3ea6ea"), (74, "#f7cf37"))):
        svg.add(rect(x + 2, 34, 30, h - 36, 1, fill="#c89a64", stroke=OUTLINE, width=1.3))
        stripes = "".join(rect(x + j * 6, 18, 6, 18, 0, fill=col if j % 2 == 0 else WHITE) for j in range(6))
        svg.add(group(stripes, clip=svg.clip(path("M%s 36 L%s 18 L%s 18 L%s 36 Z" % (f(x - 2), f(x + 4), f(x + 30),
                                                                                      f(x + 36)), fill=WHITE))))
        svg.add(path("M%s 36 L%s 18 L%s 18 L%s 36 Z" % (f(x - 2), f(x + 4), f(x + 30), f(x + 36)), stroke=OUTLINE,
                     width=1.3))
        for j in range(3):
            svg.add(circle(x + 9 + j * 7, 44, 3.5, fill=["#ff6a5a", "#9ad23b", "#ffb040"][(i + j) % 3],
                           stroke=OUTLINE, width=0.8))
        svg.add(rect(x + 5, 48, 24, 4, 1, fill="#8a5a34"))
    flag(svg, w / 2, 18, "#ee5ea9", 8)


def b_fountain(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    # flowers on the left; the basin and its statue centred at x 79, where the water rises
    for i in range(5):
        svg.add(circle(8 + i * 6, h - 12 - (i % 2) * 5, 3.5, fill=["#ff6a5a", "#ffd040", "#ff9ad0"][i % 3],
                       stroke=OUTLINE, width=0.8))
    svg.add(rect(2, h - 10, 34, 8, 3, fill="#8a5a34", stroke=OUTLINE, width=1.2))
    cx = 79
    basin = svg.linear([(0, lighten(STONE, 0.3)), (1, lighten(STONE, -0.25))])
    svg.add(ellipse(cx, h - 16, 46, 13, fill=basin, stroke=OUTLINE, width=1.6))
    svg.add(ellipse(cx, h - 19, 40, 8, fill="#4aa8ee", stroke=OUTLINE, width=1.2))
    svg.add(rect(cx - 5, 20, 10, h - 38, 2, fill=basin, stroke=OUTLINE, width=1.3))
    svg.add(ellipse(cx, 22, 16, 5, fill=basin, stroke=OUTLINE, width=1.3))
    svg.add(ellipse(cx, 21, 12, 3, fill="#4aa8ee"))
    svg.add(circle(cx, 13, 5, fill=GOLD, stroke=OUTLINE, width=1.1))
    for dx in (-1, 1):
        svg.add(path("M%s 22 Q%s 26 %s %s" % (f(cx + dx * 12), f(cx + dx * 26), f(cx + dx * 30), f(h - 20)),
                     stroke="#bfe8ff", width=2))


def b_berth(svg, w, h):
    for x in range(8, int(w), 22):
        svg.add(rect(x, 30, 6, h - 30, 1, fill="#7a4a24", stroke=OUTLINE, width=1.1))
    svg.add(rect(0, 26, w - 30, 9, 2, fill="#c89a64", stroke=OUTLINE, width=1.5))
    # a small ship tied to the pier
    hull = svg.linear([(0, "#e8463f"), (1, "#9a2a24")])
    svg.add(path("M%s 52 L%s 52 L%s 70 L%s 70 Z" % (f(w - 70), f(w - 2), f(w - 12), f(w - 60)), fill=hull,
                 stroke=OUTLINE, width=1.5))
    svg.add(line([(w - 36, 52), (w - 36, 6)], stroke="#7a4a24", width=2.5))
    svg.add(path("M%s 8 Q%s 26 %s 48 L%s 48 Z" % (f(w - 35), f(w - 10), f(w - 35), f(w - 35)), fill=WHITE,
                 stroke=OUTLINE, width=1.2))
    flag(svg, w - 36, 8, "#3ea6ea", 6)
    svg.add(rect(14, 12, 24, 16, 2, fill="#c89a64", stroke=OUTLINE, width=1.2))
    svg.add(rect(44, 16, 14, 12, 2, fill="#b87a44", stroke=OUTLINE, width=1.2))


def b_tanner(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 6, 30, w - 12, h - 32, "#f0dcc0", timber=True, stone_base=True)
    roof(svg, 4, 8, w - 8, 24, "#b86a34", "hip")
    for x in (16, 38):
        window_(svg, x, 40, 12, 12)
    door(svg, w - 28, h - 26, 14, 22)
    svg.add(line([(w - 30, 30), (w - 4, 30)], stroke=TIMBER, width=2))
    for i, col in enumerate(("#c87a44", "#9a5a34", "#e0a060")):
        svg.add(rect(w - 30 + i * 9, 30, 7, 14, 1, fill=col, stroke=OUTLINE, width=0.8))
    flag(svg, 10, 10, "#9a55d6", 7)


def b_shoemaker(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 8, 32, w - 16, h - 34, "#e8f0ff", stone_base=True)
    roof(svg, 6, 6, w - 12, 28, "#35a87a", "gable")
    window_(svg, w / 2 - 6, 16, 12, 12, arched=True, lit=True)
    window_(svg, 16, 42, 22, 14)
    door(svg, w - 32, h - 26, 14, 22, colour="#35a87a")
    svg.add(line([(w - 12, 38), (w + 2, 38)], stroke=OUTLINE, width=1.5))
    svg.add(path("M%s 42 l0 8 l10 0 l0 -3 l-5 0 l0 -5 Z" % f(w - 10), fill="#8a5226", stroke=OUTLINE, width=1))
    flag(svg, w - 12, 8, "#f68a2c", 7)


def b_hospital(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 6, 30, w - 12, h - 32, WHITE, stone_base=True)
    roof(svg, 4, 10, w - 8, 22, "#3ea6ea", "hip")
    for i in range(4):
        window_(svg, 14 + i * 22, 42, 12, 13)
    door(svg, w / 2 - 9, h - 26, 18, 22, colour="#3ea6ea")
    svg.add(circle(w / 2, 20, 9, fill=WHITE, stroke=OUTLINE, width=1.3))
    svg.add(path("M%s 15 V25 M%s 20 H%s" % (f(w / 2), f(w / 2 - 5), f(w / 2 + 5)), stroke="#e8463f", width=3))
    for x in (8, w - 8):
        flag(svg, x, 12, "#e8463f", 7)
    svg.add(rect(w / 2 - 26, 58, 52, 4, 1, fill=GOLD, stroke=OUTLINE, width=0.8))


def b_observatory(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 14, 46, w - 28, h - 48, "#eef0f8", stone_base=True)
    roof(svg, 18, 12, w - 36, 36, "#5a6ad0", "dome")
    svg.add(rect(w / 2 - 4, 12, 8, 30, 2, fill="#2a2a4a"))
    svg.add(group(rect(w / 2 - 4, -4, 9, 34, 3, fill="#d8b050", stroke=OUTLINE, width=1.3),
                  transform="rotate(30 %s 30)" % f(w / 2)))
    for i in range(3):
        window_(svg, 24 + i * 22, 58, 10, 14, arched=True, lit=i == 1)
    door(svg, w / 2 - 8, h - 24, 16, 20, colour="#5a6ad0")
    for sx, sy in ((10, 10), (w - 10, 18), (20, 34)):
        svg.add(poly(lib.star_points(sx, sy, 5, 2), fill="#fff27a", stroke=OUTLINE, width=0.8))
    for x in (14, w - 14):
        svg.add(circle(x, 48, 3, fill=GOLD, stroke=OUTLINE, width=0.8))


def b_airship(svg, w, h):
    env = svg.linear([(0, "#ffd88a"), (0.5, "#f68a2c"), (1, "#b04a1c")])
    svg.add(ellipse(w / 2, 26, w / 2 - 4, 24, fill=env, stroke=OUTLINE, width=1.8))
    for i in range(1, 5):
        x = w * i / 5.0
        svg.add(path("M%s 3 Q%s 26 %s 49" % (f(x), f(x + (x - w / 2) * 0.2), f(x)), stroke="#b04a1c", width=1.2))
    svg.add(shine_ellipse(svg, w * 0.35, 14, w * 0.18, 6, 0.6))
    svg.add(poly([(6, 26), (-2, 12), (-2, 40)], fill="#3ea6ea", stroke=OUTLINE, width=1.3))
    for x in (w / 2 - 22, w / 2 + 22):
        svg.add(line([(x, 48), (x + (w / 2 - x) * 0.4, 60)], stroke=OUTLINE, width=1.2))
    svg.add(path("M%s 58 L%s 58 L%s 76 L%s 76 Z" % (f(w / 2 - 26), f(w / 2 + 26), f(w / 2 + 20), f(w / 2 - 20)),
                 fill="#c89a64", stroke=OUTLINE, width=1.5))
    svg.add(rect(w / 2 - 24, 62, 48, 3, 1, fill=GOLD))
    svg.add(circle(w - 8, 66, 5, fill="none", stroke=OUTLINE, width=1.2))
    flag(svg, w / 2, 4, "#ee5ea9", 7)


def b_three_roof(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    for i, (x, y, ww, col) in enumerate(((2, 40, 34, "#e8463f"), (w - 36, 40, 34, "#3a6ad0"), (30, 26, 44, "#9b55d6"))):
        wall(svg, x, y + 20, ww, h - y - 22, "#fbf0dc", stone_base=True)
        roof(svg, x, y - 4, ww, 26, col, "cone", overhang=4)
        window_(svg, x + ww / 2 - 5, y + 28, 10, 13, arched=True, lit=i == 2)
        svg.add(circle(x + ww / 2, y - 6, 2.5, fill=GOLD, stroke=OUTLINE, width=0.8))
    door(svg, w / 2 - 8, h - 24, 16, 20, colour="#9b55d6")
    flag(svg, w / 2, 20, "#ffd040", 8)


def b_beer_bar(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 6, 34, w - 12, h - 36, "#f6e2c0", timber=True, stone_base=True)
    roof(svg, 4, 10, w - 8, 26, "#8a4a24", "gable")
    chimney(svg, 18, 8, 9, 18)
    window_(svg, 14, 46, 16, 12, lit=True)
    window_(svg, w - 30, 46, 16, 12, lit=True)
    door(svg, w / 2 - 8, h - 28, 16, 24)
    # a hanging sign with a mug, gold lettering
    svg.add(line([(w / 2 + 14, 36), (w / 2 + 30, 36)], stroke=OUTLINE, width=1.5))
    svg.add(rect(w / 2 + 20, 38, 18, 14, 2, fill="#3a2a4a", stroke=GOLD, width=1.4))
    svg.add(rect(w / 2 + 25, 41, 7, 8, 1, fill=GOLD))
    svg.add(path("M%s 43 q3 0 3 3 q0 3 -3 3" % f(w / 2 + 32), stroke=GOLD, width=1.2))
    for x in (10, w - 16):
        svg.add(rect(x, h - 14, 10, 12, 3, fill="#b87a44", stroke=OUTLINE, width=1))


def b_guard_tower(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    g = svg.linear([(0, lighten(STONE, 0.3)), (1, lighten(STONE, -0.3))], 0, 0, 1, 0)
    svg.add(poly([(14, h - 2), (20, 40), (w - 20, 40), (w - 14, h - 2)], fill=g, stroke=OUTLINE, width=1.6))
    for i in range(6):
        y = 50 + i * 14
        svg.add(line([(18, y), (w - 18, y)], stroke=lighten(STONE, -0.35), width=1))
    svg.add(rect(8, 28, w - 16, 14, 1, fill=g, stroke=OUTLINE, width=1.5))
    for i in range(5):
        svg.add(rect(8 + i * (w - 22) / 4.0, 20, 8, 9, 1, fill=g, stroke=OUTLINE, width=1.3))
    window_(svg, w / 2 - 5, 56, 10, 16, arched=True, lit=True)
    door(svg, w / 2 - 9, h - 26, 18, 24, colour="#6a4a2a")
    flag(svg, w / 2, 20, "#e8463f", 10)
    svg.add(rect(w / 2 - 14, 86, 28, 5, 1, fill=GOLD, stroke=OUTLINE, width=0.8))


def b_mayor_house(svg, w, h):
    ground_shadow(svg, 0, h - 3, w)
    wall(svg, 10, 48, w - 20, h - 50, "#fff6e6", stone_base=True)
    roof(svg, 8, 26, w - 16, 24, "#3a6ad0", "hip")
    tower(svg, 0, 30, 24, h - 32, "#fff6e6", "#e8463f", 28, windows=2, flag_colour="#ffd040")
    tower(svg, w - 24, 30, 24, h - 32, "#fff6e6", "#e8463f", 28, windows=2, flag_colour="#ffd040")
    # the central gable with a clock
    svg.add(poly([(w / 2 - 24, 50), (w / 2, 14), (w / 2 + 24, 50)], fill="#fff6e6", stroke=OUTLINE, width=1.5))
    svg.add(circle(w / 2, 36, 8, fill=WHITE, stroke=GOLD, width=2))
    svg.add(path("M%s 36 V31 M%s 36 H%s" % (f(w / 2), f(w / 2), f(w / 2 + 4)), stroke=OUTLINE, width=1.2))
    for i in range(4):
        window_(svg, 32 + i * 18 + (12 if i > 1 else 0), 60, 10, 16, arched=True, lit=i in (1, 2))
    door(svg, w / 2 - 10, h - 28, 20, 24, colour="#e8463f")
    svg.add(rect(w / 2 - 30, h - 10, 60, 6, 2, fill=GOLD, stroke=OUTLINE, width=1))
    for x in (30, w - 30):
        tree(svg, x, h - 2, 20)


DRAW = {n: globals()["b_" + n] for _, n, _, _, _, _ in BUILDINGS if n != "watermill"}


def building_draw(name, w, h, mode):
    """mode: 'building', 'preview' (fitted in 80 x 80) or 'gfx' (the picture that falls: a golden ghost)."""
    def draw(svg, cel):
        def content(s2):
            if name == "watermill":
                b_watermill_cel(s2, w, h, cel if mode == "building" else 0)
            else:
                DRAW[name](s2, w, h)
        if mode == "preview":
            inner = lib.Svg(w, h)
            content(inner)
            svg.defs.extend(inner.defs)
            scale = min(76.0 / w, 76.0 / h)
            svg.add(group(inner.body, transform="translate(%s %s) scale(%s)" % (
                f((svg.width - w * scale) / 2), f((svg.height - h * scale) / 2 + 1), f(scale))))
        elif mode == "gfx":
            inner = lib.Svg(w, h)
            content(inner)
            svg.defs.extend(inner.defs)
            ghost = svg.filter('<feColorMatrix type="matrix" values="0.35 0.35 0.35 0 0.55  0.3 0.3 0.3 0 0.45  '
                               '0.1 0.1 0.1 0 0.2  0 0 0 0.85 0"/>')
            svg.add(group(inner.body, filt=ghost))
        else:
            content(svg)
    return draw


# --- people ---

# id name: skin, clothes, hat/hair colour, headwear, prop
LOOKS = {
    "garden": ("#f5c9a0", "#5cb85c", "#f7cf37", "straw", "can"),
    "observator": ("#f0c8a8", "#4a5ad0", "#e0e0f0", "wizard", "scope"),
    "dwarf": ("#e8b890", "#b0603a", "#d05a2a", "helmet", "pick"),
    "hobbit": ("#f5d0a8", "#9ad23b", "#8a5a34", "curls", "pipe"),
    "girl": ("#f8d4b8", "#ee5ea9", "#f6b040", "bow", "none"),
    "baker": ("#f0c8a0", WHITE, WHITE, "chef", "bread"),
    "sharman": ("#c89070", "#27bfae", "#404040", "feather", "staff"),
    "idol": ("#f7cd3c", "#f68a2c", "#f7cd3c", "sun", "none"),
    "watcher": ("#e8c0a0", "#3a6ad0", "#2a3a6a", "cap", "spyglass"),
    "stranger": ("#f0d0b8", "#9b55d6", "#3a2a4a", "goggles", "none"),
    "drovosek": ("#e8b890", "#e8463f", "#6a3a1a", "beard", "axe"),
    "architect": ("#f0c8a8", "#f6ead0", "#6a6a7a", "beret", "plans"),
    "elf": ("#f8e0c8", "#35b35f", "#f7e08a", "ears", "bow_weapon"),
    "drinker": ("#f0b890", "#b87a44", "#c84a24", "bald", "mug"),
    "guard": ("#f0c8a8", "#8a90a8", "#e8463f", "plume", "spear"),
}


def person(svg, name, x, y, s, cel):
    """A person standing with feet at (x + 13s, y + 42s), in a box of 26 x 42 scaled by s."""
    skin, cloth, hair, head, prop = LOOKS[name]
    bob = [0, -1, 0, 1][cel % 4] * 0.5
    wave = [0, 8, 14, 8][cel % 4]

    def P(px, py):
        return (x + px * s, y + (py + bob) * s)

    def S(v):
        return v * s
    out = []
    if name == "idol":
        # a golden statue: no bob, a glow that pulses
        cx, cy = P(13, 22)
        g = svg.radial([(0, "#fff6b0", 0.6 + 0.2 * (cel % 2)), (1, "#fff6b0", 0)])
        out.append(circle(cx, cy, S(20), fill=g))
        out.append(rect(x + S(6), y + S(26), S(14), S(16), S(2), fill=STONE, stroke=OUTLINE, width=S(1)))
        out.append(circle(x + S(13), y + S(16), S(9), fill="#f7cd3c", stroke=OUTLINE, width=S(1.2)))
        for i in range(8):
            a = math.radians(i * 45 + cel * 10)
            out.append(line([(x + S(13) + math.cos(a) * S(10), y + S(16) + math.sin(a) * S(10)),
                             (x + S(13) + math.cos(a) * S(13), y + S(16) + math.sin(a) * S(13))], stroke="#f7b733",
                            width=S(1.6)))
        out.append(circle(x + S(10), y + S(15), S(1.2), fill=OUTLINE))
        out.append(circle(x + S(16), y + S(15), S(1.2), fill=OUTLINE))
        out.append(path("M%s %s q%s %s %s 0" % (f(x + S(10)), f(y + S(19)), f(S(3)), f(S(2)), f(S(6))), stroke=OUTLINE,
                        width=S(1)))
        svg.add("".join(out))
        return
    lw = S(1.1)
    # legs and body
    out.append(rect(*P(8, 32), S(4), S(10), S(1), fill="#5a4a3a", stroke=OUTLINE, width=lw))
    out.append(rect(*P(14, 32), S(4), S(10), S(1), fill="#5a4a3a", stroke=OUTLINE, width=lw))
    body = svg.linear([(0, lighten(cloth, 0.25)), (1, lighten(cloth, -0.2))], 0, 0, 1, 0)
    bx, by = P(5, 18)
    out.append(path("M%s %s L%s %s L%s %s L%s %s Z" % (f(bx + S(2)), f(by), f(bx + S(14)), f(by), f(bx + S(17)),
                                                     f(by + S(17)), f(bx - S(1)), f(by + S(17))), fill=body,
                    stroke=OUTLINE, width=lw))
    # arms: the right one waves
    out.append(line([P(7, 20), P(3, 30)], stroke=OUTLINE, width=S(3.6)))
    out.append(line([P(7, 20), P(3, 30)], stroke=cloth, width=S(2.2)))
    hand = (P(19, 20)[0] + S(6) * math.cos(math.radians(60 - wave * 4)),
            P(19, 20)[1] + S(6) * math.sin(math.radians(60 - wave * 4)))
    out.append(line([P(19, 20), hand], stroke=OUTLINE, width=S(3.6)))
    out.append(line([P(19, 20), hand], stroke=cloth, width=S(2.2)))
    out.append(circle(hand[0], hand[1], S(1.8), fill=skin, stroke=OUTLINE, width=lw * 0.8))
    # head
    hx, hy = P(13, 11)
    out.append(circle(hx, hy, S(7), fill=skin, stroke=OUTLINE, width=lw))
    out.append(circle(hx - S(2.5), hy, S(0.9), fill=OUTLINE))
    out.append(circle(hx + S(2.5), hy, S(0.9), fill=OUTLINE))
    out.append(path("M%s %s q%s %s %s 0" % (f(hx - S(2)), f(hy + S(3)), f(S(2)), f(S(1.5)), f(S(4))), stroke=OUTLINE,
                    width=S(0.8)))
    out.append(circle(hx - S(4), hy + S(2), S(1.2), fill="#ff9a9a", opacity=0.6))
    out.append(circle(hx + S(4), hy + S(2), S(1.2), fill="#ff9a9a", opacity=0.6))
    k = dict(stroke=OUTLINE, width=lw)
    if head == "straw":
        out.append(ellipse(hx, hy - S(5), S(10), S(2.5), fill=hair, **k))
        out.append(ellipse(hx, hy - S(7), S(5), S(3), fill=hair, **k))
    elif head == "wizard":
        out.append(poly([(hx - S(7), hy - S(4)), (hx + S(2), hy - S(18)), (hx + S(7), hy - S(4))], fill="#4a5ad0", **k))
        out.append(poly(lib.star_points(hx, hy - S(9), S(2), S(0.8)), fill=GOLD))
    elif head == "helmet":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(hx - S(7.5)), f(hy - S(1)), f(S(7.5)), f(S(7)), f(hx + S(7.5)),
                                                       f(hy - S(1))), fill="#a8b0c0", **k))
        out.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(hx - S(6)), f(hy + S(2)), f(hx), f(hy + S(14)),
                                                              f(hx + S(6)), f(hy + S(2)), f(hx), f(hy + S(5)),
                                                              f(hx - S(6)), f(hy + S(2))), fill=hair, **k))
    elif head == "curls":
        for dx in (-5, -2, 2, 5):
            out.append(circle(hx + S(dx), hy - S(6), S(2.8), fill=hair, **k))
    elif head == "bow":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s" % (f(hx - S(7)), f(hy), f(S(7)), f(S(7)), f(hx + S(7)), f(hy)),
                        fill=hair, **k))
        out.append(poly([(hx + S(3), hy - S(8)), (hx + S(9), hy - S(11)), (hx + S(9), hy - S(5))], fill="#ee5ea9", **k))
        out.append(line([(hx - S(7), hy), (hx - S(8), hy + S(9))], stroke=hair, width=S(3)))
    elif head == "chef":
        out.append(rect(hx - S(5), hy - S(13), S(10), S(8), S(2), fill=WHITE, **k))
        for dx in (-4, 0, 4):
            out.append(circle(hx + S(dx), hy - S(13), S(3), fill=WHITE, **k))
    elif head == "feather":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s" % (f(hx - S(7)), f(hy - S(1)), f(S(7)), f(S(7)), f(hx + S(7)),
                                                     f(hy - S(1))), fill=hair, **k))
        out.append(path("M%s %s q%s %s %s %s" % (f(hx + S(3)), f(hy - S(6)), f(S(4)), f(S(-6)), f(S(2)), f(S(-12))),
                        stroke="#e8463f", width=S(2.5)))
    elif head == "cap":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(hx - S(7)), f(hy - S(2)), f(S(7)), f(S(6)), f(hx + S(7)),
                                                       f(hy - S(2))), fill=hair, **k))
        out.append(rect(hx - S(1), hy - S(4), S(10), S(2.5), S(1), fill=hair, **k))
    elif head == "goggles":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s" % (f(hx - S(7)), f(hy - S(1)), f(S(7)), f(S(7)), f(hx + S(7)),
                                                     f(hy - S(1))), fill="#8a5a34", **k))
        out.append(circle(hx - S(3), hy - S(4), S(2.4), fill="#7ad0ff", **k))
        out.append(circle(hx + S(3), hy - S(4), S(2.4), fill="#7ad0ff", **k))
        out.append(line([(hx + S(6), hy + S(5)), (hx + S(11), hy + S(9))], stroke="#ffd040", width=S(2)))
    elif head == "beard":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s" % (f(hx - S(7)), f(hy - S(2)), f(S(7)), f(S(6)), f(hx + S(7)),
                                                     f(hy - S(2))), fill="#e8463f", **k))
        out.append(path("M%s %s Q%s %s %s %s Z" % (f(hx - S(6)), f(hy + S(2)), f(hx), f(hy + S(12)), f(hx + S(6)),
                                                 f(hy + S(2))), fill=hair, **k))
    elif head == "beret":
        out.append(ellipse(hx + S(1), hy - S(6), S(8), S(3.5), fill=hair, **k))
        out.append(line([(hx - S(3), hy + S(0.5)), (hx + S(3), hy + S(0.5))], stroke=OUTLINE, width=S(0.8)))
    elif head == "ears":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s" % (f(hx - S(7)), f(hy), f(S(7)), f(S(7)), f(hx + S(7)), f(hy)),
                        fill=hair, **k))
        out.append(poly([(hx - S(6), hy), (hx - S(12), hy - S(4)), (hx - S(7), hy + S(3))], fill=skin, **k))
        out.append(poly([(hx + S(6), hy), (hx + S(12), hy - S(4)), (hx + S(7), hy + S(3))], fill=skin, **k))
    elif head == "bald":
        out.append(path("M%s %s q%s %s %s 0" % (f(hx - S(7)), f(hy + S(1)), f(S(-1)), f(S(-4)), f(S(2))), fill=hair, **k))
        out.append(path("M%s %s Q%s %s %s %s" % (f(hx - S(4)), f(hy + S(4)), f(hx), f(hy + S(2)), f(hx + S(4)),
                                               f(hy + S(4))), stroke=hair, width=S(2.2)))
    elif head == "plume":
        out.append(path("M%s %s A%s %s 0 0 1 %s %s Z" % (f(hx - S(7.5)), f(hy - S(1)), f(S(7.5)), f(S(7)), f(hx + S(7.5)),
                                                       f(hy - S(1))), fill="#c8d0dc", **k))
        out.append(path("M%s %s q%s %s %s %s" % (f(hx), f(hy - S(8)), f(S(-6)), f(S(-6)), f(S(-2)), f(S(-12))),
                        stroke=hair, width=S(3)))
    # props
    px, py = hand
    if prop == "can":
        out.append(rect(px - S(1), py - S(1), S(6), S(5), S(1), fill="#5aa0e0", **k))
    elif prop == "scope":
        out.append(line([(px, py), (px + S(6), py - S(6))], stroke="#d8b050", width=S(2.4)))
    elif prop == "pick":
        out.append(line([(px, py + S(3)), (px, py - S(8))], stroke=TIMBER, width=S(1.6)))
        out.append(path("M%s %s q%s %s %s 0" % (f(px - S(5)), f(py - S(6)), f(S(5)), f(S(-4)), f(S(10))),
                        stroke="#8a90a8", width=S(2)))
    elif prop == "pipe":
        out.append(line([(hx + S(3), hy + S(3)), (hx + S(8), hy + S(5))], stroke=TIMBER, width=S(1.4)))
    elif prop == "bread":
        out.append(ellipse(px + S(2), py, S(4), S(2.5), fill="#e8a050", **k))
    elif prop == "staff":
        out.append(line([(px, py + S(14)), (px, py - S(12))], stroke=TIMBER, width=S(1.8)))
        out.append(circle(px, py - S(13), S(2.5), fill="#7af0e0", **k))
    elif prop == "spyglass":
        out.append(line([(px, py), (px + S(5), py - S(3))], stroke="#d8b050", width=S(2.6)))
    elif prop == "axe":
        out.append(line([(px, py + S(4)), (px, py - S(9))], stroke=TIMBER, width=S(1.6)))
        out.append(path("M%s %s l%s %s l0 %s Z" % (f(px), f(py - S(9)), f(S(5)), f(S(-2)), f(S(7))), fill="#c8d0dc", **k))
    elif prop == "plans":
        out.append(rect(px - S(1), py - S(3), S(7), S(5), S(1), fill="#bfe6ff", **k))
    elif prop == "bow_weapon":
        out.append(path("M%s %s q%s %s 0 %s" % (f(px + S(2)), f(py - S(7)), f(S(5)), f(S(7)), f(S(14))), stroke=TIMBER,
                        width=S(1.4)))
    elif prop == "mug":
        out.append(rect(px - S(1), py - S(2), S(5), S(6), S(1), fill=GOLD, **k))
        out.append(rect(px - S(1), py - S(3), S(5), S(2), S(1), fill=WHITE))
    elif prop == "spear":
        out.append(line([(px, py + S(14)), (px, py - S(14))], stroke=TIMBER, width=S(1.4)))
        out.append(poly([(px - S(2), py - S(13)), (px, py - S(19)), (px + S(2), py - S(13))], fill="#c8d0dc", **k))
    svg.add("".join(out))


def man(name):
    def draw(svg, cel):
        person(svg, name, 2, 5, 1.0, cel)
    return draw


def man_preview(name):
    def draw(svg, cel):
        w, h = svg.width, svg.height
        g = svg.radial([(0, "#fff3c8"), (1, "#f0b860")], 0.5, 0.4, 0.7)
        svg.add(rect(2, 2, w - 4, h - 4, 18, fill=g, stroke=OUTLINE, width=2))
        svg.add(ellipse(w / 2, h - 18, 44, 8, fill=SHADOW, opacity=0.25))
        person(svg, name, w / 2 - 13 * 3.6, h - 18 - 42 * 3.6, 3.6, 0)
    return draw


# --- upgrade screen ---

def upgrade_background(svg, cel):
    w, h = svg.width, svg.height
    svg.add(lib.panel_frame(svg, -10, 6, w + 20, h, 22, "#2a5688", "#e9a441", "#9a5a1c", width=3))
    for x in range(40, w, 135):
        svg.add(circle(x + 28, 14, 3.5, fill="#fff0b0", stroke=OUTLINE, width=1))


def upgrade_foreground(svg, cel):
    w, h = svg.width, svg.height
    # a rope along the top edge with hanging tassels
    svg.add(path("M0 10 Q%s 22 %s 10 T%s 10" % (f(w / 4), f(w / 2), f(w)), stroke=OUTLINE, width=5))
    svg.add(path("M0 10 Q%s 22 %s 10 T%s 10" % (f(w / 4), f(w / 2), f(w)), stroke="#e6c88c", width=3))
    for x in (134, 269, 404, 539, 660):
        svg.add(circle(x, 17, 4, fill="#e8463f", stroke=OUTLINE, width=1.2))


def upgrade_slot(highlight):
    def draw(svg, cel):
        w, h = svg.width, svg.height
        if highlight:
            g = svg.radial([(0, "#fff6b0", 0.7), (1, "#fff6b0", 0)], 0.4, 0.5, 0.6)
            svg.add(rect(1, 1, w - 2, h - 2, 14, fill=g, stroke="#ffe070", width=3))
            return
        g = svg.linear([(0, "#163050"), (1, "#24507e")])
        svg.add(rect(2, 2, w - 4, h - 4, 14, fill=g, stroke=OUTLINE, width=1.5))
        svg.add(rect(4, 4, w - 44, h - 8, 10, fill="#cfe8ff", opacity=0.18))
        # a little pennant on the slot's right side
        svg.add(line([(w - 20, 12), (w - 20, h - 14)], stroke="#e6c88c", width=2))
        svg.add(path("M%s 14 L%s 22 L%s 30 Z" % (f(w - 19), f(w - 6), f(w - 19)), fill="#f7cd3c", stroke=OUTLINE,
                     width=1))
        svg.add(poly(lib.star_points(w - 20, h - 22, 6, 2.6), fill="#fff0b0", stroke=OUTLINE, width=0.8, opacity=0.8))
    return draw


def upgrade_button(colour, pressed=False, mark=None):
    def draw(svg, cel):
        w, h = svg.width, svg.height
        from art_ui import button_face
        button_face(svg, w, h, colour, pressed, radius=10)
        if mark == "tick":
            svg.add(path("M10 %s l5 5 l9 -10" % f(h / 2), stroke=WHITE, width=2.5))
    return draw


def rounded_mask(radius):
    def draw(svg, cel):
        svg.add(rect(1, 1, svg.width - 4, svg.height - 5, radius, fill=WHITE))
    return draw


def side_back(svg, cel):
    """A wooden sign on two ropes for the back button; clear below it (the hit test reads the alpha,
    and the continue button lies under its lower part)."""
    w, h = svg.width, svg.height
    for x in (30, w - 30):
        svg.add(line([(x, 0), (x, 12)], stroke=OUTLINE, width=3))
        svg.add(line([(x, 0), (x, 12)], stroke="#e6c88c", width=1.5))
    g = svg.linear([(0, "#d89a50"), (1, "#8a5222")])
    svg.add(group(rect(6, 8, w - 8, 54, 12, fill=SHADOW), opacity=0.35, filt=svg.blur(2)))
    svg.add(rect(4, 4, w - 8, 54, 12, fill=g, stroke=OUTLINE, width=2))
    svg.add(rect(9, 8, w - 18, 5, 2.5, fill=WHITE, opacity=0.35))
    for x in (14, w - 14):
        svg.add(circle(x, 31, 3, fill="#fff0b0", stroke=OUTLINE, width=1))


def side_button(pressed):
    def draw(svg, cel):
        w, h = svg.width, svg.height
        from art_ui import button_face
        button_face(svg, w, h, "#3f8fe0", pressed, radius=10)
        dy = 1 if pressed else 0
        # a curved arrow back to the menu
        arrow = "M%s %s Q%s %s %s %s" % (f(w / 2 + 14), f(h / 2 + 6 + dy), f(w / 2 + 14), f(h / 2 - 9 + dy),
                                         f(w / 2 - 6), f(h / 2 - 9 + dy))
        svg.add(path(arrow, stroke=OUTLINE, width=6))
        svg.add(path(arrow, stroke=WHITE, width=3.5))
        svg.add(poly([(w / 2 - 6, h / 2 - 16 + dy), (w / 2 - 16, h / 2 - 9 + dy), (w / 2 - 6, h / 2 - 2 + dy)], fill=WHITE,
                     stroke=OUTLINE, width=1.4))
    return draw


def register(gfx_ids):
    """gfx_ids: the falling pictures that the town file names."""
    Bd = "Buildings"
    image(Bd, "TOWN_SKY_BACK", "town/sky", 800, 600, sky)
    image(Bd, "TOWN_CLOUDS", "town/clouds", 800, 180, clouds)
    image(Bd, "TOWN_BACKGROUND_FIELD", "town/ground", 800, 600, ground)
    image(Bd, "TOWN_BACKGROUND_WAVES", "town/waves", 800, 110, waves)
    for bid, name, x, y, w, h in BUILDINGS:
        up = name.upper()
        if name == "watermill":
            image(Bd, "TOWN_BUILDING_" + up, "town/buildings/" + name, w, h, building_draw(name, w, h, "building"),
                  cels=4, note="hit", cols=4, anim="loop", framedelay=10)
        else:
            image(Bd, "TOWN_BUILDING_" + up, "town/buildings/" + name, w, h, building_draw(name, w, h, "building"),
                  note="hit")
        image(Bd, "TOWN_PREVIEW_" + up, "town/previews/" + name, 80, 80, building_draw(name, w, h, "preview"))
        if "TOWN_GFX_" + up in gfx_ids:
            image(Bd, "TOWN_GFX_" + up, "town/gfx/" + name, w, h, building_draw(name, w, h, "gfx"))

    image(Bd, "UPGRADE_PANEL_BACKGROUND", "upgrade/panel_background", 800, 160, upgrade_background)
    image(Bd, "UPGRADE_PANEL_FOREGROUND", "upgrade/panel_foreground", 800, 160, upgrade_foreground)
    image(Bd, "UPGRADE_PANEL_SLOT", "upgrade/panel_slot", 129, 88, upgrade_slot(False))
    image(Bd, "UPGRADE_PANEL_SLOT_HILIGHT", "upgrade/panel_slot_hilight", 129, 88, upgrade_slot(True))
    image(Bd, "UPGRADE_BUTTON_BUY", "upgrade/button_buy", 103, 36, upgrade_button("#3cb45a"))
    image(Bd, "UPGRADE_BUTTON_BUY_DOWN", "upgrade/button_buy_down", 103, 36, upgrade_button("#3cb45a", True))
    image(Bd, "UPGRADE_BUTTON_NOT", "upgrade/button_not", 103, 36, upgrade_button("#8a8aa0"))
    image(Bd, "UPGRADE_BUTTON_BOUGHT", "upgrade/button_bought", 103, 36, upgrade_button("#3f8fe0", mark="tick"))
    image(Bd, "UPGRADE_BUTTON_MASK", "upgrade/button_mask", 103, 36, rounded_mask(10))
    image(Bd, "UPGRADE_BUTTON_CONTINUE", "upgrade/button_continue", 126, 56, upgrade_button("#f5942c"))
    image(Bd, "UPGRADE_BUTTON_CONTINUE_DOWN", "upgrade/button_continue_down", 126, 56, upgrade_button("#f5942c", True))
    image(Bd, "UPGRADE_BUTTON_CONTINUE_MASK", "upgrade/button_continue_mask", 126, 56, rounded_mask(10))
    image(Bd, "UPGRADE_SIDE_BUTTON_BACK", "upgrade/side_back", 150, 190, side_back, note="hit")
    image(Bd, "UPGRADE_SIDE_BUTTON", "upgrade/side_button", 90, 40, side_button(False))
    image(Bd, "UPGRADE_SIDE_BUTTON_DOWN", "upgrade/side_button_down", 90, 40, side_button(True))
    image(Bd, "UPGRADE_SIDE_BUTTON_MASK", "upgrade/side_button_mask", 90, 40, rounded_mask(10))

    T = "TownAnimation"
    for mid, name, x, y in PEOPLE:
        up = name.upper()
        image(T, "TOWN_MAN_" + up, "town/people/" + name, MAN_W, MAN_H, man(name), cels=4, cols=4, anim="loop",
              framedelay=25)
        image(T, "TOWN_MAN_PREVIEW_" + up, "town/people/preview_" + name, 140, 190, man_preview(name))
