"""The effect pictures: one glyph per category for the picker's category column
(Edit-ParaEdit/edit_para_icon_<category>.svg, 34 by 34) and one tile per
category and classify for the model grid and the description panel
(EffectIcons/<MODULE>/classify_<classify>.svg, 68 by 68; models without a
picture of their own show their classify's tile). Called by render_images.py
with its svg() and write() helpers."""
from render_images_controls import CATEGORIES, FALLBACK, file_name

CLASSIFIES = {
    "DYN": ["Bass", "Compressor", "Gate", "Limiter", "Vocal"],
    "FREQ": ["Bass", "Filter", "Octave", "Pitch", "Special", "Synth", "Vocal"],
    "WAH": ["Auto", "Bass", "Pedal"],
    "DRV": ["Bass", "Boost", "Distortion", "Fuzz", "Overdrive"],
    "AMP": ["Acoustic", "Bass", "Clean", "Crunch", "High Gain"],
    "PRE AMP": ["Acoustic", "Bass", "Clean", "Crunch", "High Gain", "Vocal"],
    "CAB": ["1x12", "2x12", "4x12", "Bass", "Combo"],
    "IR": ["Acoustic", "Bass", "Guitar", "User IR"],
    "EQ": ["Bass", "Graphic", "Parametric", "Vocal"],
    "MOD": ["Bass", "Chorus", "Flanger", "Phaser", "Rotary", "Tremolo", "Vibrato", "Vocal"],
    "DLY": ["Analog", "Digital", "Special", "Tape", "Vocal"],
    "RVB": ["Hall", "Plate", "Room", "Special", "Spring", "Vocal"],
    "FX SND": [], "FX RTN": [], "FX LOOP": [], "VOL": [],
}


def glyph(category, c, s=1.0):
    """The category's sign in a 24 by 24 box, stroked in colour c, scaled by s."""
    w = 1.8
    g = {
        "DYN": f'<path d="M3 18 L9 18 L9 10 L15 10 L15 14 L21 14" fill="none" stroke="{c}" stroke-width="{w}" '
               f'stroke-linejoin="round"/><path d="M3 6 H21" stroke="{c}" stroke-width="{w}" stroke-dasharray="2 2"/>',
        "FREQ": f'<path d="M2 12 C5 2 8 2 11 12 S17 22 22 12" fill="none" stroke="{c}" stroke-width="{w}"/>',
        "WAH": f'<path d="M4 19 L20 13 L20 17 L4 21 Z" fill="none" stroke="{c}" stroke-width="{w}" stroke-linejoin="round"/>'
               f'<path d="M6 9 q3 -5 6 0 t6 0" fill="none" stroke="{c}" stroke-width="{w}"/>',
        "DRV": f'<path d="M2 12 L6 12 L8 5 L16 5 L18 19 L22 19" fill="none" stroke="{c}" stroke-width="{w}" '
               f'stroke-linejoin="round"/>',
        "AMP": f'<rect x="3" y="5" width="18" height="14" rx="2" fill="none" stroke="{c}" stroke-width="{w}"/>'
               f'<circle cx="8" cy="10" r="1.6" fill="{c}"/><circle cx="12" cy="10" r="1.6" fill="{c}"/>'
               f'<circle cx="16" cy="10" r="1.6" fill="{c}"/><path d="M6 15 H18" stroke="{c}" stroke-width="{w}"/>',
        "PRE AMP": f'<rect x="3" y="8" width="18" height="9" rx="2" fill="none" stroke="{c}" stroke-width="{w}"/>'
                   f'<circle cx="8" cy="12.5" r="1.5" fill="{c}"/><circle cx="12" cy="12.5" r="1.5" fill="{c}"/>'
                   f'<circle cx="16" cy="12.5" r="1.5" fill="{c}"/>',
        "CAB": f'<rect x="4" y="3" width="16" height="18" rx="2" fill="none" stroke="{c}" stroke-width="{w}"/>'
               f'<circle cx="12" cy="12" r="5" fill="none" stroke="{c}" stroke-width="{w}"/>'
               f'<circle cx="12" cy="12" r="1.5" fill="{c}"/>',
        "IR": f'<path d="M2 18 H7 L8 4 L9.5 18 L11 13 L12.5 18 L14 15.5 L15.5 18 H22" fill="none" stroke="{c}" '
              f'stroke-width="{w}" stroke-linejoin="round"/>',
        "EQ": f'<path d="M6 4 V20 M12 4 V20 M18 4 V20" stroke="{c}" stroke-width="1.2" stroke-opacity="0.6"/>'
              f'<rect x="4" y="13" width="4" height="3" rx="1" fill="{c}"/><rect x="10" y="7" width="4" height="3" rx="1" '
              f'fill="{c}"/><rect x="16" y="11" width="4" height="3" rx="1" fill="{c}"/>',
        "MOD": f'<path d="M2 10 C5 4 8 4 11 10 S17 16 22 10" fill="none" stroke="{c}" stroke-width="{w}"/>'
               f'<path d="M2 15 C5 9 8 9 11 15 S17 21 22 15" fill="none" stroke="{c}" stroke-width="{w}" '
               f'stroke-opacity="0.55"/>',
        "DLY": f'<path d="M4 20 V6 M9 20 V9 M14 20 V12 M19 20 V15" stroke="{c}" stroke-width="2.4" '
               f'stroke-linecap="round"/>',
        "RVB": f'<path d="M6 19 A6 6 0 0 1 6 5" fill="none" stroke="{c}" stroke-width="{w}"/>'
               f'<path d="M11 21 A10 10 0 0 1 11 3" fill="none" stroke="{c}" stroke-width="{w}" stroke-opacity="0.7"/>'
               f'<path d="M16 22.5 A13 13 0 0 1 16 1.5" fill="none" stroke="{c}" stroke-width="{w}" stroke-opacity="0.45"/>',
        "VOL": f'<path d="M3 19 L21 5 L21 19 Z" fill="none" stroke="{c}" stroke-width="{w}" stroke-linejoin="round"/>',
        "FX LOOP": f'<path d="M7 7 H17 A5 5 0 0 1 17 17 H7 A5 5 0 0 1 7 7" fill="none" stroke="{c}" stroke-width="{w}"/>'
                   f'<path d="M14 4 L17 7 L14 10" fill="none" stroke="{c}" stroke-width="{w}"/>',
        "FX SND": f'<path d="M3 12 H19 M14 7 L19 12 L14 17" fill="none" stroke="{c}" stroke-width="{w}" '
                  f'stroke-linejoin="round"/><path d="M21 5 V19" stroke="{c}" stroke-width="{w}"/>',
        "FX RTN": f'<path d="M21 12 H5 M10 7 L5 12 L10 17" fill="none" stroke="{c}" stroke-width="{w}" '
                  f'stroke-linejoin="round"/><path d="M3 5 V19" stroke="{c}" stroke-width="{w}"/>',
    }
    return f'<g transform="scale({s})">{g[category]}</g>'


def category_icon(svg, category):
    c = CATEGORIES.get(category, FALLBACK)
    return svg(34, 34, f'<rect x="0.5" y="0.5" width="33" height="33" rx="6" fill="#1D1E1F"/>'
                       f'<g transform="translate(5 5)">{glyph(category, c)}</g>')


def classify_tile(svg, category, classify):
    c = CATEGORIES.get(category, FALLBACK)
    label = classify.replace("&", "&amp;")
    body = (f'<defs><linearGradient id="t" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2E2F33"/>'
            f'<stop offset="1" stop-color="#18191B"/></linearGradient></defs>'
            f'<rect x="1" y="1" width="66" height="66" rx="8" fill="url(#t)" stroke="{c}" stroke-opacity="0.55" '
            f'stroke-width="1.5"/>'
            f'<g transform="translate(16 8)">{glyph(category, c, 1.5)}</g>')
    if label:
        body += (f'<text x="34" y="60" font-family="DejaVu Sans, sans-serif" font-size="9" font-weight="700" '
                 f'fill="{c}" text-anchor="middle">{label}</text>')
    return svg(68, 68, body)


def draw(svg, write):
    for category, classifies in CLASSIFIES.items():
        write(f"Edit-ParaEdit/edit_para_icon_{file_name(category)}.svg", category_icon(svg, category))
        module = category.upper().replace(" ", "_")
        write(f"EffectIcons/{module}/classify_.svg", classify_tile(svg, category, ""))
        for classify in classifies:
            name = "User_IR" if classify == "User IR" else "classify_" + classify.replace(" ", "_")
            write(f"EffectIcons/{module}/{name}.svg", classify_tile(svg, category, classify))
    write("Edit-ParaEdit/edit_para_icon_none.svg",
          svg(34, 34, '<rect x="0.5" y="0.5" width="33" height="33" rx="6" fill="#1D1E1F"/>'
                      '<circle cx="17" cy="17" r="8" fill="none" stroke="#888888" stroke-width="1.8"/>'
                      '<path d="M11.5 22.5 L22.5 11.5" stroke="#888888" stroke-width="1.8"/>'))
