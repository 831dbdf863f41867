"""Drawings of the global settings pages (menu icons, switch, drop-down arrow,
the unit screen layouts); called from render_images.py."""

W = "#FFFFFF"


def _svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{body}</svg>\n')


def _stroke(d, width=2):
    return (f'<path d="{d}" fill="none" stroke="{W}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


# Menu icons: 24 x 24, drawn white; the menu tints them.
ICONS = {
    "in&out": _stroke("M3 8 H15 M11 4 L15 8 L11 12") + _stroke("M21 16 H9 M13 12 L9 16 L13 20"),
    "audio": _stroke("M4 14 V10 M8 17 V7 M12 20 V4 M16 16 V8 M20 13 V11"),
    "control": ('<circle cx="12" cy="12" r="8" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
                + _stroke("M12 12 L16 7")),
    "midi": ('<circle cx="12" cy="12" r="9" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
             + "".join(f'<circle cx="{x}" cy="{y}" r="1.4" fill="#FFFFFF"/>'
                       for x, y in ((7, 12), (17, 12), (8.5, 8), (15.5, 8), (12, 6.5)))),
    "global_eq": _stroke("M5 4 V20 M12 4 V20 M19 4 V20", 1.5)
                 + '<rect x="3" y="13" width="4" height="3" rx="1" fill="#FFFFFF"/>'
                 + '<rect x="10" y="7" width="4" height="3" rx="1" fill="#FFFFFF"/>'
                 + '<rect x="17" y="11" width="4" height="3" rx="1" fill="#FFFFFF"/>',
    "display": '<rect x="3" y="5" width="18" height="12" rx="2" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
               + _stroke("M9 20 H15 M12 17 V20"),
    "reset": _stroke("M5 12 A7 7 0 1 0 8 6.3") + _stroke("M8 2.5 V6.5 H4"),
    "help": '<circle cx="12" cy="12" r="9" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
            + _stroke("M9.5 9.5 A2.5 2.5 0 1 1 12 12 V14") + '<circle cx="12" cy="17.3" r="1.2" fill="#FFFFFF"/>',
    "software_setting": '<circle cx="12" cy="12" r="3" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
                        + _stroke("M12 3 V6 M12 18 V21 M3 12 H6 M18 12 H21 M5.6 5.6 L7.8 7.8 M16.2 16.2 L18.4 18.4 "
                                  "M5.6 18.4 L7.8 16.2 M16.2 7.8 L18.4 5.6"),
    "firmware_update": '<rect x="5" y="5" width="14" height="14" rx="2" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
                       + _stroke("M12 15 V9 M9 11.5 L12 8.5 L15 11.5")
                       + _stroke("M9 2 V5 M15 2 V5 M9 19 V22 M15 19 V22 M2 9 H5 M2 15 H5 M19 9 H22 M19 15 H22", 1.5),
    "web": '<circle cx="12" cy="12" r="9" fill="none" stroke="#FFFFFF" stroke-width="1.8"/>'
           + _stroke("M3 12 H21 M12 3 C7 8 7 16 12 21 M12 3 C17 8 17 16 12 21", 1.5),
}


def _screen(w, h, kind, variant):
    """A unit screen in one of its layouts: patch 1/2, stomp footswitches, effect chain."""
    switches = {"": 5, "_218": 3, "_253": 4}[variant]
    body = [f'<rect x="1" y="1" width="{w-2}" height="{h-2}" rx="6" fill="#0E0F11" stroke="#3A3B40" stroke-width="2"/>']
    accent = "#F4B755"
    if kind in ("patch_1", "patch_2"):
        big = 34 if kind == "patch_1" else 24
        body.append(f'<text x="{w/2}" y="{h*0.52}" font-family="DejaVu Sans, sans-serif" font-size="{big}" '
                    f'font-weight="700" fill="{accent}" text-anchor="middle">P01-1</text>')
        body.append(f'<rect x="{w*0.2}" y="{h*0.66}" width="{w*0.6}" height="6" rx="3" fill="#5A5B60"/>')
        if kind == "patch_2":
            for i in range(switches):
                x = 12 + i * (w - 24) / switches
                body.append(f'<rect x="{x+2}" y="{h*0.78}" width="{(w-24)/switches-4}" height="12" rx="2" fill="#2E6FB5"/>')
    elif kind == "stomp":
        for i in range(switches):
            x = 10 + i * (w - 20) / switches
            on = "#3CA55C" if i % 2 == 0 else "#5A5B60"
            body.append(f'<rect x="{x+3}" y="{h*0.3}" width="{(w-20)/switches-6}" height="{h*0.4}" rx="4" fill="{on}"/>')
    else:
        for i in range(6):
            x = 10 + i * (w - 20) / 6
            body.append(f'<rect x="{x+3}" y="{h*0.38}" width="{(w-20)/6-6}" height="{h*0.24}" rx="3" fill="#2E6FB5"/>')
        body.append(f'<rect x="10" y="{h/2-1}" width="{w-20}" height="2" fill="#8A8B90"/>')
    return _svg(w, h, "".join(body))


def render(write):
    for name, body in ICONS.items():
        # The resource compiler cannot take "&" in a name; AppImages maps it to "_and_".
        write(f"global/global_settings_icon_{name.replace('&', '_and_')}.svg", _svg(24, 24, body))
    write("global/global_settings_icon_global_eq_drop_down.svg",
          _svg(16, 10, '<path d="M1 1 L8 9 L15 1 Z" fill="#FFFFFF"/>'))
    write("global/global_settings_btn_global_eq_switch.svg",
          _svg(36, 20, '<rect x="1" y="1" width="34" height="18" rx="9" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
                       '<circle cx="26" cy="10" r="6" fill="#FFFFFF"/>'))
    write("global/global_settings_img_sftware_settings_logo.svg",
          _svg(30, 30, '<path d="M15 2 L27 9 V21 L15 28 L3 21 V9 Z" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
                       '<path d="M10 10 L15 20 L20 10" fill="none" stroke="#FFFFFF" stroke-width="2.4" '
                       'stroke-linecap="round" stroke-linejoin="round"/>'))
    for variant in ("", "_218", "_253"):
        for kind in ("patch_1", "patch_2", "stomp", "fxchain"):
            write(f"global/global_settings_img_display_{kind}{variant}.svg", _screen(163, 100, kind, variant))
