#!/usr/bin/env python3
"""Draws the editor's pictures as SVG files under assets/images/.

Every picture the screens name is drawn here from simple shapes, so the program
carries no bitmap from anywhere else. Run it after changing a drawing:
    python3 tools/render_images.py
The output is committed; the build embeds it as a Qt resource.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_images_controls  # noqa: E402
import render_images_effects  # noqa: E402
import render_images_eq  # noqa: E402
import render_images_global  # noqa: E402
import render_images_firmware  # noqa: E402
import render_images_patch  # noqa: E402
import render_images_templates  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "images")

ACCENT = "#F4B755"


def svg(w, h, body, bg=None):
    rect = f'<rect width="{w}" height="{h}" fill="{bg}"/>' if bg else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{rect}{body}</svg>\n')


def write(rel, content):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def text(x, y, s, size, fill="#FFFFFF", weight=700, anchor="middle", spacing=0, family="DejaVu Sans, Noto Sans CJK SC, sans-serif"):
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" font-weight="{weight}" '
            f'fill="{fill}" text-anchor="{anchor}" letter-spacing="{spacing}">{s}</text>')


# ---------------------------------------------------------------- connection page
def connect_bg():
    body = ('<defs><radialGradient id="g" gradientUnits="userSpaceOnUse" cx="650" cy="310" r="820">'
            '<stop offset="0" stop-color="#26272B"/><stop offset="0.55" stop-color="#121214"/>'
            '<stop offset="1" stop-color="#050505"/></radialGradient></defs>'
            '<rect width="1300" height="740" fill="url(#g)"/>'
            '<path d="M0 610 C 300 560 520 660 820 600 S 1180 560 1300 590 L1300 740 L0 740 Z" '
            'fill="#FFFFFF" fill-opacity="0.025"/>')
    return svg(1300, 740, body)


def unit_icon():
    # A guitar-pedal outline: the unit's icon on the waiting screen.
    body = ('<rect x="18" y="10" width="84" height="100" rx="10" fill="none" stroke="#9A9A9A" stroke-width="4"/>'
            '<rect x="30" y="22" width="60" height="26" rx="3" fill="none" stroke="#9A9A9A" stroke-width="3"/>'
            '<circle cx="42" cy="64" r="6" fill="none" stroke="#9A9A9A" stroke-width="3"/>'
            '<circle cx="78" cy="64" r="6" fill="none" stroke="#9A9A9A" stroke-width="3"/>'
            '<circle cx="60" cy="92" r="9" fill="none" stroke="#9A9A9A" stroke-width="3"/>'
            '<path d="M8 40 h10 M8 70 h10 M102 40 h10 M102 70 h10" stroke="#9A9A9A" stroke-width="4" stroke-linecap="round"/>')
    return svg(120, 120, body)


def floor_unit(w, h, switches, rows, screen_w, knobs, label, angle=False):
    """A multi-effects floor unit seen from above (or tilted for picture 2)."""
    parts = []
    parts.append(f'<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1">'
                 f'<stop offset="0" stop-color="#3A3B40"/><stop offset="1" stop-color="#1B1C1F"/></linearGradient></defs>')
    body_h = h - 20
    if angle:
        parts.append(f'<path d="M16 {h*0.32} L{w-16} {h*0.32} L{w-4} {h-8} L4 {h-8} Z" fill="url(#b)" stroke="#5A5B60" stroke-width="2"/>')
        top = h * 0.36
        usable_h = h - 8 - top
    else:
        parts.append(f'<rect x="6" y="10" width="{w-12}" height="{body_h}" rx="14" fill="url(#b)" stroke="#5A5B60" stroke-width="2"/>')
        top = 24
        usable_h = body_h - 20
    # screen and knobs
    sx = (w - screen_w) / 2
    parts.append(f'<rect x="{sx}" y="{top}" width="{screen_w}" height="{usable_h*0.22}" rx="4" fill="#0B0C0E" stroke="{ACCENT}" stroke-opacity="0.55"/>')
    parts.append(text(w / 2, top + usable_h * 0.14, label, max(8, usable_h * 0.08), fill=ACCENT, weight=700))
    ky = top + usable_h * 0.36
    for i in range(knobs):
        kx = w * (i + 1) / (knobs + 1)
        parts.append(f'<circle cx="{kx}" cy="{ky}" r="{usable_h*0.06}" fill="#101113" stroke="#8C8D92" stroke-width="1.5"/>')
        parts.append(f'<line x1="{kx}" y1="{ky}" x2="{kx}" y2="{ky-usable_h*0.05}" stroke="{ACCENT}" stroke-width="1.5"/>')
    # footswitches
    per_row = switches // rows
    for r in range(rows):
        fy = top + usable_h * (0.62 + 0.26 * r) if rows > 1 else top + usable_h * 0.72
        for i in range(per_row):
            fx = w * (i + 1) / (per_row + 1)
            rr = min(usable_h * 0.085, w / (per_row + 1) * 0.28)
            parts.append(f'<circle cx="{fx}" cy="{fy}" r="{rr}" fill="#C9CACF" stroke="#6E6F74" stroke-width="2"/>')
            parts.append(f'<circle cx="{fx}" cy="{fy - rr*1.55}" r="{rr*0.22}" fill="{ACCENT}"/>')
    return svg(w, h, "".join(parts))


def device_pictures():
    write("Connect/connect_img_stage 1.svg", floor_unit(400, 240, 10, 2, 150, 6, "STAGE"))
    write("Connect/connect_img_stage 2.svg", floor_unit(400, 240, 10, 2, 150, 6, "STAGE", angle=True))
    write("Connect/connect_img_stomp 1.svg", floor_unit(300, 240, 3, 1, 120, 4, "STOMP"))
    write("Connect/connect_img_stomp 2.svg", floor_unit(300, 240, 3, 1, 120, 4, "STOMP", angle=True))
    write("Connect/connect_img_corvane ii.svg", floor_unit(360, 240, 6, 1, 140, 5, "MIDI"))
    write("Connect/connect_device_corvane ii.svg", floor_unit(360, 240, 6, 1, 140, 5, "MIDI", angle=True))


def tips(lang):
    if lang == "cn":
        t3 = "点击标签切换页面"
        t4 = "在“编辑”中修改当前预设，在“全局设置”中调整设备与软件"
        head = "欢迎使用 Corvane II Editor"
    else:
        t3 = "Click a tab to switch pages"
        t4 = "Edit the current patch under Edit; set up the unit and the editor under Global Settings"
        head = "Welcome to Corvane II Editor"
    # The veil leaves the tabs' frame clear, so the real tabs show at full strength;
    # elsewhere it is dark enough that the page under it does not compete with the tips.
    body = ['<path fill="#000000" fill-opacity="0.88" fill-rule="evenodd" '
            'd="M0 0 H1300 V740 H0 Z M262 12 H506 V64 H262 Z"/>']
    # A dashed frame around the app bar's tabs, which show through the veil; the
    # picture draws no labels of its own, so it cannot disagree with the bar's.
    body.append(f'<rect x="262" y="12" width="244" height="52" rx="6" fill="none" stroke="{ACCENT}" stroke-width="2" stroke-dasharray="6 4"/>')
    # The hint stands in the app bar's free room right of the tabs, its arrow
    # pointing back at their frame: over the pages it would cover the chain.
    body.append(f'<path d="M548 38 H516" fill="none" stroke="{ACCENT}" stroke-width="2"/>'
                f'<path d="M524 31 L515 38 L524 45" fill="none" stroke="{ACCENT}" stroke-width="2"/>')
    body.append(text(558, 45, t3, 20, fill="#FFFFFF", anchor="start", weight=400))
    # The welcome stands on an opaque card, below the chain and over the picker,
    # so no text of the page shows through between its lines.
    body.append('<rect x="150" y="338" width="1000" height="112" rx="12" fill="#1B1C20" '
                'stroke="#3A3B40" stroke-width="1.5"/>')
    body.append(text(650, 385, head, 30, fill=ACCENT))
    body.append(text(650, 425, t4, 18, fill="#DDDDDD", weight=400))
    return svg(1300, 740, "".join(body))


# ---------------------------------------------------------------- buttons
def button(kind):
    stroke = ACCENT if kind == "ok" else "#4A4B50"
    opacity = "0.9" if kind == "ok" else "1"
    body = (f'<rect x="1" y="1" width="78" height="38" rx="4" fill="#232428" stroke="{stroke}" '
            f'stroke-opacity="{opacity}" stroke-width="1.5"/>')
    return svg(80, 40, body)


# ---------------------------------------------------------------- nav bar
def wordmark(w, h, word, sub=None):
    # Drawn white; the bar tints it with the accent colour.
    if not sub:
        return svg(w, h, text(w / 2, h * 0.75, word, h * 0.7, spacing=2))
    size = h * 0.5
    bar_x = len(word) * size * 0.72 + 6
    parts = [text(0, h * 0.68, word, size, anchor="start", spacing=1.5),
             f'<rect x="{bar_x}" y="{h*0.2}" width="2" height="{h*0.6}" fill="#FFFFFF"/>',
             text(bar_x + 10, h * 0.68, sub, h * 0.42, anchor="start", weight=400, spacing=1)]
    return svg(w, h, "".join(parts))


def play_icon():
    return svg(18, 18, '<path d="M4 2 L16 9 L4 16 Z" fill="#FFFFFF"/>')


def pause_icon():
    return svg(18, 18, '<rect x="3" y="2" width="4" height="14" rx="1" fill="#FFFFFF"/>'
                       '<rect x="11" y="2" width="4" height="14" rx="1" fill="#FFFFFF"/>')


# ---------------------------------------------------------------- toast icons
def note_icon(kind):
    ring = '<circle cx="12" cy="12" r="10" fill="none" stroke="#FFFFFF" stroke-width="2"/>'
    if kind == "save ok":
        inner = '<path d="M7 12.5 L10.5 16 L17 8.5" fill="none" stroke="#FFFFFF" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>'
        return svg(24, 24, ring + inner)
    if kind == "note":
        inner = '<rect x="11" y="10" width="2" height="8" rx="1" fill="#FFFFFF"/><circle cx="12" cy="7" r="1.3" fill="#FFFFFF"/>'
        return svg(24, 24, ring + inner)
    if kind == "ok":
        # A disc with the tick cut out by the even-odd rule: the renderer knows no masks.
        return svg(24, 24, '<path fill="#FFFFFF" fill-rule="evenodd" d="M2 12 A10 10 0 1 0 22 12 A10 10 0 1 0 2 12 Z '
                           'M6.2 13.3 L10.5 17.6 L17.8 9.2 L16.2 7.8 L10.5 14.4 L7.8 11.7 Z"/>')
    # warning
    return svg(24, 24, '<path d="M12 2.5 L22 20.5 L2 20.5 Z" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round"/>'
                       '<rect x="11" y="9" width="2" height="6.5" rx="1" fill="#FFFFFF"/><circle cx="12" cy="18" r="1.2" fill="#FFFFFF"/>')


# ---------------------------------------------------------------- effect chain
CATEGORY_COLOURS = {
    "DYN": "#E0C341", "FREQ": "#4FB3D9", "WAH": "#C77DDB", "DRV": "#F0823C",
    "AMP": "#E5533D", "PRE AMP": "#D9684A", "CAB": "#B08A5A", "IR": "#9C8CF0",
    "EQ": "#5CC28A", "MOD": "#46A7E8", "DLY": "#3CCFC0", "RVB": "#6F8CF5",
    "FX SND": "#A0A0A0", "FX RTN": "#A0A0A0", "FX LOOP": "#B4B4B4", "VOL": "#8FD14F",
}


def chain_tile(name, colour, on):
    stroke = colour if on else "#4A4B50"
    label = colour if on else "#6E7076"
    fill = "#18191C" if on else "#121315"
    size = 15 if len(name) <= 4 else 12
    body = (f'<rect x="3" y="3" width="64" height="64" rx="8" fill="{fill}" stroke="{stroke}" stroke-width="2"/>'
            f'<rect x="10" y="12" width="50" height="4" rx="2" fill="{stroke}" fill-opacity="0.6"/>'
            + text(35, 44, name, size, fill=label, weight=700))
    return svg(70, 70, body)


def chain_button(colour):
    body = (f'<circle cx="11" cy="11" r="10" fill="#0B0B0C" stroke="{colour}" stroke-width="1.5"/>'
            f'<path d="M11 5.5 V11" stroke="{colour}" stroke-width="1.8" stroke-linecap="round"/>'
            f'<path d="M7.2 7.8 A5.2 5.2 0 1 0 14.8 7.8" fill="none" stroke="{colour}" stroke-width="1.8" '
            'stroke-linecap="round"/>')
    return svg(22, 22, body)


def chain_add_module():
    body = ('<rect x="2" y="2" width="51" height="58" rx="7" fill="#0E0F11" stroke="#3A3B40" stroke-width="2" '
            'stroke-dasharray="5 4"/>'
            '<path d="M27.5 21 V41 M17.5 31 H37.5" stroke="#5C5E68" stroke-width="3" stroke-linecap="round"/>')
    return svg(55, 62, body)


def chain_io():
    body = ('<circle cx="23" cy="23" r="20" fill="#141518" stroke="#997D51" stroke-width="2.5"/>'
            '<circle cx="23" cy="23" r="9" fill="none" stroke="#C9A66B" stroke-width="3"/>'
            '<circle cx="23" cy="23" r="3" fill="#C9A66B"/>')
    return svg(46, 46, body)


def chain_pictures():
    for name, colour in CATEGORY_COLOURS.items():
        key = name.lower().replace(" ", "_")
        write(f"Edit-EffectChain/edit_chain_icon_{key}_on.svg", chain_tile(name, colour, True))
        write(f"Edit-EffectChain/edit_chain_icon_{key}_off.svg", chain_tile(name, colour, False))
        write(f"Edit-EffectChain/edit_chain_btn_{key}_on.svg", chain_button(colour))
    write("Edit-EffectChain/edit_chain_btn_module_off.svg", chain_button("#5C5E68"))
    write("Edit-EffectChain/edit_chain_btn_add_module.svg", chain_add_module())
    write("Edit/icon_chain_io.svg", chain_io())
# ---------------------------------------------------------------- search bar and tool-bar steps
def search_icon():
    return svg(25, 25, '<circle cx="10.5" cy="10.5" r="7" fill="none" stroke="#FFFFFF" stroke-width="2.2"/>'
                       '<path d="M15.8 15.8 L22 22" stroke="#FFFFFF" stroke-width="2.6" stroke-linecap="round"/>')


def step_bg(side):
    # Drawn white; the tool bar paints it in one colour, the arrow in the accent on top,
    # so the shape is a frame over a faint fill that leaves the arrow readable.
    if side == "previous":
        d = "M8 1 H29 V29 H8 A7 7 0 0 1 1 22 V8 A7 7 0 0 1 8 1 Z"
    else:
        d = "M1 1 H22 A7 7 0 0 1 29 8 V22 A7 7 0 0 1 22 29 H1 Z"
    return svg(30, 30, f'<path d="{d}" fill="#FFFFFF" fill-opacity="0.22" stroke="#FFFFFF" stroke-width="2"/>')


def step_arrow(side):
    d = "M10 2 L4 7 L10 12" if side == "previous" else "M4 2 L10 7 L4 12"
    return svg(14, 14, f'<path d="{d}" fill="none" stroke="#FFFFFF" stroke-width="2.2" '
                       'stroke-linecap="round" stroke-linejoin="round"/>')


def popup_pictures():
    write("prst_list_icon_search.svg", search_icon())
    for side in ("previous", "next"):
        write(f"Edit-Tool/edit_tool_bg_{side}.svg", step_bg(side))
        write(f"Edit-Tool/edit_tool_btn_{side}.svg", step_arrow(side))


def main():
    write("Connect/connect_bg.svg", connect_bg())
    write("Connect/connect_icon_corvane ii.svg", unit_icon())
    device_pictures()
    write("Connect/img_tips_cn.svg", tips("cn"))
    write("Connect/img_tips_en.svg", tips("en"))
    write("Button/window_bg_ok.svg", button("ok"))
    write("Button/window_bg_cancel.svg", button("cancel"))
    write("Nav/nav_logo_stage.svg", wordmark(220, 40, "CORVANE II", "STAGE"))
    write("Nav/nav_logo_stomp.svg", wordmark(220, 40, "CORVANE II", "STOMP"))
    write("Nav/nav_logo_253.svg", wordmark(220, 40, "CORVANE II", "MIDI"))
    write("Nav/nav_logo_vantor.svg", wordmark(78, 20, "VANTOR"))
    write("Nav/nav_btn_drum_play.svg", play_icon())
    write("Nav/nav_btn_drum_pause.svg", pause_icon())
    popup_pictures()
    for k in ("save ok", "note", "ok", "warning"):
        write(f"note_icon_{k}.svg", note_icon(k))
    render_images_controls.draw(svg, write)
    render_images_effects.draw(svg, write)
    chain_pictures()
    render_images_global.render(write)
    render_images_eq.render(write)
    render_images_firmware.render(write)
    render_images_patch.render(svg, write, text)
    render_images_templates.draw(svg, write)
    return 0


if __name__ == "__main__":
    sys.exit(main())
