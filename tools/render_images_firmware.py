"""Drawings of the firmware page: the browse button and, per variant, the unit
seen from above with the controls to hold while powering on marked in the
accent colour; called from render_images.py."""

GREY = "#9A9A9A"
MARK = "#F0A848"


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


def _switch(x, y, held, label):
    c = MARK if held else GREY
    return (f'<circle cx="{x}" cy="{y}" r="9" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<circle cx="{x}" cy="{y}" r="4" fill="{c}"/>'
            f'<text x="{x}" y="{y + 24}" font-size="10" fill="{c}" text-anchor="middle" '
            f'font-family="DejaVu Sans, sans-serif">{label}</text>')


def _knob(x, y, held):
    c = MARK if held else GREY
    return (f'<circle cx="{x}" cy="{y}" r="11" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M{x} {y} L{x} {y - 9}" stroke="{c}" stroke-width="2"/>')


def _unit(w, switches, held, knob_held, screen_x):
    h = 150
    body = f'<rect x="10" y="20" width="{w - 60}" height="110" rx="10" fill="#1E1F22" stroke="{GREY}" stroke-width="2"/>'
    body += f'<rect x="{screen_x}" y="32" width="60" height="28" rx="3" fill="none" stroke="{GREY}" stroke-width="1.5"/>'
    body += _knob(screen_x + 84, 46, knob_held)
    gap = (w - 100) / max(1, len(switches) - 1) if len(switches) > 1 else 0
    for i, label in enumerate(switches):
        body += _switch(30 + i * gap, 92, label in held, label)
    # The USB cable stays plugged in; the power symbol says "switch on while holding".
    body += f'<path d="M{w - 50} 60 H{w - 28} V40" fill="none" stroke="{GREY}" stroke-width="3"/>'
    body += f'<rect x="{w - 34}" y="26" width="12" height="14" rx="2" fill="{GREY}"/>'
    body += (f'<circle cx="{w - 24}" cy="110" r="10" fill="none" stroke="{MARK}" stroke-width="2"/>'
             f'<path d="M{w - 24} 98 V110" stroke="{MARK}" stroke-width="2"/>')
    return _svg(w, h, body)


def render(write):
    write("global/global_settings_btn_brow.svg",
          _svg(36, 30, '<rect x="1" y="1" width="34" height="28" rx="4" fill="none" stroke="#666666" stroke-width="1.5"/>'
                       '<path d="M8 10 H15 L17 12 H28 V22 H8 Z" fill="none" stroke="#CCCCCC" stroke-width="1.6" '
                       'stroke-linejoin="round"/>'))
    write("global/global_settings_img_firmware_update_note.svg",
          _unit(330, ["MODE", "1", "2", "3", "4", "5", "6", "7"], {"MODE", "6", "7"}, False, 40))
    write("global/global_settings_img_firmware_update_note_253.svg",
          _unit(260, ["1", "2", "3", "4"], {"3", "4"}, True, 40))
    write("global/global_settings_img_firmware_update_note_218.svg",
          _unit(220, ["L", "M", "R"], {"M", "R"}, True, 30))
