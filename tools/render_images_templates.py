"""The routing-template pictures of the tool bar's template menu
(effect_edit_icon/icon_template_<name>.svg, 20 by 20): each draws the routing
it sets up, effect boxes on the two rows joined by their wires. Called by
render_images.py with its svg() and write() helpers."""

WIRE = "#BBBBBB"
BOX = "#F4B755"


def _box(x, y):
    return f'<rect x="{x - 1.8}" y="{y - 1.8}" width="3.6" height="3.6" rx="0.8" fill="{BOX}"/>'


def _wire(d):
    return (f'<path d="{d}" fill="none" stroke="{WIRE}" stroke-width="1.2" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')


def _dot(x, y):
    return f'<circle cx="{x}" cy="{y}" r="1.3" fill="{WIRE}"/>'


def parallel():
    # Two complete rows side by side from start to end.
    return (_wire("M2 6 H18 M2 14 H18") + _box(6, 6) + _box(11, 6) + _box(6, 14) + _box(11, 14)
            + _dot(2, 6) + _dot(2, 14) + _dot(18, 6) + _dot(18, 14))


def split_to_mix():
    # One input splits into both rows, which mix back into one output.
    return (_wire("M1 10 H4 L7 5 H13 L16 10 H19 M4 10 L7 15 H13 L16 10") + _box(10, 5) + _box(10, 15)
            + _dot(4, 10) + _dot(16, 10))


def ab_to_y():
    # Two inputs A and B, mixed into one row.
    return (_wire("M2 5 H6 L10 10 H18 M2 15 H6 L10 10") + _box(4, 5) + _box(4, 15) + _box(14, 10)
            + _dot(10, 10) + _dot(18, 10))


def y_to_ab():
    # One row, split into two outputs A and B.
    return (_wire("M2 10 H10 L14 5 H18 M10 10 L14 15 H18") + _box(6, 10) + _box(16, 5) + _box(16, 15)
            + _dot(2, 10) + _dot(10, 10))


def serial():
    # Every box on one line, the two rows one after the other.
    return (_wire("M1 7 H13 Q17 7 17 10 Q17 13 13 13 H3") + _box(5, 7) + _box(10, 7) + _box(7, 13)
            + _box(12, 13) + _dot(1, 7) + _dot(3, 13))


def draw(svg, write):
    pictures = {
        "parallel": parallel(),
        "split to mix": split_to_mix(),
        "ab to y": ab_to_y(),
        "y to ab": y_to_ab(),
        "serial": serial(),
    }
    for name, body in pictures.items():
        write(f"effect_edit_icon/icon_template_{name}.svg", svg(20, 20, body))
