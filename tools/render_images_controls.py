"""The control kit's pictures: knob bodies and pointers, parameter switches,
the drop-down arrow and the cabinet microphone pictures. Called by
render_images.py with its svg() and write() helpers."""
import math

# Category name -> accent colour of its knobs and switches.
CATEGORIES = {
    "PRE AMP": "#BEFF3D", "AMP": "#549EFF", "IR": "#F7F7F7", "CAB": "#F4B755", "EQ": "#53DEDA",
    "DRV": "#FF5E5E", "DYN": "#1FBEFD", "FREQ": "#4E5CFE", "RVB": "#EED846", "FX LOOP": "#E87A27",
    "FX SND": "#E87A27", "FX RTN": "#E87A27", "VOL": "#C24CE7", "MOD": "#47EA5C", "WAH": "#9A5AE5",
    "DLY": "#EE4794",
}
FALLBACK = "#FFCC80"

MICS = ["Dyn 57", "Dyn 421", "Rib 121", "Rib 160", "Con 87", "Con 414", "Mix 1", "Mix 2", "Mix 3", "Mix 4"]
POSITIONS = ["Center", "Near Center", "Cap Edge", "Cone", "Near Edge", "Edge"]
OTHER_CAB = ["Normal", "Invert", "Shallow", "Deep"]


def file_name(category):
    return category.lower().replace(" ", "_")


def knob_bg(svg):
    body = ('<defs><radialGradient id="k" cx="0.4" cy="0.35" r="0.75">'
            '<stop offset="0" stop-color="#4A4B50"/><stop offset="0.7" stop-color="#242529"/>'
            '<stop offset="1" stop-color="#151618"/></radialGradient></defs>'
            '<circle cx="30" cy="30" r="29" fill="#0E0F10"/>'
            '<circle cx="30" cy="30" r="27" fill="url(#k)" stroke="#3C3D42" stroke-width="1"/>'
            '<circle cx="30" cy="30" r="20" fill="none" stroke="#000000" stroke-opacity="0.35" stroke-width="1"/>')
    return svg(60, 60, body)


def pointer(svg, colour):
    # Drawn turned to the start of the arc (120 degrees clockwise from 3 o'clock);
    # the knob turns it from there.
    a = math.radians(120)
    x1, y1 = 40 + 14 * math.cos(a), 40 + 14 * math.sin(a)
    x2, y2 = 40 + 25 * math.cos(a), 40 + 25 * math.sin(a)
    body = (f'<line x1="{x1:.2f}" y1="{y1:.2f}" x2="{x2:.2f}" y2="{y2:.2f}" stroke="{colour}" '
            f'stroke-width="3.5" stroke-linecap="round"/>')
    return svg(80, 80, body)


def switch(svg, on, colour):
    # A slide switch 110 x 60: the knob at the right and lit when on.
    track = colour if on else "#2A2B2F"
    knob_x = 80 if on else 30
    knob = "#FFFFFF" if on else "#8A8B90"
    body = (f'<rect x="4" y="6" width="102" height="48" rx="24" fill="{track}" '
            f'fill-opacity="{0.9 if on else 1}" stroke="#45464B" stroke-width="2"/>'
            f'<circle cx="{knob_x}" cy="30" r="19" fill="{knob}"/>')
    return svg(110, 60, body)


def arrow(svg):
    # The drop-downs' own arrow (the category filter, the parameter lists, the
    # preset groups, which turn it): a solid caret with rounded corners, unlike
    # the thin chevron a drop-down draws when it has no picture.
    return svg(12, 12, '<path d="M2 3.5 H10 L6 9 Z" fill="#CCCCCC" stroke="#CCCCCC" stroke-width="1.4" '
                       'stroke-linejoin="round"/>')


def cab_picture(svg, text, index, kind):
    # A cabinet corner with a microphone; the microphone's shape and place vary.
    parts = ['<rect x="2" y="2" width="46" height="46" rx="6" fill="#1B1C1F" stroke="#3A3B40" stroke-width="1.5"/>',
             '<circle cx="25" cy="25" r="17" fill="#0D0D0F" stroke="#55565B" stroke-width="1.5"/>',
             '<circle cx="25" cy="25" r="6" fill="#2C2D31"/>']
    if kind == "mic":
        w = 5 + (index % 4)
        parts.append(f'<rect x="{25 - w / 2}" y="8" width="{w}" height="20" rx="{w / 2}" fill="#F4B755"/>')
        parts.append('<rect x="24" y="26" width="2" height="16" fill="#AAAAAA"/>')
    elif kind == "position":
        x = 25 + index * 3
        parts.append(f'<circle cx="{x}" cy="25" r="4" fill="#F4B755"/>')
    else:
        parts.append(f'<rect x="14" y="{20 + index * 2}" width="22" height="6" rx="3" fill="#F4B755"/>')
    return svg(50, 50, "".join(parts))


def draw(svg, write):
    write("Module/knob_bg.svg", knob_bg(svg))
    write("Module/knob_pointer.svg", pointer(svg, "#FFFFFF"))
    write("Module/edit_knob_pointer_.svg", pointer(svg, FALLBACK))
    write("Switch/edit_btn_para_off.svg", switch(svg, False, "#2A2B2F"))
    write("Switch/edit_btn_para_on_.svg", switch(svg, True, FALLBACK))
    for name, colour in CATEGORIES.items():
        write(f"Module/edit_knob_pointer_{file_name(name)}.svg", pointer(svg, colour))
        write(f"Switch/edit_btn_para_on_{file_name(name)}.svg", switch(svg, True, colour))
    write("Edit-ParaEdit/edit_para_icon_category.svg", arrow(svg))
    for i, t in enumerate(MICS):
        write(f"Edit-ParaEdit/cab/{t.lower()}.svg", cab_picture(svg, t, i, "mic"))
    for i, t in enumerate(POSITIONS):
        write(f"Edit-ParaEdit/cab/{t.lower()}.svg", cab_picture(svg, t, i, "position"))
    for i, t in enumerate(OTHER_CAB):
        write(f"Edit-ParaEdit/cab/{t.lower()}.svg", cab_picture(svg, t, i, "other"))
