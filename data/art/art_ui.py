"""The shell's pictures: splash and loading, menu, windows, buttons, controls, cursors, glints, help
pictures, effect and particle sprites."""
import math

import lib
from lib import (OUTLINE, SHADOW, WHITE, circle, ellipse, f, group, lighten, line, path, poly, rect, shine_ellipse,
                 text)
from registry import image

# The shell's palette.
WOOD = "#e9a441"       # warm golden rim
WOOD_DARK = "#9a5a1c"
NAVY = "#2d5c8f"       # window boards
NAVY_DARK = "#1c3658"
WELL = "#173052"
PARCHMENT = "#fbeccb"
ORANGE = "#f5942c"
RED = "#e84a3c"
GREEN = "#3cb45a"
BLUE = "#3f8fe0"
GOLD = "#f7cd3c"
LOGO_FONT = "Lobster Two"


# --- shared pieces ---

def window_board(svg, w, h, wells=(), light_wells=(), caption=True, caption_top=29):
    svg.add(lib.panel_frame(svg, 4, 4, w - 10, h - 12, 26, NAVY, WOOD, WOOD_DARK, width=3))
    # a soft pattern of diagonal light on the board
    pat = svg.linear([(0, WHITE, 0.10), (0.5, WHITE, 0), (1, WHITE, 0.05)], 0, 0, 1, 1)
    svg.add(rect(11, 11, w - 24, h - 26, 20, fill=pat))
    if caption:
        cw = min(w - 70, 320)
        cx = (w - cw) / 2
        grad = svg.linear([(0, lighten(ORANGE, 0.35)), (1, lighten(ORANGE, -0.2))])
        ct = caption_top
        svg.add(group(rect(cx + 2, ct + 4, cw, 46, 23, fill=SHADOW), opacity=0.35, filt=svg.blur(2)))
        svg.add(rect(cx, ct, cw, 46, 23, fill=grad, stroke=OUTLINE, width=2))
        svg.add(rect(cx + 10, ct + 3, cw - 20, 9, 4.5, fill=WHITE, opacity=0.35))
        for sx in (cx + 14, cx + cw - 14):
            svg.add(circle(sx, ct + 23, 4, fill=lighten(WOOD, 0.4), stroke=OUTLINE, width=1.2))
    for (x, y, ww, hh) in wells:
        grad = svg.linear([(0, lighten(WELL, -0.2)), (1, lighten(WELL, 0.1))])
        svg.add(rect(x, y, ww, hh, 14, fill=grad, stroke=lighten(NAVY, 0.25), width=1.5))
        svg.add(rect(x + 2, y + 2, ww - 4, 6, 3, fill=SHADOW, opacity=0.35))
    for (x, y, ww, hh) in light_wells:
        grad = svg.linear([(0, lighten(PARCHMENT, 0.3)), (1, lighten(PARCHMENT, -0.08))])
        svg.add(rect(x, y, ww, hh, 14, fill=grad, stroke=WOOD_DARK, width=2))
    # rivets in the rim's corners
    for (rx, ry) in ((20, 20), (w - 26, 20), (20, h - 28), (w - 26, h - 28)):
        svg.add(circle(rx, ry, 4.5, fill=lighten(WOOD, 0.5), stroke=OUTLINE, width=1.2))


def pill(x, y, w, h):
    def shape(**kw):
        return rect(x, y, w, h, h / 2, **kw)
    return shape


def button_face(svg, w, h, colour, pressed, rim=GOLD, radius=None, face=None):
    """A glossy pill button; pressed: darker, sunk by a pixel, without the drop shadow. face: the
    height of the face (less than the image where the label sits high), h - 5 by default."""
    h = (h - 5 if face is None else face) + 5
    r = h / 2 if radius is None else radius
    dy = 1 if pressed else 0
    if not pressed:
        svg.add(group(rect(2, 3, w - 4, h - 4, r, fill=SHADOW), opacity=0.4, filt=svg.blur(1.5)))
    base = lighten(colour, -0.18) if pressed else colour
    rim_grad = svg.linear([(0, lighten(rim, 0.5)), (1, lighten(rim, -0.35))])
    svg.add(rect(1, 1 + dy, w - 4, h - 5, r, fill=rim_grad, stroke=OUTLINE, width=1.6))
    grad = svg.linear([(0, lighten(base, 0.4 if not pressed else 0.15)), (0.5, base), (1, lighten(base, -0.3))])
    svg.add(rect(4, 4 + dy, w - 10, h - 11, max(r - 3, 2), fill=grad))
    if not pressed:
        gl = svg.linear([(0, WHITE, 0.7), (1, WHITE, 0.05)])
        svg.add(rect(9, 6 + dy, w - 20, (h - 11) * 0.42, max(r - 6, 2), fill=gl))


def mask_of(draw_shape):
    """A white silhouette for darkening masks and hit tests."""
    def draw(svg, cel):
        svg.add(draw_shape(fill=WHITE))
    return draw


# --- splash and loading ---

def logo(svg, cx, cy, size, shadow=True):
    """The game's name in its logo letters: golden, outlined, lit from the top left."""
    grad = svg.linear([(0, "#fff3a8"), (0.45, GOLD), (1, "#e07a16")])
    if shadow:
        svg.add(group(text(cx + 3, cy + 5, "Kelvarra", size, SHADOW, family=LOGO_FONT, style="italic",
                           stroke=SHADOW, width=size * 0.16), opacity=0.5, filt=svg.blur(3)))
    svg.add(text(cx, cy, "Kelvarra", size, grad, family=LOGO_FONT, style="italic", stroke=OUTLINE,
                 width=size * 0.13))
    svg.add(text(cx, cy, "Kelvarra", size, "none", family=LOGO_FONT, style="italic", stroke="#fff7d0",
                 width=size * 0.025, opacity=0.6))


def little_bricks(svg, x, y, s, colours):
    for i, c in enumerate(colours):
        bx = x + i * (s + 6)
        svg.add(lib.glossy(svg, lambda bx=bx, **kw: rect(bx, y, s, s, s * 0.25, **kw), c, width=2))
        svg.add(shine_ellipse(svg, bx + s * 0.35, y + s * 0.3, s * 0.25, s * 0.14))


def splash_brand1(svg, cel):
    w, h = svg.width, svg.height
    glow = svg.radial([(0, "#ffe9a0", 0.55), (0.6, "#ff9d3c", 0.15), (1, "#ff9d3c", 0)])
    svg.add(ellipse(w / 2, h / 2, w / 2, h / 2, fill=glow))
    # rays that fade out before the picture's edge (it is drawn on black)
    fade = svg.radial([(0, WHITE, 1), (0.7, WHITE, 0.5), (1, WHITE, 0)])
    mid = svg.uid("m")
    svg.defs.append('<mask id="%s"><ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/></mask>'
                    % (mid, f(w / 2), f(h / 2), f(w / 2), f(h / 2), fade))
    rays = ""
    for i in range(16):
        a = math.radians(i * 22.5)
        rays += poly([(w / 2, h / 2), (w / 2 + math.cos(a - 0.06) * w, h / 2 + math.sin(a - 0.06) * w),
                      (w / 2 + math.cos(a + 0.06) * w, h / 2 + math.sin(a + 0.06) * w)], fill="#ffe6a0", opacity=0.12)
    svg.add('<g mask="url(#%s)">%s</g>' % (mid, rays))
    logo(svg, w / 2, h / 2 + 30, 120)
    little_bricks(svg, w / 2 - 118, h / 2 + 70, 34,
                  [lib.HUES["red"], lib.HUES["yellow"], lib.HUES["green"], lib.HUES["sky"], lib.HUES["purple"]])


def splash_brand2(svg, cel):
    w, h = svg.width, svg.height
    glow = svg.radial([(0, "#7fd0ff", 0.45), (1, "#2060a0", 0)])
    svg.add(ellipse(w / 2, h / 2, w / 2, h / 2, fill=glow))
    town_silhouette(svg, w / 2 - 150, h / 2 - 10, 300)
    logo(svg, w / 2, h / 2 + 95, 64)
    svg.add(text(w / 2, h / 2 + 130, "chains of bricks build a town", 18, "#dff3ff", family="Comfortaa"))


def town_silhouette(svg, x, y, w):
    """Small houses and a tower on a hill, for the splash."""
    hill = svg.linear([(0, "#8fe06a"), (1, "#3c9a45")])
    svg.add(path("M%s %s Q%s %s %s %s Z" % (f(x), f(y + 60), f(x + w / 2), f(y - 20), f(x + w), f(y + 60)),
                 fill=hill, stroke=OUTLINE, width=2))
    houses = [(x + 60, y + 20, 36, "#f6e2b8", RED), (x + 110, y + 6, 44, "#fff0d0", BLUE),
              (x + 170, y + 12, 38, "#f6e2b8", ORANGE)]
    for hx, hy, hw, wall, roof in houses:
        svg.add(rect(hx, hy, hw, hw * 0.8, 2, fill=wall, stroke=OUTLINE, width=1.6))
        svg.add(poly([(hx - 5, hy + 2), (hx + hw / 2, hy - hw * 0.55), (hx + hw + 5, hy + 2)], fill=roof,
                     stroke=OUTLINE, width=1.6))
        svg.add(rect(hx + hw * 0.4, hy + hw * 0.4, hw * 0.22, hw * 0.4, 1, fill="#7a4a24"))
    svg.add(rect(x + 225, y - 30, 20, 70, 2, fill="#e8dcc8", stroke=OUTLINE, width=1.6))
    svg.add(poly([(x + 220, y - 28), (x + 235, y - 60), (x + 250, y - 28)], fill=BLUE, stroke=OUTLINE, width=1.6))


def splash_studio(svg, cel):
    w, h = svg.width, svg.height
    cx, cy = w / 2, h / 2 - 20
    # a quill over an open book
    book = svg.linear([(0, "#fff8e6"), (1, "#e6cfa0")])
    svg.add(path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (
        f(cx - 80), f(cy + 10), f(cx - 40), f(cy - 8), f(cx), f(cy + 12), f(cx), f(cy + 52), f(cx - 40),
        f(cy + 32), f(cx - 80), f(cy + 50)), fill=book, stroke=OUTLINE, width=2))
    svg.add(path("M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s Z" % (
        f(cx + 80), f(cy + 10), f(cx + 40), f(cy - 8), f(cx), f(cy + 12), f(cx), f(cy + 52), f(cx + 40),
        f(cy + 32), f(cx + 80), f(cy + 50)), fill=book, stroke=OUTLINE, width=2))
    feather = svg.linear([(0, "#bfe8ff"), (1, "#3f7fd0")])
    svg.add(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (f(cx + 6), f(cy + 20), f(cx + 10), f(cy - 50),
                                                      f(cx + 60), f(cy - 70), f(cx + 40), f(cy - 20), f(cx + 6),
                                                      f(cy + 20)), fill=feather, stroke=OUTLINE, width=2))
    svg.add(text(cx, cy + 100, "Quorel Studio", 40, "#fff3d6", family="Comfortaa", stroke=OUTLINE, width=5))
    svg.add(text(cx, cy + 126, "presents", 16, "#cfe6ff", family="Comfortaa", weight="normal"))


def loading_back(svg, cel):
    w, h = svg.width, svg.height
    sky = svg.linear([(0, "#2a4f9a"), (0.55, "#5fa6e8"), (1, "#ffd9a0")])
    svg.add(rect(0, 0, w, h, 0, fill=sky))
    sun = svg.radial([(0, "#fff6c8", 1), (0.35, "#ffe08a", 0.8), (1, "#ffb050", 0)])
    svg.add(circle(560, 330, 200, fill=sun))
    for i, (hx, hy, hw, col) in enumerate(((-80, 430, 520, "#4f9a4a"), (300, 450, 640, "#5cae52"),
                                           (-60, 500, 940, "#3f8a43"))):
        svg.add(ellipse(hx + hw / 2, hy + 140, hw / 2, 170, fill=col, stroke=lighten(col, -0.3), width=2))
    town_silhouette(svg, 250, 390, 300)
    logo(svg, w / 2, 230, 130)
    svg.add(text(w / 2, 285, "a puzzle of chains and towns", 22, "#fff4d8", family="Comfortaa", stroke=OUTLINE,
                 width=4))
    # the bar's trough along the bottom edge
    svg.add(rect(14, h - 52, w - 28, 38, 19, fill=SHADOW, opacity=0.55))
    svg.add(rect(18, h - 48, w - 36, 30, 15, fill="#102540", stroke=WOOD, width=3))
    svg.add(text(w / 2, h - 60, "Loading...", 18, WHITE, family="Comfortaa", stroke=OUTLINE, width=4))


def loading_progress(svg, cel):
    w, h = svg.width, svg.height
    grad = svg.linear([(0, "#fff6a0"), (0.5, "#f7b733"), (1, "#d96d12")])
    svg.add(rect(22, h - 44, w - 44, 22, 11, fill=grad))
    svg.add(rect(28, h - 42, w - 56, 7, 3.5, fill=WHITE, opacity=0.55))


# --- menu ---

def menu_back(svg, cel):
    w, h = svg.width, svg.height
    # a curved wooden stage in the bottom-right corner, open to the left
    d = "M%s %s Q%s %s %s %s L%s %s L%s %s Q%s %s %s %s Z" % (
        f(40), f(h), f(60), f(78), f(260), f(70), f(w), f(40), f(w), f(h), f(w / 2), f(h), f(40), f(h))

    def shape(**kw):
        return path(d, **kw)
    svg.add(group(shape(fill=SHADOW), transform="translate(-3 -4)", opacity=0.35, filt=svg.blur(4)))
    grad = svg.linear([(0, lighten(NAVY, 0.2)), (1, NAVY_DARK)])
    svg.add(shape(fill=grad, stroke=WOOD, width=6))
    svg.add(shape(stroke=OUTLINE, width=2))
    # the plaque under the welcome line
    svg.add(rect(64, 100, 190, 32, 16, fill=WELL, stroke=lighten(NAVY, 0.3), width=1.5))
    for x in range(300, w, 70):
        svg.add(circle(x, 52 + (x - 300) * -0.012 * 1, 3.5, fill=lighten(WOOD, 0.4), stroke=OUTLINE, width=1))


def menu_round(colour):
    def draw(svg, cel):
        pressed = cel == 1
        w, h = svg.width, svg.height
        cx, cy, rx, ry = w / 2 - 1, h / 2 - 1, w / 2 - 4, h / 2 - 4
        if not pressed:
            svg.add(group(ellipse(cx + 3, cy + 4, rx, ry, fill=SHADOW), opacity=0.4, filt=svg.blur(2)))
        dy = 1 if pressed else 0
        rim = svg.linear([(0, lighten(GOLD, 0.55)), (1, lighten(GOLD, -0.4))])
        svg.add(ellipse(cx, cy + dy, rx, ry, fill=rim, stroke=OUTLINE, width=2))
        base = lighten(colour, -0.2) if pressed else colour
        grad = svg.radial([(0, lighten(base, 0.5)), (0.6, base), (1, lighten(base, -0.35))], 0.38, 0.32, 0.7)
        svg.add(ellipse(cx, cy + dy, rx - 7, ry - 7, fill=grad, stroke=lighten(base, -0.45), width=1.5))
        if not pressed:
            svg.add(shine_ellipse(svg, cx - 12, cy - 22, rx * 0.45, ry * 0.22, 0.75))
    return draw


def menu_round_mask(svg, cel):
    w, h = svg.width, svg.height
    svg.add(ellipse(w / 2 - 1, h / 2 - 1, w / 2 - 4, h / 2 - 4, fill=WHITE))


def menu_pill(colour):
    def draw(svg, cel):
        button_face(svg, svg.width, svg.height, colour, cel == 1)
    return draw


def pill_mask(svg, cel, face=None):
    fh = svg.height - 5 if face is None else face
    svg.add(rect(1, 1, svg.width - 4, fh, fh / 2, fill=WHITE))


def change_profile(svg, cel):
    w = svg.width
    c = w / 2
    svg.add(group(circle(c + 1.5, c + 2, c - 2, fill=SHADOW), opacity=0.4, filt=svg.blur(1.2)))
    grad = svg.radial([(0, lighten(GREEN, 0.5)), (1, lighten(GREEN, -0.3))], 0.35, 0.3, 0.75)
    svg.add(circle(c - 0.5, c - 0.5, c - 2.5, fill=grad, stroke=OUTLINE, width=1.6))
    # a little person with a turning arrow: change the player
    svg.add(circle(c - 0.5, c - 6, 5, fill=WHITE, stroke=OUTLINE, width=1))
    svg.add(path("M%s %s Q%s %s %s %s Z" % (f(c - 10), f(c + 9), f(c - 0.5), f(c - 6), f(c + 9), f(c + 9)),
                 fill=WHITE, stroke=OUTLINE, width=1))
    svg.add(path("M%s %s A11 11 0 0 1 %s %s" % (f(c + 8), f(c - 9), f(c + 11), f(c + 3)), stroke=GOLD, width=2.4))
    svg.add(poly([(c + 8, c + 2), (c + 14, c + 1), (c + 11, c + 7)], fill=GOLD))


def change_profile_mask(svg, cel):
    c = svg.width / 2
    svg.add(circle(c - 0.5, c - 0.5, c - 2.5, fill=WHITE))


def menu_title(svg, cel):
    w, h = svg.width, svg.height
    # a ribbon board hanging from the top
    d = "M0 0 L%s 0 Q%s %s %s %s L%s %s Q%s %s %s %s L0 %s Z" % (
        f(w - 10), f(w), f(10), f(w - 14), f(40), f(w - 40), f(h - 30), f(w / 2), f(h + 2), f(20), f(h - 22), f(h - 30))

    def shape(**kw):
        return path(d, **kw)
    svg.add(group(shape(fill=SHADOW), transform="translate(2 4)", opacity=0.35, filt=svg.blur(4)))
    grad = svg.linear([(0, lighten(NAVY, 0.15)), (1, NAVY_DARK)])
    svg.add(shape(fill=grad, stroke=WOOD, width=6))
    svg.add(shape(stroke=OUTLINE, width=2))
    logo(svg, w / 2 - 6, 98, 92)


# --- window buttons, controls ---

# The window buttons' labels sit above the image's middle (their baseline is worked out from the
# button's height): the faces are shorter than the images, centred on the label.
WINDOW_FACE = 34
SMALL_FACE = 31


def window_button(svg, cel):
    button_face(svg, svg.width, svg.height, ORANGE, cel == 1, face=WINDOW_FACE)


def small_button(svg, cel):
    button_face(svg, svg.width, svg.height, BLUE, cel == 1, face=SMALL_FACE)


def gate(svg, cel):
    """A round iris shutter: cel 0 closed; each later cel opens it wider; past the last, nothing."""
    n = 8
    w = svg.width
    c = w / 2
    openness = cel / float(n)
    r = c - 1
    clip = svg.clip(circle(c, c, r, fill=WHITE))
    blades = []
    for i in range(6):
        a = math.radians(i * 60 + openness * 50)
        hole = r * openness * 1.05
        # each blade: a wedge from the rim inwards, pushed out as the iris opens
        p = []
        for t in range(9):
            ang = a + math.radians(t * 75 / 8.0)
            p.append((c + math.cos(ang) * (r + 4), c + math.sin(ang) * (r + 4)))
        inner1 = (c + math.cos(a + math.radians(75)) * hole, c + math.sin(a + math.radians(75)) * hole)
        inner0 = (c + math.cos(a + math.radians(15)) * hole, c + math.sin(a + math.radians(15)) * hole)
        p += [inner1, inner0]
        steel = svg.linear([(0, lighten("#8ea4c8", 0.35 - 0.1 * (i % 3))), (1, lighten("#4e6288", -0.05 * (i % 2)))],
                           0, 0, 1, 1)
        blades.append(poly(p, fill=steel, stroke=OUTLINE, width=1.2))
    alpha = 1.0 - max(0.0, openness - 0.55) * 1.6
    svg.add(group(blades, clip=clip, opacity=max(alpha, 0.15)))
    svg.add(circle(c, c, r - 0.5, stroke=OUTLINE, width=1.5, opacity=max(alpha, 0.15)))
    if cel == 0:
        svg.add(circle(c, c, 4, fill="#c8d4ea", stroke=OUTLINE, width=1.2))
        svg.add(shine_ellipse(svg, c - 6, c - 9, c * 0.45, c * 0.2, 0.45))


def checkbox(checked):
    def draw(svg, cel):
        w = svg.width
        svg.add(group(rect(3, 4, w - 6, w - 6, 7, fill=SHADOW), opacity=0.4, filt=svg.blur(1.2)))
        grad = svg.linear([(0, lighten(WELL, -0.1)), (1, lighten(WELL, 0.25))])
        svg.add(rect(2, 2, w - 6, w - 6, 7, fill=grad, stroke=WOOD, width=2.5))
        svg.add(rect(2, 2, w - 6, w - 6, 7, stroke=OUTLINE, width=1))
        if checked:
            tick = "M%s %s L%s %s L%s %s" % (f(8), f(16), f(14), f(23), f(27), f(6))
            svg.add(path(tick, stroke=OUTLINE, width=6.5))
            svg.add(path(tick, stroke="#8ff06a", width=3.8))
    return draw


def slider_track(svg, cel):
    w, h = svg.width, svg.height
    grad = svg.linear([(0, lighten(WELL, -0.3)), (1, lighten(WELL, 0.2))])
    svg.add(rect(1, h / 2 - 6, w - 2, 12, 6, fill=grad, stroke=WOOD, width=2))
    svg.add(rect(1, h / 2 - 6, w - 2, 12, 6, stroke=OUTLINE, width=0.8))
    svg.add(rect(8, h / 2 - 1, w - 16, 2, 1, fill=lighten(WELL, 0.4), opacity=0.7))


def slider_thumb(svg, cel):
    w, h = svg.width, svg.height
    svg.add(group(rect(4, 4, w - 6, h - 6, 8, fill=SHADOW), opacity=0.4, filt=svg.blur(1.2)))
    grad = svg.linear([(0, lighten(GOLD, 0.5)), (1, lighten(GOLD, -0.3))], 0.2, 0, 0.8, 1)
    svg.add(rect(2, 2, w - 6, h - 6, 8, fill=grad, stroke=OUTLINE, width=1.8))
    for x in (w / 2 - 5, w / 2 - 1, w / 2 + 3):
        svg.add(rect(x - 1, 9, 2, h - 20, 1, fill=lighten(WOOD_DARK, -0.1), opacity=0.6))
    svg.add(rect(6, 4, w - 14, 5, 2.5, fill=WHITE, opacity=0.5))


def slider_label(svg, cel):
    w, h = svg.width, svg.height
    grad = svg.linear([(0, lighten(NAVY, 0.3)), (1, lighten(NAVY, -0.1))])
    svg.add(rect(1, 1, w - 2, h - 2, h / 2 - 1, fill=grad, stroke=OUTLINE, width=1.5))
    svg.add(rect(6, 3, w - 12, 5, 2.5, fill=WHITE, opacity=0.25))


def edit_slot(svg, cel):
    w, h = svg.width, svg.height
    grad = svg.linear([(0, lighten(WELL, -0.25)), (1, lighten(WELL, 0.15))])
    svg.add(rect(1, 1, w - 2, h - 2, 12, fill=grad, stroke=WOOD, width=2.5))
    svg.add(rect(1, 1, w - 2, h - 2, 12, stroke=OUTLINE, width=1))
    svg.add(rect(5, 4, w - 10, 5, 2.5, fill=SHADOW, opacity=0.4))


def profile_slot(svg, cel):
    w, h = svg.width, svg.height
    svg.add(group(rect(3, 4, w - 5, h - 5, 14, fill=SHADOW), opacity=0.35, filt=svg.blur(1.5)))
    grad = svg.linear([(0, lighten(BLUE, 0.3)), (1, lighten(BLUE, -0.3))])
    svg.add(rect(1, 1, w - 4, h - 4, 14, fill=grad, stroke=OUTLINE, width=1.6))
    svg.add(rect(8, 4, w - 18, 8, 4, fill=WHITE, opacity=0.35))


def profile_slot_mask(svg, cel):
    svg.add(rect(1, 1, svg.width - 4, svg.height - 4, 14, fill=WHITE))


def round_sign(colour, symbol):
    def draw(svg, cel):
        w = svg.width
        c = w / 2
        svg.add(group(circle(c + 1, c + 1.5, c - 1.5, fill=SHADOW), opacity=0.4, filt=svg.blur(1)))
        grad = svg.radial([(0, lighten(colour, 0.5)), (1, lighten(colour, -0.3))], 0.35, 0.3, 0.75)
        svg.add(circle(c - 0.5, c - 0.5, c - 2, fill=grad, stroke=OUTLINE, width=1.5))
        s = c * 0.45
        if symbol == "plus":
            svg.add(path("M%s %s H%s M%s %s V%s" % (f(c - s), f(c), f(c + s), f(c), f(c - s), f(c + s)),
                         stroke=WHITE, width=3.5))
        else:
            svg.add(path("M%s %s L%s %s M%s %s L%s %s" % (f(c - s * 0.8), f(c - s * 0.8), f(c + s * 0.8),
                                                         f(c + s * 0.8), f(c + s * 0.8), f(c - s * 0.8),
                                                         f(c - s * 0.8), f(c + s * 0.8)), stroke=WHITE, width=3.5))
    return draw


def profile_arrow(svg, cel):
    w, h = svg.width, svg.height
    p = [(2, 5), (w - 12, 5), (w - 12, 1), (w - 1, h / 2), (w - 12, h - 1), (w - 12, h - 5), (2, h - 5)]
    svg.add(lib.glossy(svg, lambda **kw: poly(p, **kw), GOLD, width=1.5))


# --- windows ---

def window(w, h, wells=(), light_wells=(), extra=None, caption_top=29):
    def draw(svg, cel):
        window_board(svg, w, h, wells, light_wells, caption_top=caption_top)
        if extra:
            extra(svg)
    return draw


def options_extra(svg):
    # the full-screen box's plate (label left of the box)
    svg.add(rect(70, 322, 262, 52, 16, fill=WELL, opacity=0.6))


def profile_extra(svg):
    svg.add(rect(44, 82, 312, 276, 16, fill=WELL, opacity=0.55))


def hint_board(svg, w, h, colour=PARCHMENT):
    svg.add(group(rect(5, 7, w - 8, h - 9, 20, fill=SHADOW), opacity=0.4, filt=svg.blur(3)))
    grad = svg.linear([(0, lighten(NAVY, 0.25)), (1, NAVY_DARK)])
    svg.add(rect(2, 2, w - 8, h - 9, 20, fill=grad, stroke=GOLD, width=3))
    svg.add(rect(2, 2, w - 8, h - 9, 20, stroke=OUTLINE, width=1.2))
    svg.add(rect(12, 6, w - 28, 8, 4, fill=WHITE, opacity=0.2))


def hint_field(svg, cel):
    hint_board(svg, svg.width, svg.height)


def hint_people(svg, cel):
    w, h = svg.width, svg.height
    hint_board(svg, w, h)
    # the portrait frame on the left
    svg.add(rect(14, 60, 172, h - 120, 16, fill=WELL, stroke=WOOD, width=2.5))
    for x, y in ((24, 70), (176, 70), (24, h - 70), (176, h - 70)):
        svg.add(circle(x, y, 3, fill=lighten(WOOD, 0.4)))
    svg.add(rect(196, 120, 266, 140, 12, fill=WELL, opacity=0.55))


def hint_building(svg, cel):
    w, h = svg.width, svg.height
    hint_board(svg, w, h)
    svg.add(rect(40, 64, w - 80, 130, 12, fill=WELL, opacity=0.6))
    svg.add(rect(70, 196, w - 110, 60, 12, fill=WELL, opacity=0.45))


def hint_arrow(svg, cel):
    """A long arrow, tip at the right: the hint window is placed over its tail, so only the part
    nearest the point shows."""
    w, h = svg.width, svg.height
    head = 34
    p = [(2, h * 0.36), (w - head, h * 0.3), (w - head, 3), (w - 2, h / 2), (w - head, h - 3), (w - head, h * 0.7),
         (2, h * 0.64)]
    svg.add(lib.glossy(svg, lambda **kw: path(lib.rounded_poly_path(p, 4), **kw), GOLD, width=2.2))
    svg.add(rect(8, h * 0.39, w - head - 14, 3, 1.5, fill=WHITE, opacity=0.6))


# --- glints, cursors ---

def glint(svg, cel):
    w = svg.width
    c = w / 2
    g = svg.radial([(0, WHITE, 1), (0.25, "#fff6c0", 0.8), (1, "#fff0a0", 0)])
    svg.add(poly(lib.star_points(c, c, c - 1, c * 0.12, 4), fill=g))
    svg.add(circle(c, c, c * 0.16, fill=WHITE))


def glint_glow(svg, cel):
    w = svg.width
    c = w / 2
    g = svg.radial([(0, "#fff8d8", 0.9), (0.5, "#ffd070", 0.35), (1, "#ffb040", 0)])
    svg.add(circle(c, c, c, fill=g))


def cursor_pointer(svg, cel):
    # the hot spot is the top-left pixel
    p = [(2, 2), (2, 25), (8, 19.5), (12.5, 29), (17, 27), (12.8, 18), (21, 18)]
    svg.add(group(poly(p, fill=SHADOW), transform="translate(1.5 2)", opacity=0.45, filt=svg.blur(1)))
    grad = svg.linear([(0, "#fffbe8"), (1, "#f2cf68")], 0, 0, 0.6, 1)
    svg.add(poly(p, fill=grad, stroke=OUTLINE, width=1.6))
    svg.add(line([(4.5, 7), (4.5, 19)], stroke=WHITE, width=1.2, opacity=0.9))


# --- help pictures ---

def mini_brick(svg, x, y, s, colour, shape="circle"):
    svg.add(lib.glossy(svg, lambda **kw: rect(x, y, s, s, s * 0.25, **kw), colour, width=1.5, shadow_dx=1,
                       shadow_dy=1.5))
    c = (x + s / 2, y + s / 2)
    if shape == "circle":
        svg.add(circle(c[0], c[1], s * 0.22, fill=WHITE, stroke=lighten(colour, -0.5), width=1))
    elif shape == "diamond":
        svg.add(poly([(c[0], c[1] - s * 0.28), (c[0] + s * 0.22, c[1]), (c[0], c[1] + s * 0.28),
                      (c[0] - s * 0.22, c[1])], fill=WHITE, stroke=lighten(colour, -0.5), width=1))
    else:
        svg.add(poly(lib.regular(c[0], c[1] + s * 0.04, s * 0.27, 3), fill=WHITE, stroke=lighten(colour, -0.5),
                     width=1))


def help_item1(svg, cel):
    """A chain of three like bricks being linked, neighbour to neighbour."""
    s = 30
    cols = [lib.HUES["red"], lib.HUES["red"], lib.HUES["sky"], lib.HUES["green"], lib.HUES["red"], lib.HUES["sky"]]
    shapes = ["diamond", "diamond", "circle", "triangle", "diamond", "circle"]
    for i in range(6):
        mini_brick(svg, 8 + (i % 3) * (s + 6), 10 + (i // 3) * (s + 8), s, cols[i], shapes[i])
    centre = [(8 + c * (s + 6) + s / 2, 10 + r * (s + 8) + s / 2) for c, r in ((0, 0), (1, 0), (1, 1))]
    svg.add(line(centre, stroke=OUTLINE, width=6, opacity=0.6))
    svg.add(line(centre, stroke=GOLD, width=3))
    for x, y in centre:
        svg.add(circle(x, y, 3.5, fill=WHITE, stroke=OUTLINE, width=1))
    cursor_at(svg, centre[2][0] + 2, centre[2][1] + 2)


def cursor_at(svg, x, y):
    p = [(0, 0), (0, 18), (5, 14), (8.5, 21), (11.5, 19.5), (8.5, 13), (14.5, 13)]
    p = [(px + x, py + y) for px, py in p]
    svg.add(poly(p, fill="#fffbe8", stroke=OUTLINE, width=1.3))


def help_item2(svg, cel):
    """Locked cells: a cleared chain frees the cells beneath."""
    s = 30
    for i in range(4):
        x = 6 + i * (s + 4)
        svg.add(rect(x, 40, s, s, 5, fill="#cfe6f0", stroke=OUTLINE, width=1.2))
        if i < 2:
            svg.add(rect(x + 2, 42, s - 4, s - 4, 4, stroke="#f0a030", width=3))
            svg.add(circle(x + s / 2, 55, 4, fill="#f0a030", stroke=OUTLINE, width=1))
        else:
            svg.add(poly(lib.star_points(x + s / 2, 55, 10, 4), fill="#fff3a0", stroke=OUTLINE, width=1))
    svg.add(path("M20 30 Q70 0 120 30", stroke=GOLD, width=2.5))
    svg.add(poly([(118, 22), (126, 33), (112, 33)], fill=GOLD))


def help_item3(svg, cel):
    """Resources fly to the town: a coin, a loaf, a log and a little house."""
    svg.add(circle(26, 40, 16, fill=GOLD, stroke=OUTLINE, width=1.6))
    svg.add(circle(26, 40, 10, stroke=lighten(GOLD, -0.4), width=1.5))
    svg.add(ellipse(58, 62, 17, 11, fill="#e8a050", stroke=OUTLINE, width=1.6))
    svg.add(path("M48 58 L52 55 M57 57 L61 54 M65 58 L69 55", stroke=lighten("#e8a050", -0.4), width=1.5))
    svg.add(rect(40, 16, 36, 14, 7, fill="#a86a34", stroke=OUTLINE, width=1.6))
    svg.add(ellipse(76, 23, 5, 7, fill="#e8c48a", stroke=OUTLINE, width=1.2))
    svg.add(path("M84 45 L100 45", stroke=WHITE, width=3))
    svg.add(poly([(100, 39), (108, 45), (100, 51)], fill=WHITE))
    svg.add(rect(110, 40, 24, 22, 2, fill="#f6e2b8", stroke=OUTLINE, width=1.4))
    svg.add(poly([(106, 42), (122, 26), (138, 42)], fill=RED, stroke=OUTLINE, width=1.4))


def studio_plate(svg, cel):
    w, h = svg.width, svg.height
    svg.add(rect(2, 4, w - 4, h - 8, (h - 8) / 2, fill=WELL, stroke=WOOD, width=2))
    svg.add(text(w / 2, h / 2 + 4, "Quorel Studio", 28, "#fff3d6", family="Comfortaa", stroke=OUTLINE, width=4))
    svg.add(text(w / 2, h / 2 + 22, "makers of Kelvarra", 11, "#cfe6ff", family="Comfortaa", weight="normal"))


# --- effects and particles (white, so that their colour comes from the tint) ---

def flare(svg, cel):
    w = svg.width
    c = w / 2
    g = svg.radial([(0, WHITE, 1), (0.2, WHITE, 0.6), (1, WHITE, 0)])
    svg.add(circle(c, c, c, fill=g))
    svg.add(poly(lib.star_points(c, c, c, c * 0.08, 4), fill=WHITE, opacity=0.9))
    svg.add(poly(lib.star_points(c, c, c * 0.6, c * 0.06, 4, rotation=-45), fill=WHITE, opacity=0.6))


def light_ball(svg, cel):
    w = svg.width
    c = w / 2
    r = c * (0.8 + 0.08 * math.sin(cel * math.pi / 2))
    g = svg.radial([(0, WHITE, 1), (0.35, "#fff0b0", 0.7), (1, "#ffb040", 0)])
    svg.add(circle(c, c, r, fill=g))
    for i in range(4):
        a = cel * 22.5 + i * 90
        svg.add(group(ellipse(c, c, c - 1, 1.6, fill=WHITE, opacity=0.5), transform="rotate(%s %s %s)" % (f(a), f(c), f(c))))


def fluid(variant):
    def draw(svg, cel):
        w, h = svg.width, svg.height
        g = svg.linear([(0, WHITE, 0), (0.5, WHITE, 1), (1, WHITE, 0)], 0, 0, 0, 1)
        if variant == 1:
            svg.add(rect(0, 0, w, h, 0, fill=g))
            col = svg.linear([(0, "#60d8ff", 0.9), (1, "#a080ff", 0.9)], 0, 0, 1, 0)
            svg.add(rect(0, h * 0.25, w, h * 0.5, h * 0.25, fill=col))
        else:
            for i in range(14):
                x = (i * 37) % w
                y = h / 2 + math.sin(i * 1.7) * h * 0.25
                svg.add(circle(x, y, 1.5 + (i % 3), fill=WHITE, opacity=0.8))
    return draw


def fluid_dot(svg, cel):
    c = svg.width / 2
    g = svg.radial([(0, WHITE, 1), (0.4, "#c8f0ff", 0.8), (1, "#60c0ff", 0)])
    svg.add(circle(c, c, c, fill=g))


def particle(kind):
    def draw(svg, cel):
        w = svg.width
        c = w / 2
        if kind == "spark":
            g = svg.radial([(0, WHITE, 1), (0.3, WHITE, 0.8), (1, WHITE, 0)])
            svg.add(circle(c, c, c, fill=g))
        elif kind == "star":
            svg.add(poly(lib.star_points(c, c, c - 1, c * 0.42), fill=WHITE))
        elif kind == "smoke":
            g = svg.radial([(0, WHITE, 0.85), (0.6, WHITE, 0.4), (1, WHITE, 0)])
            for dx, dy, r in ((0, 0, c), (-c * 0.3, -c * 0.2, c * 0.7), (c * 0.3, c * 0.1, c * 0.7)):
                svg.add(circle(c + dx, c + dy, r * 0.95, fill=g))
        else:  # a drop
            svg.add(path("M%s %s Q%s %s %s %s A%s %s 0 1 1 %s %s Q%s %s %s %s Z" % (
                f(c), f(1), f(c + c * 0.2), f(c * 0.6), f(c + c * 0.55), f(c * 1.2), f(c * 0.55), f(c * 0.55),
                f(c - c * 0.55), f(c * 1.2), f(c - c * 0.2), f(c * 0.6), f(c), f(1)), fill=WHITE))
    return draw


def register():
    image("General", "CURSOR_POINTER", "ui/cursor_pointer", 32, 32, cursor_pointer)

    image("Loading", "IMAGE_SPLASH_BRAND1", "splash/brand1", 640, 400, splash_brand1)
    image("Loading", "IMAGE_SPLASH_BRAND2", "splash/brand2", 520, 380, splash_brand2)
    image("Loading", "IMAGE_SPLASH_QUOREL", "splash/quorel", 400, 300, splash_studio)
    image("Loading", "IMAGE_LOADING_BACK", "splash/loading_back", 800, 600, loading_back)
    image("Loading", "IMAGE_LOADING_PROGRESS", "splash/loading_progress", 800, 600, loading_progress)

    C = "Common"
    image(C, "UI_MENU_BACK", "ui/menu_back", 610, 150, menu_back, note="hit")
    image(C, "UI_MENU_TITLE", "ui/menu_title", 440, 150, menu_title, note="hit")
    for colour, name, w, h in ((RED, "RED", 122, 100), (GREEN, "GREEN", 122, 44), (BLUE, "BLUE", 122, 42)):
        low = name.lower()
        if name == "RED":
            image(C, "UI_MENU_BUTTON_RED", "ui/menu_button_red", w, h, lambda s, c: menu_round(RED)(s, 0))
            image(C, "UI_MENU_BUTTON_RED_DOWN", "ui/menu_button_red_down", w, h, lambda s, c: menu_round(RED)(s, 1))
            image(C, "UI_MENU_BUTTON_RED_MASK", "ui/menu_button_red_mask", w, h, menu_round_mask, note="hit")
        else:
            image(C, "UI_MENU_BUTTON_" + name, "ui/menu_button_" + low, w, h,
                  lambda s, c, col=colour: menu_pill(col)(s, 0))
            image(C, "UI_MENU_BUTTON_%s_DOWN" % name, "ui/menu_button_%s_down" % low, w, h,
                  lambda s, c, col=colour: menu_pill(col)(s, 1))
            image(C, "UI_MENU_BUTTON_%s_MASK" % name, "ui/menu_button_%s_mask" % low, w, h, pill_mask, note="hit")
    image(C, "UI_MENU_CHANGE_PROFILE", "ui/menu_change_profile", 36, 36, change_profile)
    image(C, "UI_MENU_CHANGE_PROFILE_MASK", "ui/menu_change_profile_mask", 36, 36, change_profile_mask)

    image(C, "UI_WINDOW_BUTTON", "ui/window_button", 240, 44, lambda s, c: window_button(s, 0))
    image(C, "UI_WINDOW_BUTTON_DOWN", "ui/window_button_down", 240, 44, lambda s, c: window_button(s, 1))
    image(C, "UI_WINDOW_BUTTON_MASK", "ui/window_button_mask", 240, 44, lambda s, c: pill_mask(s, c, WINDOW_FACE))
    image(C, "UI_WINDOW_SMALL_BUTTON", "ui/window_small_button", 120, 40, lambda s, c: small_button(s, 0))
    image(C, "UI_WINDOW_SMALL_BUTTON_DOWN", "ui/window_small_button_down", 120, 40, lambda s, c: small_button(s, 1))
    image(C, "UI_WINDOW_SMALL_BUTTON_MASK", "ui/window_small_button_mask", 120, 40,
          lambda s, c: pill_mask(s, c, SMALL_FACE))
    image(C, "UI_BUTTON_GATE", "ui/button_gate", 48, 48, gate, cels=8, cols=8, anim="once", framedelay=1)
    image(C, "UI_CHECKBOX", "ui/checkbox", 34, 34, checkbox(False))
    image(C, "UI_CHECKBOX_CHECKED", "ui/checkbox_checked", 34, 34, checkbox(True))
    image(C, "UI_SLIDER", "ui/slider", 240, 24, slider_track)
    image(C, "UI_SLIDER_THUMB", "ui/slider_thumb", 26, 34, slider_thumb)
    image(C, "UI_SLIDER_LABEL", "ui/slider_label", 210, 30, slider_label)
    image(C, "UI_PROFILE_EDIT_SLOT", "ui/profile_edit_slot", 160, 44, edit_slot)
    image(C, "UI_PROFILE_SLOT", "ui/profile_slot", 240, 46, profile_slot)
    image(C, "UI_PROFILE_SLOT_MASK", "ui/profile_slot_mask", 240, 46, profile_slot_mask)
    image(C, "UI_PROFILE_BUTTON_ADD", "ui/profile_button_add", 24, 24, round_sign(GREEN, "plus"))
    image(C, "UI_PROFILE_BUTTON_DEL", "ui/profile_button_del", 24, 24, round_sign(RED, "cross"))
    image(C, "UI_PROFILE_ARROW", "ui/profile_arrow", 30, 20, profile_arrow)

    image(C, "UI_WINDOW_CONFIRM", "ui/window_confirm", 400, 350, window(400, 350, wells=[(40, 90, 320, 106)]))
    image(C, "UI_WINDOW_CONTINUE", "ui/window_continue", 400, 430,
          window(400, 430, light_wells=[(40, 92, 320, 80)]))
    image(C, "UI_WINDOW_OPTIONS", "ui/window_options", 400, 490, window(400, 490, extra=options_extra))
    image(C, "UI_WINDOW_PAUSE", "ui/window_pause", 400, 450, window(400, 450))
    image(C, "UI_WINDOW_HELP", "ui/window_help", 720, 540, window(720, 540, wells=[(36, 98, 648, 362)], caption_top=39))
    image(C, "UI_WINDOW_PROFILE", "ui/window_profile", 400, 450, window(400, 450, extra=profile_extra))
    image(C, "UI_WINDOW_NEW_PROFILE", "ui/window_new_profile", 400, 370, window(400, 370))
    image(C, "UI_WINDOW_COMPLETE", "ui/window_complete", 400, 430, window(400, 430, wells=[(40, 100, 320, 236)]))
    image(C, "UI_WINDOW_LIGHT", "ui/window_light", 40, 40, glint)
    image(C, "UI_WINDOW_LIGHT_GLOW", "ui/window_light_glow", 40, 40, glint_glow)
    image(C, "HINT_WINDOW_FIELD", "ui/hint_window_field", 320, 172, hint_field)
    image(C, "HINT_WINDOW_PEOPLE", "ui/hint_window_people", 600, 320, hint_people)
    image(C, "HINT_WINDOW_BUILDING", "ui/hint_window_building", 320, 270, hint_building)
    image(C, "HINT_ARROW", "ui/hint_arrow", 200, 40, hint_arrow)
    image(C, "IMAGE_HELP_ITEM1", "ui/help_item1", 140, 100, help_item1)
    image(C, "IMAGE_HELP_ITEM2", "ui/help_item2", 140, 90, help_item2)
    image(C, "IMAGE_HELP_ITEM3", "ui/help_item3", 140, 90, help_item3)
    image(C, "IMAGE_QUOREL_STUDIO", "ui/quorel_studio", 300, 64, studio_plate)

    image(C, "GFX_FLARE", "gfx/flare", 64, 64, flare)
    image(C, "GFX_LIGHT_BALL", "gfx/light_ball", 56, 56, light_ball, cels=4, cols=4)
    image(C, "GFX_FLUID1", "gfx/fluid1", 128, 24, fluid(1))
    image(C, "GFX_FLUID2", "gfx/fluid2", 128, 24, fluid(2))
    image(C, "GFX_FLUID_DOT", "gfx/fluid_dot", 24, 24, fluid_dot)
    image(C, "IMAGE_PARTICLE_SPARK", "particles/spark", 24, 24, particle("spark"))
    image(C, "IMAGE_PARTICLE_STAR", "particles/star", 24, 24, particle("star"))
    image(C, "IMAGE_PARTICLE_SMOKE", "particles/smoke", 32, 32, particle("smoke"))
    image(C, "IMAGE_PARTICLE_DROP", "particles/drop", 16, 16, particle("drop"))
