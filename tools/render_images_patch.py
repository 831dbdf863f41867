"""Pictures of the patch settings dialog: close button, option row, row icons."""

CATEGORIES = {
    "DYN": "#2ABDFC", "FREQ": "#5356FC", "WAH": "#9B58E2", "DRV": "#FE5557", "AMP": "#599BFC",
    "PRE AMP": "#B1FF4B", "CAB": "#F3B85D", "IR": "#E5E5E5", "EQ": "#56DEDA", "MOD": "#47EA61",
    "DLY": "#ED4A94", "RVB": "#EDD952", "FX SND": "#E77C35", "FX RTN": "#E77C35", "FX LOOP": "#E77C35",
    "VOL": "#C24CE6",
}


def render(svg, write, text):
    write("Button/btn_close window.svg",
          svg(24, 24, '<circle cx="12" cy="12" r="11" fill="#2A2B2D" stroke="#4C4C4C" stroke-width="1"/>'
                      '<path d="M8 8 L16 16 M16 8 L8 16" stroke="#CCCCCC" stroke-width="2" stroke-linecap="round"/>'))
    # Drawn white and faint: the list tints it, a strong tint colour stays readable under the text.
    write("Button/prst_settings_bg_option.svg",
          svg(160, 46, '<rect x="0.5" y="0.5" width="159" height="45" rx="4" fill="#FFFFFF" fill-opacity="0.18"/>'))
    write("Edit-Tool/edit_icon_volume.svg",
          svg(24, 24, '<path d="M3 9 H8 L13 4 V20 L8 15 H3 Z" fill="#CCCCCC"/>'
                      '<path d="M16 8 Q19 12 16 16 M18.5 5.5 Q23 12 18.5 18.5" fill="none" stroke="#CCCCCC" '
                      'stroke-width="1.8" stroke-linecap="round"/>'))
    write("Edit-Tool/edit_icon_tempo.svg",
          svg(24, 24, '<path d="M8 3 H16 L20 21 H4 Z" fill="none" stroke="#CCCCCC" stroke-width="1.8" '
                      'stroke-linejoin="round"/><path d="M12 17 L16 7" stroke="#CCCCCC" stroke-width="1.8" '
                      'stroke-linecap="round"/><circle cx="12" cy="17" r="1.6" fill="#CCCCCC"/>'))
    write("ext_setting/patch settings_icon_input_level.svg",
          svg(24, 24, '<rect x="3" y="14" width="4" height="7" rx="1" fill="#CCCCCC"/>'
                      '<rect x="10" y="9" width="4" height="12" rx="1" fill="#CCCCCC"/>'
                      '<rect x="17" y="4" width="4" height="17" rx="1" fill="#CCCCCC"/>'))
    for name, colour in CATEGORIES.items():
        initials = "".join(w[0] for w in name.split()) if " " in name else name[:2]
        body = (f'<rect x="1" y="1" width="22" height="22" rx="5" fill="{colour}" fill-opacity="0.2" '
                f'stroke="{colour}" stroke-width="1.5"/>' + text(12, 16, initials, 9, fill=colour))
        write(f"ext_setting/patch setting_effect_icon_{name.lower()}.svg", svg(24, 24, body))
