"""Drawings of the Global EQ page: the band switches and drag handles in the
band colours, the curve background grid, the volume and reset pictures;
called from render_images.py."""

import math

BANDS = [  # picture key, colour, shape
    ("low_cut", "#D63F3F", "low_cut"),
    ("low_shelf", "#D6783E", "low_shelf"),
    ("band1_1", "#A6D63E", "peak"),
    ("band2", "#3ED657", "peak"),
    ("band3", "#3ED6C9", "peak"),
    ("band4", "#3E57D6", "peak"),
    ("band1", "#943ED6", "high_shelf"),
    ("high_cut", "#D23DD2", "high_cut"),
]

SHAPES = {
    "low_cut": "M6 20 C 12 20 13 6 20 6 L 34 6",
    "low_shelf": "M6 6 L 14 6 C 19 6 19 16 24 16 L 34 16",
    "peak": "M6 17 L 12 17 C 16 17 17 5 20 5 C 23 5 24 17 28 17 L 34 17",
    "high_shelf": "M6 16 L 16 16 C 21 16 21 6 26 6 L 34 6",
    "high_cut": "M6 6 L 20 6 C 27 6 28 20 34 20",
}


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


def band_switch(colour, shape):
    # 40 x 22: the band's filter shape in its colour over a dark pill.
    return _svg(40, 22, '<rect x="1" y="1" width="38" height="20" rx="6" fill="#1C1D20" '
                        f'stroke="{colour}" stroke-width="1.2"/>'
                        f'<path d="{SHAPES[shape]}" fill="none" stroke="{colour}" stroke-width="2" '
                        'stroke-linecap="round" stroke-linejoin="round"/>')


def band_handle(colour):
    # 20 x 20: a dot in the band colour with a light ring, easy to grab.
    return _svg(20, 20, f'<circle cx="10" cy="10" r="8.5" fill="{colour}" stroke="#EEEEEE" stroke-width="1.5"/>'
                        '<circle cx="10" cy="10" r="2.5" fill="#FFFFFF" fill-opacity="0.85"/>')


def curve_background():
    # Stretched over 0.99 W x 0.45 H; in units of W/1000 and H/1000 the curve
    # itself spans x 62..972 and y 11..408 (+25 dB to -25 dB, 20 Hz to 20 kHz).
    w, h = 990, 450
    left, right, top, bottom = 62, 972, 11, 408
    body = [f'<rect x="0" y="0" width="{w}" height="{h}" rx="6" fill="#101113"/>',
            f'<rect x="{left}" y="{top}" width="{right-left}" height="{bottom-top}" fill="#141518"/>']
    for k in range(11):
        y = top + (bottom - top) * k / 10
        colour = "#3A3B40" if k == 5 else "#24252A"
        body.append(f'<path d="M{left} {y:.2f} H{right}" stroke="{colour}" stroke-width="1"/>')
    for f in (20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000):
        x = left + (right - left) * math.log10(f / 20) / 3
        body.append(f'<path d="M{x:.2f} {top} V{bottom}" stroke="#24252A" stroke-width="1"/>')
    return _svg(w, h, "".join(body))


def volume_icon():
    return _svg(30, 30, '<path d="M5 12 H10 L16 6 V24 L10 18 H5 Z" fill="#CCCCCC"/>'
                        '<path d="M20 10 C 23 13 23 17 20 20 M23 7 C 28 12 28 18 23 23" fill="none" '
                        'stroke="#CCCCCC" stroke-width="2" stroke-linecap="round"/>')


def reset_icon():
    return _svg(26, 26, '<path d="M6 13 A7 7 0 1 0 9 7.3" fill="none" stroke="#CCCCCC" stroke-width="2" '
                        'stroke-linecap="round"/>'
                        '<path d="M9 3 V7.5 H4.5" fill="none" stroke="#CCCCCC" stroke-width="2" '
                        'stroke-linecap="round" stroke-linejoin="round"/>')


def render(write):
    for key, colour, shape in BANDS:
        write(f"global/global_settings_btn_global_eq_{key}.svg", band_switch(colour, shape))
        write(f"global/global_settings_icon_global_eq_{key}.svg", band_handle(colour))
    write("global/globalEQ.svg", curve_background())
    write("global/global_settings_icon_global_eq_vol.svg", volume_icon())
    write("global/global_settings_btn_global_eq_reset.svg", reset_icon())
