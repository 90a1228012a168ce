#!/usr/bin/env python3
"""Writes the game's art sources and the lists that go with them:

  svg/...                     one SVG file per picture (one per cel for animations), editable by hand
  images.txt                  the render list: id, PNG path in the data, its SVG sources in cel order
  ../properties/<manifest>    the image manifests of the resource groups
  ../properties/town.xml      the buildings' and people's picture positions (only those attributes)

Run it with Debian's python3 after changing a drawing; the build renders the SVG files (tools/makeart).
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)

import art_field  # noqa: E402
import art_town  # noqa: E402
import art_ui  # noqa: E402
import registry  # noqa: E402

PROPERTIES = os.path.join(HERE, "..", "properties")


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as old:
            if old.read() == content:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(content)


def gfx_ids_in_town():
    with open(os.path.join(PROPERTIES, "town.xml"), encoding="latin-1") as town:
        return set(re.findall(r'<ImageGfx id="([A-Z0-9_]+)"', town.read()))


def manifest_entry(e):
    attrs = ' id="%s" path="%s"' % (e.id, e.path.replace("/", "\\"))
    for key in ("rows", "cols", "total", "anim", "framedelay", "begindelay", "enddelay", "perframedelay", "framemap"):
        if key in e.attrs:
            attrs += ' %s="%s"' % (key, e.attrs[key])
    return "    <Image%s/>" % attrs


def write_manifests():
    by_file = {}
    for group, name in registry.MANIFESTS.items():
        by_file.setdefault(name, []).append(group)
    for name, groups in by_file.items():
        lines = ['<?xml version="1.0" encoding="ISO-8859-1"?>',
                 "<!-- Written by data/art/generate.py: the images of the groups %s. -->" % ", ".join(groups),
                 "<ResourceManifest>"]
        for group in groups:
            lines.append('  <Resources id="%s">' % group)
            lines.append('    <SetDefaults path="images" idprefix=""/>')
            lines += [manifest_entry(e) for e in registry.IMAGES if e.group == group]
            lines.append("  </Resources>")
        lines.append("</ResourceManifest>")
        write_if_changed(os.path.join(PROPERTIES, name), "\n".join(lines) + "\n")


def place_town():
    """Sets the picture positions of town.xml from the town's layout, and the dust lines under each building."""
    path = os.path.join(PROPERTIES, "town.xml")
    with open(path, encoding="latin-1") as town:
        xml = town.read()
    for bid, name, x, y, w, h in art_town.BUILDINGS:
        start = xml.find('<Building id="%s">' % name)
        if start < 0:
            continue
        end = xml.find("</Building>", start)
        block = xml[start:end]
        block = re.sub(r'(<ImageBuilding id="[A-Z0-9_]+") x="-?\d+" y="-?\d+"', r'\1 x="%d" y="%d"' % (x, y), block)
        dust = ('<line x1="%d" y1="%d" x2="%d" y2="%d"/>' % (4, h - 2, w - 4, h - 2),
                '<line x1="%d" y1="%d" x2="%d" y2="%d"/>' % (w // 5, h - 12, w - w // 5, h - 12))
        block = re.sub(r'<PostBuildGfx>\s*<line[^>]*/>\s*<line[^>]*/>',
                       "<PostBuildGfx>\n      %s\n      %s" % dust, block)
        xml = xml[:start] + block + xml[end:]
    for mid, name, x, y in art_town.PEOPLE:
        start = xml.find('<People id="%s">' % name)
        if start < 0:
            continue
        end = xml.find("</People>", start)
        block = re.sub(r'(<Image id="[A-Z0-9_]+") x="-?\d+" y="-?\d+"', r'\1 x="%d" y="%d"' % (x, y), xml[start:end])
        xml = xml[:start] + block + xml[end:]
    with open(path, "w", encoding="latin-1") as out:
        out.write(xml)


def main():
    art_ui.register()
    art_field.register()
    art_town.register(gfx_ids_in_town())
    listing = ["# id  png-in-the-data  svg-sources (one per cel)  -- written by generate.py"]
    for e in registry.IMAGES:
        sources = []
        for cel in range(e.cels):
            name = "svg/%s.svg" % e.path if e.cels == 1 else "svg/%s_%02d.svg" % (e.path, cel)
            write_if_changed(os.path.join(HERE, name), registry.render(e, cel))
            sources.append(name)
        listing.append("%s images/%s.png %s" % (e.id, e.path, " ".join(sources)))
    write_if_changed(os.path.join(HERE, "images.txt"), "\n".join(listing) + "\n")
    wanted = set(os.path.normpath(os.path.join(HERE, line.split()[i])) for line in listing[1:]
                 for i in range(2, len(line.split())))
    for folder, _, files in os.walk(os.path.join(HERE, "svg")):
        for name in files:
            full = os.path.normpath(os.path.join(folder, name))
            if full not in wanted:
                os.remove(full)
    write_manifests()
    place_town()
    print("%d images, %d sources" % (len(registry.IMAGES), sum(e.cels for e in registry.IMAGES)))


if __name__ == "__main__":
    main()
