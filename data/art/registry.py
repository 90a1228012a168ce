"""The list of the game's images: id, resource group, size, cels and the function that draws each cel."""
import lib

IMAGES = []

# Resource group -> manifest file (under data/properties) that lists its images.
MANIFESTS = {
    "General": "resources.xml",
    "Common": "resources.xml",
    "Loading": "loading.xml",
    "Field": "field.xml",
    "Blocks": "blocks.xml",
    "BonusPanel": "bonus_panel.xml",
    "Buildings": "buildings.xml",
    "TownAnimation": "town_animation.xml",
}


class Entry:
    def __init__(self, group, rid, path, width, height, draw, cels, attrs, note):
        self.group = group
        self.id = rid
        self.path = path
        self.width = width
        self.height = height
        self.draw = draw
        self.cels = cels
        self.attrs = attrs
        self.note = note


def image(group, rid, path, width, height, draw, cels=1, note="", **attrs):
    """Registers an image. draw(svg, cel) adds the drawing of one cel to an Svg of width x height."""
    assert group in MANIFESTS, group
    assert all(e.id != rid for e in IMAGES), rid
    IMAGES.append(Entry(group, rid, path, width, height, draw, cels, attrs, note))


def render(entry, cel):
    svg = lib.Svg(entry.width, entry.height)
    entry.draw(svg, cel)
    return svg.text()
