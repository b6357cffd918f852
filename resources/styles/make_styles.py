#!/usr/bin/env python3
"""Writes the embedded style data of the status display.

Three tool-bar skins (light.skin, modern.skin, dark.skin: INI-like texts, one section per
user-interface element, per state a Body and a Borders line of five fields -- fill type, colours
1 to 4 -- and a TextColor line) and two visual styles (light.vsf, dark.vsf: the text
"VCL_STYLE 2.0" followed by a zlib stream of an INI text with the style's system colours).

Colours in the skins are written as $00BBGGRR or as colour names. Fill types: 0 none, 1 solid,
2 vertical gradient (colour 1 to colour 2), 3 horizontal gradient.

Run from anywhere: python3 make_styles.py  (rewrites the files next to this script).
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STATES = ["Normal", "Disabled", "HotTrack", "Pushed", "Checked", "CheckedAndHotTrack"]
NAMES = {0x000000: "clBlack", 0xFFFFFF: "clWhite", 0x808080: "clGray", 0xC0C0C0: "clSilver",
         0x000080: "clNavy", 0xFF0000: "clRed"}
NONE = None


def color_text(rgb):
    if rgb is NONE:
        return "clNone"
    if rgb in NAMES:
        return NAMES[rgb]
    r, g, b = (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF
    return "$00%02X%02X%02X" % (b, g, r)


def paint(fill, *colors):
    colors = list(colors) + [NONE] * (4 - len(colors))
    return (fill, colors)


def solid(rgb):
    return paint(1, rgb, rgb)


def vgrad(a, b):
    return paint(2, a, b)


NO_PAINT = paint(0)

# Per style: the generic colours every element starts from, then the exact entries that define
# the window's look.
PALETTES = {
    "Light": dict(face=0xE7EFF5, base=0xFFFFFF, text=0x000000, disabled=0x8D8D8D,
                  hot=0xCADCE8, pushed=0xA7C5DC, checked=0xA6C4DB, checkedhot=0x93B8D3,
                  border=0xC4D3DA, hotborder=0x7EB4EA, accent=0x1762A1, accenttext=0xFFFFFF),
    "Modern": dict(face=0xBCC7D8, base=0xFFFFFF, text=0x000000, disabled=0x8D8D8D,
                   hot=0xFFF0D0, pushed=0xFFE8A6, checked=0xFFEFBB, checkedhot=0xFFFFFF,
                   border=0x8591A2, hotborder=0xE5C365, accent=0x293955, accenttext=0xFFFFFF),
    "Dark": dict(face=0x36414A, base=0x2D2F32, text=0xFFFFFF, disabled=0x7F8790,
                 hot=0x242C32, pushed=0x545D65, checked=0x35658E, checkedhot=0x1A7BC8,
                 border=0x222B32, hotborder=0x1A7BC8, accent=0x1562A3, accenttext=0xFFFFFF),
}

ELEMENTS = ["Dock", "Toolbar", "ToolbarItem", "Separator", "Popup", "MenuBar", "MenuBarItem",
            "MenuItem", "StatusBar", "StatusBarItem", "Window", "WindowTitleBar",
            "WindowCaptionButton", "Tab", "TabBackground", "Button", "CheckBox", "RadioButton",
            "Edit", "Header", "ListItem", "ProgressBar", "TrackBar", "TrackBarThumb", "Grip",
            "Gutter", "Splitter", "DockablePanel", "DockablePanelTitleBar", "Label"]


def generic(p, element):
    """Six states of an element from the style's generic colours."""
    interactive = element not in ("Dock", "Toolbar", "Separator", "Popup", "StatusBar",
                                  "Window", "WindowTitleBar", "TabBackground", "Gutter",
                                  "DockablePanel", "Label", "MenuBar")
    normal_body = solid(p["base"]) if element in ("Edit", "ListItem", "Popup") else solid(p["face"])
    if element in ("Label", "ToolbarItem", "MenuItem", "MenuBarItem", "Gutter"):
        normal_body = NO_PAINT
    states = {}
    states["Normal"] = (normal_body, paint(1, p["border"]) if element in (
        "Button", "Edit", "CheckBox", "RadioButton", "Popup", "Header", "ProgressBar",
        "TrackBar") else NO_PAINT, p["text"])
    states["Disabled"] = (normal_body, states["Normal"][1], p["disabled"])
    if interactive:
        states["HotTrack"] = (solid(p["hot"]), paint(1, p["hotborder"]), p["text"])
        states["Pushed"] = (solid(p["pushed"]), paint(1, p["hotborder"]), p["text"])
        states["Checked"] = (solid(p["checked"]), paint(1, p["hotborder"]), p["text"])
        states["CheckedAndHotTrack"] = (solid(p["checkedhot"]), paint(1, p["hotborder"]),
                                        p["text"])
    return states


def set_body(skin, element, state, rgb):
    body, borders, text = skin[element][state]
    skin[element][state] = (solid(rgb), borders, text)


def set_border(skin, element, state, rgb):
    body, borders, text = skin[element][state]
    skin[element][state] = (body, paint(1, rgb), text)


def set_text(skin, element, state, rgb):
    body, borders, text = skin[element][state]
    skin[element][state] = (body, borders, rgb)


# The entries that define the window's look: (element, state, part) -> Light, Modern, Dark.
TABLE = [
    ("Dock", "Normal", "body", 0xE7EFF5, 0x9CAAC1, 0x36414A),
    ("Toolbar", "Normal", "body", 0xE7EFF5, 0xBCC7D8, 0x36414A),
    ("Toolbar", "Normal", "text", 0x000000, 0x000000, 0xFFFFFF),
    ("Separator", "Normal", "body", 0x808080, 0x8591A2, 0x687077),
    ("ToolbarItem", "HotTrack", "body", 0xCADCE8, 0xFFF0D0, 0x242C32),
    ("ToolbarItem", "Pushed", "body", 0xA7C5DC, 0xFFE8A6, 0x545D65),
    ("ToolbarItem", "Checked", "body", 0xA6C4DB, 0xFFEFBB, 0x35658E),
    ("ToolbarItem", "CheckedAndHotTrack", "body", 0x93B8D3, 0xFFFFFF, 0x1A7BC8),
    ("Popup", "Normal", "body", 0xFFFFFF, 0xDCE1E8, 0x36414A),
    ("Popup", "Normal", "border", 0xC4D3DA, 0xC0C0C0, 0x222B32),
    ("MenuItem", "HotTrack", "body", 0xCCE8FF, 0xFFF0D0, 0x35658E),
    ("MenuItem", "Checked", "body", 0xCCE8FF, 0xFFEFBB, 0x35658E),
    ("StatusBar", "Normal", "body", 0xE7EFF5, 0x293955, 0x36414A),
    ("StatusBar", "Normal", "text", 0x000000, 0xFFFFFF, 0xFFFFFF),
    ("Window", "Normal", "body", 0xE7EFF5, 0x293955, 0x2D2F32),
    ("Window", "Normal", "border", 0xCEDEEC, 0x293955, 0x4F5E6B),
    ("Window", "Normal", "text", 0x000000, 0xFFFFFF, 0xFFFFFF),
    ("WindowTitleBar", "Normal", "body", 0x1762A1, 0x4C5F81, 0x2D2D30),
    ("Tab", "Checked", "body", 0x1762A1, 0xFFF0D0, 0x1562A3),
]
SETTERS = {"body": set_body, "border": set_border, "text": set_text}


def build_skin(style):
    p = PALETTES[style]
    skin = {element: generic(p, element) for element in ELEMENTS}
    skin["WindowTitleBar"]["Normal"] = (solid(0), NO_PAINT, p["accenttext"])
    skin["Tab"]["Normal"] = (solid(p["face"]), paint(1, p["border"]), p["text"])
    skin["MenuItem"]["Normal"] = (NO_PAINT, NO_PAINT, p["text"])
    column = ["Light", "Modern", "Dark"].index(style)
    for element, state, part, *values in TABLE:
        SETTERS[part](skin, element, state, values[column])
    # The dock and status bar of Modern shade a little towards the bottom.
    if style == "Modern":
        skin["Dock"]["Normal"] = (vgrad(0x9CAAC1, 0xBCC7D8),) + skin["Dock"]["Normal"][1:]
    return skin


def skin_text(style):
    skin = build_skin(style)
    lines = ["; Tool-bar skin \"%s\" of the VORN status display." % style,
             "; Generated by make_styles.py; colours are $00BBGGRR or colour names.",
             "[Skin]", "Name=%s" % style, "Author=Kestwerk", "Description=%s look" % style, ""]
    for element in ELEMENTS:
        lines.append("[%s]" % element)
        for state in STATES:
            if state not in skin[element]:
                continue
            body, borders, text = skin[element][state]
            for part, (fill, colors) in (("Body", body), ("Borders", borders)):
                fields = [str(fill)] + [color_text(c) for c in colors]
                lines.append("%s.%s=%s" % (state, part, ", ".join(fields)))
            lines.append("%s.TextColor=%s" % (state, color_text(text)))
        lines.append("")
    return "\r\n".join(lines)


SYSTEM_COLORS = {
    "Light": [
        ("clScrollBar", 0xE7EFF5), ("clBackground", 0xE7EFF5), ("clActiveCaption", 0x1762A1),
        ("clInactiveCaption", 0xE7EFF5), ("clMenu", 0xFFFFFF), ("clWindow", 0xFFFFFF),
        ("clWindowFrame", 0xA0B4C6), ("clMenuText", 0x000000), ("clWindowText", 0x000000),
        ("clCaptionText", 0xFFFFFF), ("clActiveBorder", 0xCEDEEC),
        ("clInactiveBorder", 0xE7EFF5), ("clAppWorkSpace", 0xE7EFF5), ("clHighlight", 0x1762A1),
        ("clHighlightText", 0xFFFFFF), ("clBtnFace", 0xE7EFF5), ("clBtnShadow", 0xA0B4C6),
        ("clGrayText", 0x8D8D8D), ("clBtnText", 0x000000), ("clInactiveCaptionText", 0x6D6D6D),
        ("clBtnHighlight", 0xCDDDEB), ("cl3DDkShadow", 0x6D8094), ("cl3DLight", 0xF3F7FA),
        ("clInfoText", 0x000000), ("clInfoBk", 0xFFFFE1), ("clHotLight", 0x1762A1),
        ("clGradientActiveCaption", 0x1762A1), ("clGradientInactiveCaption", 0xE7EFF5),
        ("clMenuHighlight", 0xCCE8FF), ("clMenuBar", 0xE7EFF5)],
    "Dark": [
        ("clScrollBar", 0x36414A), ("clBackground", 0x2D2F32), ("clActiveCaption", 0x1562A3),
        ("clInactiveCaption", 0x36414A), ("clMenu", 0x36414A), ("clWindow", 0x2D2F32),
        ("clWindowFrame", 0x222B32), ("clMenuText", 0xFFFFFF), ("clWindowText", 0xFFFFFF),
        ("clCaptionText", 0xFFFFFF), ("clActiveBorder", 0x4F5E6B),
        ("clInactiveBorder", 0x36414A), ("clAppWorkSpace", 0x2D2F32), ("clHighlight", 0x1562A3),
        ("clHighlightText", 0xFFFFFF), ("clBtnFace", 0x36414A), ("clBtnShadow", 0x242C32),
        ("clGrayText", 0x8C949B), ("clBtnText", 0xFFFFFF), ("clInactiveCaptionText", 0xA0A8AF),
        ("clBtnHighlight", 0x43515C), ("cl3DDkShadow", 0x1A1F23), ("cl3DLight", 0x4F5E6B),
        ("clInfoText", 0xFFFFFF), ("clInfoBk", 0x36414A), ("clHotLight", 0x4FA3E6),
        ("clGradientActiveCaption", 0x1562A3), ("clGradientInactiveCaption", 0x36414A),
        ("clMenuHighlight", 0x35658E), ("clMenuBar", 0x36414A)],
}


def visual_style_text(style):
    lines = ["; Visual style \"%s\" of the VORN status display." % style, "[Style]",
             "Name=%s" % style, "", "[SystemColors]"]
    lines += ["%s=#%06X" % (name, rgb) for name, rgb in SYSTEM_COLORS[style]]
    return "\n".join(lines) + "\n"


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    for style in ("Light", "Modern", "Dark"):
        write(style.lower() + ".skin", skin_text(style).encode("ascii") + b"\r\n")
    for style in ("Light", "Dark"):
        write(style.lower() + ".vsf",
              b"VCL_STYLE 2.0" + zlib.compress(visual_style_text(style).encode("ascii"), 9))


if __name__ == "__main__":
    main()
