"""Drawing helpers shared by the art generator: colours, SVG documents, gradients and shapes.

One style for every picture: light from the top left, soft shading, a dark plum outline.
"""
import colorsys
import math

OUTLINE = "#3b2946"
SHADOW = "#1d1028"
WHITE = "#ffffff"

# The kinds' colours: ten hues far apart, each with its own symbol as well.
HUES = {
    "red": "#e8463f", "orange": "#f68a2c", "yellow": "#f7cf37", "lime": "#9ad23b", "green": "#35b35f",
    "teal": "#27bfae", "sky": "#3ea6ea", "blue": "#4a62d9", "purple": "#9b55d6", "pink": "#ee5ea9",
}


def rgb(hexcolour):
    h = hexcolour.lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def hexof(r, g, b):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v * 255)))) for v in (r, g, b))


def lighten(colour, amount):
    """Towards white by amount (0..1); a negative amount darkens towards black."""
    r, g, b = rgb(colour)
    if amount >= 0:
        return hexof(r + (1 - r) * amount, g + (1 - g) * amount, b + (1 - b) * amount)
    a = -amount
    return hexof(r * (1 - a), g * (1 - a), b * (1 - a))


def hue_shift(colour, degrees):
    r, g, b = rgb(colour)
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    r, g, b = colorsys.hls_to_rgb((h + degrees / 360.0) % 1.0, l, s)
    return hexof(r, g, b)


def hsl(h, s, l):
    r, g, b = colorsys.hls_to_rgb((h / 360.0) % 1.0, l, s)
    return hexof(r, g, b)


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def f(v):
    """A number for SVG: short, without a trailing .0."""
    if isinstance(v, int):
        return str(v)
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return s if s != "-0" else "0"


def pts(points):
    return " ".join("%s,%s" % (f(x), f(y)) for x, y in points)


class Svg:
    """One SVG document being written: definitions (gradients, filters) and the drawing."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.defs = []
        self.body = []
        self.count = 0

    def uid(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def add(self, text):
        self.body.append(text)

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1, units="objectBoundingBox"):
        gid = self.uid("g")
        s = "".join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (f(o), c, f(a))
                    for o, c, a in norm_stops(stops))
        self.defs.append('<linearGradient id="%s" gradientUnits="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s'
                         '</linearGradient>' % (gid, units, f(x1), f(y1), f(x2), f(y2), s))
        return "url(#%s)" % gid

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None, units="objectBoundingBox"):
        gid = self.uid("r")
        s = "".join('<stop offset="%s" stop-color="%s" stop-opacity="%s"/>' % (f(o), c, f(a))
                    for o, c, a in norm_stops(stops))
        focus = ""
        if fx is not None:
            focus = ' fx="%s" fy="%s"' % (f(fx), f(fy))
        self.defs.append('<radialGradient id="%s" gradientUnits="%s" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
                         % (gid, units, f(cx), f(cy), f(r), focus, s))
        return "url(#%s)" % gid

    def blur(self, deviation):
        fid = self.uid("b")
        self.defs.append('<filter id="%s" x="-50%%" y="-50%%" width="200%%" height="200%%">'
                         '<feGaussianBlur stdDeviation="%s"/></filter>' % (fid, f(deviation)))
        return "url(#%s)" % fid

    def filter(self, content):
        fid = self.uid("fl")
        self.defs.append('<filter id="%s" x="-20%%" y="-20%%" width="140%%" height="140%%">%s</filter>' % (fid, content))
        return "url(#%s)" % fid

    def clip(self, shape):
        cid = self.uid("c")
        self.defs.append('<clipPath id="%s">%s</clipPath>' % (cid, shape))
        return "url(#%s)" % cid

    def text(self):
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%dpx" height="%dpx" viewBox="0 0 %d %d">\n'
                '<defs>%s</defs>\n%s\n</svg>\n' % (self.width, self.height, self.width, self.height,
                                                   "\n".join(self.defs), "\n".join(self.body)))


def norm_stops(stops):
    out = []
    for s in stops:
        if len(s) == 2:
            out.append((s[0], s[1], 1))
        else:
            out.append(s)
    return out


# --- shapes (return SVG element text) ---

def attrs(fill=None, stroke=None, width=None, opacity=None, extra=""):
    a = ""
    a += ' fill="%s"' % (fill if fill else "none")
    if stroke:
        a += ' stroke="%s" stroke-width="%s" stroke-linejoin="round" stroke-linecap="round"' % (stroke, f(width or 1))
    if opacity is not None:
        a += ' opacity="%s"' % f(opacity)
    return a + extra


def rect(x, y, w, h, r=0, **kw):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s"%s/>' % (f(x), f(y), f(w), f(h), f(r), attrs(**kw))


def circle(cx, cy, r, **kw):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), attrs(**kw))


def ellipse(cx, cy, rx, ry, **kw):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), attrs(**kw))


def poly(points, **kw):
    return '<polygon points="%s"%s/>' % (pts(points), attrs(**kw))


def line(points, **kw):
    return '<polyline points="%s"%s/>' % (pts(points), attrs(**kw))


def path(d, **kw):
    return '<path d="%s"%s/>' % (d, attrs(**kw))


def group(content, transform=None, opacity=None, filt=None, clip=None):
    a = ""
    if transform:
        a += ' transform="%s"' % transform
    if opacity is not None:
        a += ' opacity="%s"' % f(opacity)
    if filt:
        a += ' filter="%s"' % filt
    if clip:
        a += ' clip-path="%s"' % clip
    if isinstance(content, (list, tuple)):
        content = "".join(content)
    return "<g%s>%s</g>" % (a, content)


def text(x, y, string, size, fill, family="Comfortaa", weight="bold", anchor="middle", stroke=None,
         width=0, style="normal", spacing=0, opacity=None):
    a = ' font-family="%s" font-size="%s" font-weight="%s" font-style="%s" text-anchor="%s" fill="%s"' % (
        family, f(size), weight, style, anchor, fill)
    if stroke:
        a += ' stroke="%s" stroke-width="%s" stroke-linejoin="round" paint-order="stroke"' % (stroke, f(width))
    if spacing:
        a += ' letter-spacing="%s"' % f(spacing)
    if opacity is not None:
        a += ' opacity="%s"' % f(opacity)
    return '<text x="%s" y="%s"%s>%s</text>' % (f(x), f(y), a, esc(string))


def star_points(cx, cy, outer, inner, n=5, rotation=-90):
    p = []
    for i in range(n * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(rotation + i * 180.0 / n)
        p.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return p


def regular(cx, cy, r, n, rotation=-90):
    return [(cx + r * math.cos(math.radians(rotation + i * 360.0 / n)),
             cy + r * math.sin(math.radians(rotation + i * 360.0 / n))) for i in range(n)]


def rounded_poly_path(points, r):
    """A closed path through the points with their corners rounded by r."""
    n = len(points)
    d = ""
    for i in range(n):
        p0 = points[i - 1]
        p1 = points[i]
        p2 = points[(i + 1) % n]
        v1 = (p0[0] - p1[0], p0[1] - p1[1])
        v2 = (p2[0] - p1[0], p2[1] - p1[1])
        l1 = math.hypot(*v1) or 1
        l2 = math.hypot(*v2) or 1
        rr = min(r, l1 / 2, l2 / 2)
        a = (p1[0] + v1[0] / l1 * rr, p1[1] + v1[1] / l1 * rr)
        b = (p1[0] + v2[0] / l2 * rr, p1[1] + v2[1] / l2 * rr)
        d += ("M" if i == 0 else "L") + "%s %s Q%s %s %s %s " % (f(a[0]), f(a[1]), f(p1[0]), f(p1[1]), f(b[0]), f(b[1]))
    return d + "Z"


def glossy(svg, shape_fn, base, outline=OUTLINE, width=2.0, light=0.45, dark=-0.3, shadow=True,
           shadow_dx=1.5, shadow_dy=2.5, bbox=None):
    """A shape filled with a top-left lit gradient, outlined, with a soft drop shadow and a shine.

    shape_fn(**kw) draws the shape with the given fill/stroke keywords."""
    out = []
    if shadow:
        out.append(group(shape_fn(fill=SHADOW), transform="translate(%s %s)" % (f(shadow_dx), f(shadow_dy)),
                         opacity=0.35, filt=svg.blur(1.6)))
    grad = svg.linear([(0, lighten(base, light)), (0.55, base), (1, lighten(base, dark))], 0.2, 0, 0.8, 1)
    out.append(shape_fn(fill=grad, stroke=outline, width=width))
    return "".join(out)


def shine_ellipse(svg, cx, cy, rx, ry, opacity=0.7, rotate=-20):
    g = svg.linear([(0, WHITE, opacity), (1, WHITE, 0)], 0, 0, 0, 1)
    return ellipse(cx, cy, rx, ry, fill=g, extra=' transform="rotate(%s %s %s)"' % (f(rotate), f(cx), f(cy)))


def panel_frame(svg, x, y, w, h, r, body, rim, rim_dark, inner=None, width=3):
    """A framed board: dark outline, a bevelled rim lit from the top left, a body gradient."""
    out = [group(rect(x + 2, y + 4, w, h, r, fill=SHADOW), opacity=0.4, filt=svg.blur(3))]
    rim_grad = svg.linear([(0, lighten(rim, 0.45)), (0.5, rim), (1, rim_dark)], 0, 0, 0.3, 1)
    out.append(rect(x, y, w, h, r, fill=rim_grad, stroke=OUTLINE, width=width))
    bx, by, bw, bh = x + 7, y + 7, w - 14, h - 14
    body_grad = svg.linear([(0, lighten(body, 0.18)), (1, lighten(body, -0.25))], 0, 0, 0, 1)
    out.append(rect(bx, by, bw, bh, max(r - 6, 2), fill=body_grad, stroke=lighten(rim_dark, -0.35), width=1.5))
    # the top rim catches the light
    out.append(rect(x + 3, y + 2.5, w - 6, 3, 1.5, fill=WHITE, opacity=0.45))
    return "".join(out)
