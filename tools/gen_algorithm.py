#!/usr/bin/env python3
"""Writes assets/data/algorithm.json, the effect catalogue shipped with the editor.

Every model and brand name here is invented for this product. The output is
deterministic: run it again and the file comes out byte for byte the same.

    python3 tools/gen_algorithm.py [output path]
"""

import json
import os
import sys

# Category order and model counts follow the unit's DSP cost table; CAB must be
# index 6 and IR index 7.
CATEGORIES = [
    ("DYN", 17), ("FREQ", 46), ("WAH", 13), ("DRV", 38), ("AMP", 93),
    ("PRE AMP", 94), ("CAB", 68), ("IR", 80), ("EQ", 10), ("MOD", 28),
    ("DLY", 32), ("RVB", 13), ("FX SND", 1), ("FX RTN", 1), ("FX LOOP", 1),
    ("VOL", 1),
]

FACTORY_IRS = 30
USER_IRS = 50
USER_IR_BASE = 0x0A100000

# Entry counts of the list conversions; a list-coded knob must stay inside its list.
LIST_SIZES = {
    "ValToStr_000": 2, "ValToStr_001": 3, "ValToStr_002": 2, "ValToStr_003": 2,
    "ValToStr_004": 2, "ValToStr_005": 2, "ValToStr_006": 3, "ValToStr_007": 2,
    "ValToStr_008": 2, "ValToStr_009": 3, "ValToStr_010": 2, "ValToStr_011": 2,
    "ValToStr_012": 2, "ValToStr_013": 2, "ValToStr_014": 2, "ValToStr_015": 3,
    "ValToStr_016": 5, "ValToStr_018": 2, "ValToStr_024": 10, "ValToStr_027": 2,
    "ValToStr_031": 3, "ValToStr_036": 4, "ValToStr_037": 4, "ValToStr_038": 4,
    "ValToStr_041": 2, "ValToStr_042": 2, "ValToStr_044": 3, "ValToStr_045": 2,
    "ValToStr_048": 4, "ValToStr_049": 3, "ValToStr_050": 2, "ValToStr_052": 3,
    "ValToStr_053": 3, "ValToStr_054": 2, "ValToStr_055": 2, "ValToStr_069": 4,
    "ValToStr_073": 2, "ValToStr_074": 4, "ValToStr_075": 2, "ValToStr_076": 6,
    "ValToStr_077": 5, "ValToStr_079": 6, "ValToStr_081": 2, "ValToStr_082": 2,
    "ValToStr_087": 2, "ValToStr_090": 12, "ValToStr_091": 2, "ValToStr_092": 14,
    "ValToStr_095": 2, "ValToStr_096": 3, "ValToStr_097": 5, "ValToStr_098": 2,
    "ValToStr_099": 5, "ValToStr_100": 5, "ValToStr_103": 6, "ValToStr_109": 11,
    "ValToStr_111": 2, "ValToStr_112": 2, "ValToStr_113": 4, "ValToStr_114": 2,
    "ValToStr_119": 3, "ValToStr_120": 2, "ValToStr_123": 2, "ValToStr_127": 4,
    "ValToStr_128": 3, "ValToStr_129": 3, "ValToStr_133": 6, "ValToStr_139": 7,
    "ValToStr_141": 3, "ValToStr_143": 2, "ValToStr_145": 2, "ValToStr_146": 3,
    "ValToStr_148": 3, "ValToStr_149": 5, "ValToStr_151": 3, "ValToStr_153": 4,
    "ValToStr_154": 11, "ValToStr_155": 8, "ValToStr_157": 6, "ValToStr_166": 2,
    "ValToStr_168": 5, "ValToStr_169": 9, "ValToStr_173": 31, "ValToStr_174": 4,
    "ValToStr_175": 3, "ValToStr_176": 5, "ValToStr_185": 13, "ValToStr_186": 7,
    "0x99999999": 11,
}

# Ids with a rule that is not a list.
OTHER_IDS = [
    "ValToStr_022", "ValToStr_023", "ValToStr_025", "ValToStr_030",
    "ValToStr_032", "ValToStr_033", "ValToStr_034", "ValToStr_035",
    "ValToStr_039", "ValToStr_040", "ValToStr_043", "ValToStr_047",
    "ValToStr_057", "ValToStr_058", "ValToStr_059", "ValToStr_060",
    "ValToStr_061", "ValToStr_062", "ValToStr_063", "ValToStr_064",
    "ValToStr_065", "ValToStr_066", "ValToStr_070", "ValToStr_072",
    "ValToStr_078", "ValToStr_088", "ValToStr_101", "ValToStr_105",
    "ValToStr_106", "ValToStr_107", "ValToStr_108", "ValToStr_115",
    "ValToStr_116", "ValToStr_117", "ValToStr_126", "ValToStr_130",
    "ValToStr_136", "ValToStr_137", "ValToStr_140", "ValToStr_142",
    "ValToStr_144", "ValToStr_147", "ValToStr_150", "ValToStr_152",
    "ValToStr_156", "ValToStr_163", "ValToStr_164", "ValToStr_165",
    "ValToStr_167",
]

PLAIN = "ValToStr_071"  # no rule: shows the number

ROTARY, ROTARY_STEPPED, DROPDOWN, SWITCH, EQ_BAND, SLIDER = 0, 1, 2, 3, 4, 5


def num(v):
    """Numbers travel as strings; integral values are written without a fraction."""
    if isinstance(v, int) or float(v).is_integer():
        return str(int(v))
    return repr(float(v))


class K:
    """One parameter as written into the asset."""

    def __init__(self, name, default, lo, hi, codeing=PLAIN, ktype=ROTARY, step=None,
                 sync_default=None):
        self.name, self.default, self.lo, self.hi = name, default, lo, hi
        self.codeing, self.type, self.step = codeing, ktype, step
        self.sync = None
        self.sync_default = sync_default


def knob(name, default, lo, hi, step=0.1, codeing=PLAIN, ktype=ROTARY):
    return K(name, default, lo, hi, codeing, ktype, step)


def lst(name, codeing, default=0, lo=0, hi=None, ktype=DROPDOWN):
    size = LIST_SIZES[codeing]
    return K(name, default, lo, size - 1 if hi is None else hi, codeing, ktype, None)


def switch(name, default=0, codeing="ValToStr_000"):
    return K(name, default, 0, 1, codeing, SWITCH, None)


def level(name="Level", default=0.0, lo=-24, hi=12, codeing="ValToStr_039"):
    return knob(name, default, lo, hi, 0.5, codeing)


def mix(default=50, name="Mix", codeing="ValToStr_030"):
    return knob(name, default, 0, 100, 1, codeing)


def tone(name, default=5.0):
    return knob(name, default, 0, 10, 0.1)


def sync_pair(time_knob, sync_default, switch_name="Sync"):
    """A time or rate knob followed later by the switch that puts it on the tempo grid."""
    time_knob.sync_default = sync_default
    sw = switch(switch_name)
    sw.sync = time_knob
    return time_knob, sw


def low_cut(default=19, hi=500):
    return knob("Low Cut", default, 19, hi, 1, "ValToStr_022")


def high_cut(default=20001, lo=1000):
    return knob("High Cut", default, lo, 20001, 1, "ValToStr_023")


def pan(name="Pan"):
    return knob(name, 0, -50, 50, 1, "ValToStr_117")


# ---------------------------------------------------------------- descriptions

# What a model is, by category and filter class: (English, Chinese).
KIND_TEXT = {
    "DYN": {"Compressor": ("compressor", "压缩器"), "Limiter": ("limiter", "限幅器"),
            "Gate": ("noise gate", "噪声门"), "Vocal": ("vocal dynamics processor", "人声动态处理器"),
            "Bass": ("bass compressor", "贝斯压缩器")},
    "FREQ": {"Pitch": ("pitch effect", "变调效果"), "Octave": ("octave effect", "八度效果"),
             "Filter": ("filter effect", "滤波效果"), "Synth": ("guitar synth", "吉他合成器"),
             "Special": ("special effect", "特殊效果"), "Vocal": ("vocal effect", "人声效果"),
             "Bass": ("bass effect", "贝斯效果")},
    "WAH": {"Pedal": ("pedal wah", "踏板哇音"), "Auto": ("auto wah", "自动哇音"),
            "Bass": ("bass wah", "贝斯哇音")},
    "DRV": {"Boost": ("boost pedal", "增益提升效果器"), "Overdrive": ("overdrive pedal", "过载效果器"),
            "Distortion": ("distortion pedal", "失真效果器"), "Fuzz": ("fuzz pedal", "法兹效果器"),
            "Bass": ("bass drive pedal", "贝斯驱动效果器")},
    "AMP": {"Clean": ("clean amplifier (preamp and power stage)", "清音音箱头模型（含前级与后级）"),
            "Crunch": ("crunch amplifier (preamp and power stage)", "轻失真音箱头模型（含前级与后级）"),
            "High Gain": ("high-gain amplifier (preamp and power stage)", "高增益音箱头模型（含前级与后级）"),
            "Bass": ("bass amplifier (preamp and power stage)", "贝斯音箱头模型（含前级与后级）"),
            "Acoustic": ("acoustic amplifier (preamp and power stage)", "木吉他音箱模型（含前级与后级）")},
    "PRE AMP": {"Clean": ("clean preamp without power stage", "清音前级模型（不含后级）"),
                "Crunch": ("crunch preamp without power stage", "轻失真前级模型（不含后级）"),
                "High Gain": ("high-gain preamp without power stage", "高增益前级模型（不含后级）"),
                "Bass": ("bass preamp without power stage", "贝斯前级模型（不含后级）"),
                "Acoustic": ("acoustic preamp without power stage", "木吉他前级模型（不含后级）"),
                "Vocal": ("vocal microphone preamp", "人声话筒前级")},
    "CAB": {"1x12": ("1x12 cabinet with microphone", "1x12 箱体模型（含话筒拾音）"),
            "2x12": ("2x12 cabinet with two microphones", "2x12 箱体模型（含双话筒拾音）"),
            "4x12": ("4x12 cabinet with two microphones", "4x12 箱体模型（含双话筒拾音）"),
            "Combo": ("small combo cabinet with microphone", "小型组合箱体模型（含话筒拾音）"),
            "Bass": ("bass cabinet with microphone", "贝斯箱体模型（含话筒拾音）")},
    "IR": {"Guitar": ("guitar cabinet impulse response", "电吉他箱体脉冲响应（IR）"),
           "Bass": ("bass cabinet impulse response", "贝斯箱体脉冲响应（IR）"),
           "Acoustic": ("acoustic body impulse response", "木吉他琴体脉冲响应（IR）")},
    "EQ": {"Graphic": ("graphic equaliser", "图示均衡器"), "Parametric": ("parametric equaliser", "参量均衡器"),
           "Bass": ("bass equaliser", "贝斯均衡器"), "Vocal": ("vocal equaliser", "人声均衡器"),
           None: ("equaliser", "均衡器")},
    "MOD": {"Chorus": ("chorus", "合唱效果"), "Flanger": ("flanger", "镶边效果"), "Phaser": ("phaser", "相位效果"),
            "Tremolo": ("tremolo", "颤音效果"), "Vibrato": ("vibrato", "揉音效果"),
            "Rotary": ("rotary speaker", "旋转音箱效果"), "Vocal": ("vocal doubler", "人声加倍效果"),
            "Bass": ("bass chorus", "贝斯合唱效果"), None: ("modulation effect", "调制效果")},
    "DLY": {"Digital": ("digital delay", "数字延迟"), "Analog": ("analog delay", "模拟延迟"),
            "Tape": ("tape delay", "磁带延迟"), "Special": ("special delay", "特殊延迟"),
            "Vocal": ("vocal delay", "人声延迟")},
    "RVB": {"Room": ("room reverb", "房间混响"), "Hall": ("hall reverb", "大厅混响"),
            "Plate": ("plate reverb", "板式混响"), "Spring": ("spring reverb", "弹簧混响"),
            "Special": ("special reverb", "特殊混响"), "Vocal": ("vocal reverb", "人声混响")},
    "FX SND": {None: ("effects send", "效果发送")},
    "FX RTN": {None: ("effects return", "效果返回")},
    "FX LOOP": {None: ("effects loop", "效果回路")},
    "VOL": {None: ("volume block", "音量模块")},
}

# (English, Chinese) character lines, cycled so that neighbouring models read differently.
CHARACTER = [
    ("Keeps the pick attack clear even with the controls pushed hard.",
     "即使旋钮推得很高，拨弦的起音依然清晰。"),
    ("A warm, rounded voice that sits behind the vocal without getting lost.",
     "声音温暖圆润，能退到人声之后而不被淹没。"),
    ("Bright and articulate; single notes cut through a dense mix.",
     "明亮而有颗粒感，单音在密集的编曲里也能突出。"),
    ("Dark and thick, with a low end that stays tight at stage volume.",
     "音色厚重偏暗，大音量下低频依旧紧实。"),
    ("Responds strongly to the guitar's volume knob and to picking dynamics.",
     "对吉他音量旋钮和拨弦力度反应灵敏。"),
    ("A modern, polished tone that records well straight away.",
     "现代而精致的音色，直接录音就很好用。"),
    ("Loose and vintage in feel, with a gentle sag when you dig in.",
     "手感松弛复古，用力拨弦时会有柔和的压缩感。"),
    ("Wide and open, at home in ambient and clean parts.",
     "声场开阔，适合氛围类与清音段落。"),
    ("Focused mids that help a rhythm part lock in with the drums.",
     "中频集中，帮助节奏吉他与鼓紧密配合。"),
    ("Smooth top end; fizz and harshness are kept out of the way.",
     "高频顺滑，有效避免毛刺与刺耳感。"),
    ("Punchy and direct, a good first choice for live rigs.",
     "冲击力强、反应直接，是现场系统的好选择。"),
    ("Subtle at low settings and dramatic when turned up.",
     "低设定时含蓄细腻，推高后效果鲜明。"),
]

# Character lines of the effect categories whose voice is not a guitar tone.
CHARACTER_BY_CATEGORY = {
    "DYN": [
        ("Evens out picking without flattening the dynamics.", "在不压扁动态的前提下平衡拨弦力度。"),
        ("Transparent at moderate settings; you notice it most when it is switched off.",
         "适中设定下几乎听不出痕迹，关掉时才会察觉它的作用。"),
        ("Fast and firm, it keeps peaks under control on stage.", "反应快而稳，能在现场牢牢控制峰值。"),
        ("Adds sustain to clean parts and tightens palm mutes.", "为清音段落增加延音，让闷音更加紧凑。"),
    ],
    "FREQ": [
        ("Tracks cleanly and follows fast playing without glitches.", "跟踪干净，快速演奏时也不易出错。"),
        ("Turns a single guitar into a larger, layered sound.", "让一把吉他听起来更丰满、更有层次。"),
        ("Expressive under the fingers; it follows every nuance of the pick.", "手感富有表现力，能跟随拨弦的每个细节。"),
        ("Goes from subtle colour to wild textures as you turn it up.", "从细微的染色到夸张的音效，随旋钮逐步展开。"),
    ],
    "WAH": [
        ("A vocal sweep with a clear peak in the middle of its travel.", "扫频富有人声感，行程中段峰值清晰。"),
        ("Smooth from heel to toe, never harsh at the top.", "从脚跟到脚尖过渡顺滑，顶端也不刺耳。"),
        ("Wide range, from deep growl to bright quack.", "音域宽广，从低沉的咆哮到明亮的哇声。"),
        ("Responds quickly, good for funk rhythm parts.", "响应迅速，适合放克节奏演奏。"),
    ],
    "EQ": [
        ("Precise and quiet, for shaping the tone before or after the amplifier.", "精确而安静，可在音箱前后塑造音色。"),
        ("Musical curves that stay smooth even with large boosts.", "曲线富有音乐性，大幅提升时依旧平滑。"),
        ("Quick to set up at rehearsal and reliable on stage.", "排练时设置便捷，现场使用稳定可靠。"),
    ],
    "MOD": [
        ("Lush and wide, it fills out clean chords.", "声音饱满宽广，让清音和弦更加丰富。"),
        ("Gentle movement that adds life without drawing attention.", "轻柔的律动为声音注入活力而不喧宾夺主。"),
        ("Deep, swirling modulation for psychedelic textures.", "深邃旋转的调制，适合迷幻风格的音色。"),
        ("A classic movement that suits both clean and driven sounds.", "经典的律动感，清音与失真音色皆宜。"),
    ],
    "DLY": [
        ("Repeats that sit behind the dry signal and never muddy it.", "回声退在干声之后，不会让声音浑浊。"),
        ("Warm, darkening repeats that fade out naturally.", "回声温暖并逐渐变暗，自然地淡出。"),
        ("Clear, precise repeats for rhythmic patterns.", "回声清晰准确，适合演奏节奏型。"),
        ("Pushed to high feedback it turns into a soundscape of its own.", "反馈推高后会化作一片独立的声景。"),
    ],
    "RVB": [
        ("Natural space that flatters both clean and driven tones.", "空间感自然，清音与失真音色都很合适。"),
        ("Long, smooth tails for ambient swells.", "尾音悠长顺滑，适合氛围类的渐强演奏。"),
        ("Dense early reflections that place the guitar in a real room.", "早期反射密集，仿佛吉他置身真实房间。"),
        ("Stays clear under the dry signal even at high mix settings.", "即使混合比例较高，干声依然清晰。"),
    ],
}

INFO_TEXT = {
    "DYN": ("Place it early in the chain to even out picking, or last to control peaks.",
            "放在效果链前端可平衡拨弦力度，放在末端则用于控制峰值。"),
    "FREQ": ("Track a clean, single-note signal for the most stable pitch detection.",
             "输入干净的单音信号时，音高检测最稳定。"),
    "WAH": ("Assign the position control to an expression pedal to play it by foot.",
            "将位置参数指定给表情踏板即可用脚控制。"),
    "DRV": ("Also works well as a boost in front of a lightly driven amplifier.",
            "放在轻度失真的音箱前也可以当作推子使用。"),
    "AMP": ("Pair it with a cabinet or IR block for a complete amplifier sound.",
            "搭配箱体或IR模块，即可得到完整的音箱声音。"),
    "PRE AMP": ("Use it into a real power amplifier, or follow it with a cabinet block.",
                "可以接入真实的功放，也可以在后面接箱体模块。"),
    "CAB": ("Change the microphone and its position to move the tone before reaching for EQ.",
            "调整话筒型号和位置，往往比使用均衡器更能改变音色。"),
    "IR": ("Factory IRs were captured at 44.1 kHz and 24 bit.",
           "出厂IR以44.1 kHz、24位采集。"),
    "EQ": ("Cut before you boost; small moves go a long way.",
           "先衰减后提升，细微的调整就能带来明显变化。"),
    "MOD": ("Turn on Sync to lock the rate to the preset tempo when the model offers it.",
            "若模型支持，可打开同步让速率跟随预设速度。"),
    "DLY": ("Turn on Sync to set the time as a note value of the preset tempo.",
            "打开同步后，延迟时间以预设速度的音符时值设定。"),
    "RVB": ("Place it at the end of the chain, after the delay, for the most natural space.",
            "放在效果链末端、延迟之后，空间感最自然。"),
    "FX SND": ("Sends the signal at this point to the unit's FX SEND jack.",
               "将此处的信号送往设备的FX SEND接口。"),
    "FX RTN": ("Brings the FX RETURN jack back into the chain at this point.",
               "在此处将FX RETURN接口的信号接回效果链。"),
    "FX LOOP": ("Send and return in one block, with a dry and wet blend.",
                "发送与返回合为一个模块，并可调节干湿比例。"),
    "VOL": ("Assign it to an expression pedal for swells and level control.",
            "指定给表情踏板后可用于音量渐强和电平控制。"),
}


def describe(cat, idx, name, classify):
    info_en, info_cn = INFO_TEXT[cat]
    if classify == "User IR":
        en = "%s: an impulse response slot of the unit, filled by importing a WAV file." % name
        cn = "%s：设备上的用户IR位置，可导入WAV文件进行加载。" % name
        return en, cn, info_en, info_cn
    kind_en, kind_cn = KIND_TEXT[cat][classify]
    article = "an" if kind_en[0] in "aeiou" else "a"
    en = "%s: %s %s." % (name, article, kind_en)
    cn = "%s：%s。" % (name, kind_cn)
    if cat not in ("FX SND", "FX RTN", "FX LOOP", "VOL"):
        # Routing blocks have no voice of their own.
        bank = CHARACTER_BY_CATEGORY.get(cat, CHARACTER)
        char_en, char_cn = bank[(idx * 5 + len(name)) % len(bank)]
        en += " " + char_en
        cn += char_cn
    return en, cn, info_en, info_cn


# ---------------------------------------------------------------- categories

def dyn_models():
    names = [
        ("Granite Comp", "Compressor"), ("Opto Lift", "Compressor"),
        ("Velvet Squeeze", "Compressor"), ("Bus Glue", "Compressor"),
        ("Tight Limiter", "Limiter"), ("Brick Limiter", "Limiter"),
        ("Twin Stage Comp", "Compressor"), ("Noise Gate", "Gate"), ("Smart Gate", "Gate"),
        ("Duck Gate", "Gate"), ("Bass Comp", "Bass"), ("Sustain Hold", "Compressor"),
        ("Feather Comp", "Compressor"), ("Multiband Press", "Compressor"),
        ("Vocal De-Esser", "Vocal"), ("Vocal Leveler", "Vocal"), ("Soft Clip Limit", "Limiter"),
    ]
    out = []
    for i, (n, c) in enumerate(names):
        if c == "Gate":
            ks = [knob("Threshold", -60, -96, 0, 1, "ValToStr_058"),
                  knob("Release", 120, 5, 2000, 1, "ValToStr_065"),
                  knob("Attack", 1.0, 0.1, 50, 0.1, "ValToStr_066"),
                  level("Range", -40, -96, 0, "ValToStr_061")]
            if n == "Duck Gate":
                ks.append(knob("Ducking", 0, 0, 10, 0.1, "ValToStr_043"))
                ks.append(knob("Hold", 50, 0, 2000, 1, "ValToStr_130"))
        elif c == "Limiter":
            ks = [knob("Threshold", -12, -60, 0, 0.5, "ValToStr_039"),
                  knob("Ratio", 20.1, 1, 20.1, 0.1, "ValToStr_060"),
                  knob("Release", 200, 5, 2000, 1, "ValToStr_064"),
                  level("Output", 0, -12, 12, "ValToStr_057")]
            if n == "Soft Clip Limit":
                ks.append(lst("Character", "ValToStr_123"))
        elif c == "Vocal":
            if n == "Vocal De-Esser":
                ks = [knob("Frequency", 6000, 2000, 12000, 10, "ValToStr_142"),
                      level("Amount", -6, -24, 0, "ValToStr_062"),
                      lst("Listen", "ValToStr_000", ktype=SWITCH)]
            else:
                ks = [knob("Target", -18, -40, 0, 0.5, "ValToStr_039"),
                      knob("Speed", 80, 5, 2000, 1, "ValToStr_064"),
                      level("Output", 0, -12, 12, "ValToStr_057")]
        else:
            ks = [knob("Threshold", -20, -60, 0, 0.5, "ValToStr_039"),
                  knob("Ratio", 4, 1, 20.1, 0.1, "ValToStr_059"),
                  knob("Attack", 10, 0.1, 100, 0.1, "ValToStr_063"),
                  knob("Release", 150, 5, 2000, 1, "ValToStr_064"),
                  level("Output", 0, -12, 12, "ValToStr_057"),
                  mix(100)]
            if n == "Opto Lift":
                ks.append(lst("Type", "ValToStr_044"))
            if n == "Velvet Squeeze":
                ks.append(lst("Character", "ValToStr_123", 1))
            if n == "Twin Stage Comp":
                ks.append(lst("Mode", "ValToStr_055"))
            if n == "Bass Comp":
                ks.append(lst("Source", "ValToStr_073", 1))
            if n == "Sustain Hold":
                ks.append(knob("Hold", 300, 0, 2000, 1, "ValToStr_130"))
        out.append((n, c, ks))
    return out


def freq_models():
    spec = [
        ("Octave Down", "Octave"), ("Octave Up", "Octave"), ("Dual Octave", "Octave"),
        ("Poly Octave", "Octave"), ("Sub Synth", "Synth"), ("Pitch Shift", "Pitch"),
        ("Dual Pitch", "Pitch"), ("Harmonist", "Pitch"), ("Key Harmony", "Pitch"),
        ("Detune", "Pitch"), ("Pitch Bender", "Pitch"), ("Capo Shift", "Pitch"),
        ("Drop Tune", "Pitch"), ("Bass Octave", "Bass"), ("Env Filter", "Filter"),
        ("Funk Filter", "Filter"), ("Step Filter", "Filter"), ("Resonant LP", "Filter"),
        ("Resonant HP", "Filter"), ("Band Sweep", "Filter"), ("Talk Filter", "Filter"),
        ("Formant Box", "Filter"), ("Vowel Morph", "Filter"), ("Ring Modulator", "Special"),
        ("Freq Shifter", "Special"), ("Bit Crusher", "Special"), ("Lo-Fi Radio", "Special"),
        ("Telephone", "Special"), ("Mono Synth", "Synth"), ("Poly Synth", "Synth"),
        ("Square Synth", "Synth"), ("Saw Lead", "Synth"), ("Pad Synth", "Synth"),
        ("Seq Filter", "Filter"), ("Glitch Stutter", "Special"), ("Rhythm Chop", "Special"),
        ("Auto Swell", "Special"), ("Infinite Hold", "Special"), ("Chord Pad", "Synth"),
        ("Twelve String", "Special"), ("Acoustic Voice", "Special"), ("Bass Synth", "Bass"),
        ("Vocal Harmony", "Vocal"), ("Vocal Tune", "Vocal"), ("Vocal Formant", "Vocal"),
        ("Vocal Octave", "Vocal"),
    ]
    out = []
    for n, c in spec:
        if c in ("Octave", "Bass") and n != "Bass Synth":
            ks = [lst("Octave", "ValToStr_133", 1), level("Octave Level", -3, -40, 12, "ValToStr_101"),
                  level("Dry Level", 0, -40, 12, "ValToStr_126"), lst("Tracking", "ValToStr_087")]
            if n == "Bass Octave":
                ks.append(low_cut(19, 300))
        elif n in ("Pitch Shift", "Pitch Bender", "Capo Shift", "Drop Tune"):
            ks = [lst("Pitch", "ValToStr_173", 14, ktype=ROTARY_STEPPED), mix(100, codeing="ValToStr_163"),
                  lst("Tracking", "ValToStr_087", 1)]
            if n == "Pitch Bender":
                ks.append(knob("Position", 0, 0, 100, 1, "ValToStr_163"))
        elif n == "Dual Pitch":
            ks = [lst("Pitch 1", "ValToStr_092", 0), lst("Pitch 2", "ValToStr_092", 13),
                  pan("Pan 1"), pan("Pan 2"), mix(50)]
        elif n in ("Harmonist", "Key Harmony"):
            ks = [lst("Key", "ValToStr_090"), lst("Scale", "ValToStr_155") if n == "Harmonist"
                  else lst("Scale", "ValToStr_091"),
                  lst("Interval", "ValToStr_092", 8), mix(50, codeing="ValToStr_163")]
        elif n == "Detune":
            ks = [knob("Detune", 10, -50, 50, 1, "ValToStr_088"), knob("Delay", 10, 0, 50, 0.1, "ValToStr_136"),
                  mix(50)]
        elif n in ("Env Filter", "Funk Filter"):
            ks = [lst("Type", "ValToStr_074", 1), lst("Direction", "ValToStr_075"),
                  tone("Sensitivity", 6), tone("Resonance", 5),
                  knob("Start Freq", 300, 100, 2000, 1, "ValToStr_105"),
                  knob("End Freq", 2500, 500, 8000, 1, "ValToStr_106"), mix(100)]
        elif n in ("Step Filter", "Seq Filter"):
            ks = [lst("Type", "ValToStr_128", 1), knob("Frequency", 800, 100, 8000, 1, "ValToStr_107"),
                  tone("Resonance", 6), lst("Steps", "ValToStr_149", 3), lst("Pattern", "ValToStr_127"),
                  mix(100)]
        elif n in ("Resonant LP", "Resonant HP", "Band Sweep"):
            ks = [lst("Mode", "ValToStr_042", 0 if n == "Resonant LP" else 1),
                  knob("Cutoff", 1200, 20, 20000, 1, "ValToStr_072"), tone("Resonance", 4),
                  knob("Rate", 1.0, 0.1, 10, 0.01, "ValToStr_032"), mix(100)]
        elif n in ("Talk Filter", "Formant Box", "Vowel Morph", "Vocal Formant"):
            ks = [lst("Vowel", "ValToStr_079"), lst("Formant", "ValToStr_114"),
                  knob("Rate", 2.0, 0.1, 10, 0.01, "ValToStr_108"), tone("Depth", 6), mix(100)]
        elif n in ("Ring Modulator", "Freq Shifter"):
            ks = [knob("Frequency", 440, 1, 2000, 1, "ValToStr_137"), lst("Wave", "ValToStr_076"),
                  mix(50)]
        elif n in ("Bit Crusher", "Lo-Fi Radio", "Telephone"):
            ks = [knob("Bits", 8, 1, 16, 1, PLAIN, ROTARY_STEPPED), lst("Sample Rate", "ValToStr_038", 1),
                  mix(100)]
            if n != "Bit Crusher":
                ks.append(lst("Microphone", "ValToStr_096", 0 if n == "Telephone" else 2))
        elif n in ("Mono Synth", "Poly Synth", "Square Synth", "Saw Lead", "Pad Synth",
                   "Chord Pad", "Sub Synth", "Bass Synth"):
            ks = [lst("Wave", "ValToStr_113", 2 if "Square" in n else 3 if "Saw" in n else 0),
                  lst("Filter", "ValToStr_128"), knob("Cutoff", 1500, 50, 10000, 1, "ValToStr_107"),
                  tone("Resonance", 3), knob("Attack", 5, 0, 2000, 1, "ValToStr_115"),
                  knob("Voice", 0, 0, 3, 1, "ValToStr_047", ROTARY_STEPPED),
                  lst("Character", "ValToStr_176", 4), level("Synth Level", 0, -40, 12, "ValToStr_101"),
                  level("Dry Level", -61 if "Pad" in n else 0, -61, 12, "ValToStr_116")]
        elif n == "Glitch Stutter":
            ks = [lst("Division", "ValToStr_174", 2), tone("Chance", 5), mix(100)]
        elif n == "Rhythm Chop":
            ks = [lst("Division", "0x99999999", 7, ktype=ROTARY_STEPPED), lst("Pattern", "ValToStr_127"),
                  tone("Depth", 8)]
        elif n == "Auto Swell":
            ks = [knob("Rise", 300, 10, 2000, 1, "ValToStr_115"), tone("Sensitivity", 5), mix(100)]
        elif n == "Infinite Hold":
            ks = [lst("Length", "ValToStr_175", 1), knob("Fade", 500, 10, 2000, 1, "ValToStr_115"),
                  mix(50), lst("Latch", "ValToStr_000", ktype=SWITCH)]
        elif n == "Twelve String":
            ks = [lst("Octave", "ValToStr_133", 2), knob("Detune", 8, -50, 50, 1, "ValToStr_088"),
                  mix(50)]
        elif n == "Acoustic Voice":
            ks = [lst("Body", "ValToStr_069"), tone("Top"), tone("Bottom"), level("Level", 0, -12, 12, "ValToStr_101")]
        elif n in ("Vocal Harmony", "Vocal Tune"):
            ks = [lst("Key", "ValToStr_185"), lst("Mode", "ValToStr_186"),
                  lst("Correction", "ValToStr_175", 1), mix(50, codeing="ValToStr_163")]
            if n == "Vocal Harmony":
                ks.append(lst("Interval", "ValToStr_092", 8))
        elif n == "Vocal Octave":
            ks = [lst("Octave", "ValToStr_133", 1), level("Octave Level", -6, -40, 12, "ValToStr_101"),
                  level("Dry Level", 0, -40, 12, "ValToStr_126")]
        else:
            raise SystemExit("no template for FREQ model " + n)
        out.append((n, c, ks))
    return out


def wah_models():
    spec = [("Classic Wah", "Pedal"), ("Throat Wah", "Pedal"), ("Velvet Wah", "Pedal"),
            ("Bright Wah", "Pedal"), ("Deep Wah", "Pedal"), ("Rocker Wah", "Pedal"),
            ("Mild Wah", "Pedal"), ("Talk Wah", "Pedal"), ("Auto Wah", "Auto"),
            ("Touch Wah", "Auto"), ("Bass Wah", "Bass"), ("Step Wah", "Auto"),
            ("Resonant Sweep", "Auto")]
    out = []
    for n, c in spec:
        ks = [knob("Position", 50, 0, 100, 1, "ValToStr_163"),
              knob("Freq Min", 350, 100, 1000, 1, "ValToStr_033"),
              knob("Freq Max", 2200, 1000, 5000, 1, "ValToStr_034"),
              tone("Q", 5), level("Volume", 0, -12, 12, "ValToStr_070")]
        if c == "Pedal":
            ks.append(lst("Curve", "ValToStr_151"))
            ks.append(lst("Voice", "ValToStr_081"))
            if n == "Talk Wah":
                ks.append(lst("Vowel", "ValToStr_079"))
        else:
            ks.append(lst("Response", "ValToStr_082"))
            ks.append(lst("Control", "ValToStr_095"))
            ks.append(tone("Sensitivity", 6))
        out.append((n, c, ks))
    return out


def drv_models():
    spec = [
        ("Amber Boost", "Boost"), ("Clear Booster", "Boost"), ("Treble Lifter", "Boost"),
        ("Green Hill OD", "Overdrive"), ("Maple Drive", "Overdrive"), ("Velvet OD", "Overdrive"),
        ("Blue Heron Drive", "Overdrive"), ("Golden Mile", "Overdrive"), ("Mosfet Crunch", "Overdrive"),
        ("Twin Stage OD", "Overdrive"), ("Hot Coil Dist", "Distortion"), ("Black Canyon", "Distortion"),
        ("Iron Grinder", "Distortion"), ("Undertow Dist", "Distortion"), ("Crimson Dist", "Distortion"),
        ("Slate Dist", "Distortion"), ("Razor Dist", "Distortion"), ("Thunder Dist", "Distortion"),
        ("Molten Fuzz", "Fuzz"), ("Clean Boost", "Boost"), ("Mid Boost", "Boost"),
        ("Octave Fuzz", "Fuzz"), ("Wool Fuzz", "Fuzz"), ("Germanium Fuzz", "Fuzz"),
        ("Silicon Fuzz", "Fuzz"), ("Hornet Fuzz", "Fuzz"), ("Gated Fuzz", "Fuzz"),
        ("Harmony Drive", "Overdrive"), ("Edge Crunch", "Overdrive"), ("Parlour Drive", "Overdrive"),
        ("Valve Drive", "Overdrive"), ("Lo-Mid OD", "Overdrive"), ("Scoop Metal", "Distortion"),
        ("Thick Drive", "Overdrive"), ("Bass Drive", "Bass"), ("Bass Fuzz", "Bass"),
        ("Bass Dist", "Bass"), ("Tri-Voice Drive", "Overdrive"),
    ]
    extras = {
        "Treble Lifter": [lst("Range", "ValToStr_008", 1)],
        "Green Hill OD": [lst("Mode", "ValToStr_007", 0)],
        "Maple Drive": [lst("Voice", "ValToStr_004")],
        "Velvet OD": [lst("Clip", "ValToStr_013", 1)],
        "Blue Heron Drive": [lst("Voice", "ValToStr_005")],
        "Golden Mile": [lst("Voice", "ValToStr_002")],
        "Mosfet Crunch": [lst("Clip", "ValToStr_045", 1)],
        "Twin Stage OD": [lst("Stage", "ValToStr_054")],
        "Black Canyon": [lst("Focus", "ValToStr_014")],
        "Iron Grinder": [lst("Texture", "ValToStr_053", 2)],
        "Undertow Dist": [lst("Mode", "ValToStr_041", 1)],
        "Crimson Dist": [lst("Mode", "ValToStr_048", 3), lst("Low Boost", "ValToStr_037")],
        "Slate Dist": [lst("Body", "ValToStr_012")],
        "Mid Boost": [lst("Mid Freq", "ValToStr_016", 2)],
        "Harmony Drive": [lst("Mode", "ValToStr_003")],
        "Edge Crunch": [lst("Mode", "ValToStr_011", 1)],
        "Parlour Drive": [lst("Style", "ValToStr_010")],
        "Valve Drive": [lst("Tube Mode", "ValToStr_018", 1)],
        "Scoop Metal": [lst("Mid", "ValToStr_052", 0), lst("Mid Freq", "ValToStr_016", 1)],
        "Tri-Voice Drive": [lst("Voice", "ValToStr_009", 1)],
        "Germanium Fuzz": [lst("Voice", "ValToStr_006", 0)],
    }
    out = []
    for n, c in spec:
        if c == "Boost":
            ks = [tone("Boost", 4), tone("Tone", 5), level("Level", 0, -12, 12, "ValToStr_057")]
        elif c == "Fuzz":
            ks = [tone("Fuzz", 7), tone("Tone", 5), level("Level", 0, -24, 12, "ValToStr_039")]
            if n == "Gated Fuzz":
                ks.append(knob("Gate", 0, 0, 10, 0.1, "ValToStr_043"))
        elif c == "Bass":
            ks = [tone("Drive", 5), tone("Bass", 5), tone("Treble", 5),
                  level("Level", 0, -24, 12, "ValToStr_039"), mix(70),
                  lst("Source", "ValToStr_073", 1)]
        else:
            ks = [tone("Drive", 5), tone("Tone", 5), level("Level", 0, -24, 12, "ValToStr_039")]
            if c == "Distortion":
                ks.insert(2, tone("Mid", 5))
        ks += extras.get(n, [])
        out.append((n, c, ks))
    return out


AMP_BRANDS = ["Aldren", "Brisca", "Corvel", "Dunmar", "Fennick", "Garrow", "Halvern", "Korrin",
              "Lystra", "Mondell", "Norvik", "Ostrel", "Pellam", "Rhyden", "Solvane", "Tarrow",
              "Varden", "Wexley", "Yorrel", "Zandor"]
AMP_WORDS = {
    "Clean": ["Glass Clean", "Silk Clean", "Blue Clean", "Chime", "Crystal", "Jangle", "Sparkle"],
    "Crunch": ["Crunch", "Amber Crunch", "Rust Crunch", "Hot Crunch", "Edge", "Plains 50", "Copper 30"],
    "High Gain": ["Lead", "Inferno", "Modern Lead", "Storm", "Titan", "Dark Lead", "Riot", "Hex 100"],
    "Bass": ["Bass Classic", "Bass Modern", "Bass Valve", "Low Tide"],
    "Acoustic": ["Acoustic", "Parlor Wood", "Stage Wood"],
}
AMP_PLAN = [("Clean", 22), ("Crunch", 25), ("High Gain", 30), ("Bass", 10), ("Acoustic", 6)]


def amp_names():
    names = []
    seen = set()
    b = 0
    for cls, count in AMP_PLAN:
        words = AMP_WORDS[cls]
        made = 0
        w = 0
        while made < count:
            name = "%s %s" % (AMP_BRANDS[b % len(AMP_BRANDS)], words[w % len(words)])
            b += 3
            w += 1
            if name in seen:
                continue
            seen.add(name)
            names.append((name, cls))
            made += 1
    return names


# Extra controls by voice; each amplifier takes two of its class's list.
AMP_EXTRAS = {
    "Clean": [
        [switch("Bright")], [lst("Channel", "ValToStr_001")], [lst("Voice", "ValToStr_006", 1)],
        [lst("Era", "ValToStr_050")], [lst("Input", "ValToStr_081")], [lst("Tube Mode", "ValToStr_018", 1)],
        [lst("Power Tube", "ValToStr_139", 3), tone("Sag", 4)], [lst("Preamp Tube", "ValToStr_168", 3)],
    ],
    "Crunch": [
        [switch("Bright")], [lst("Voice", "ValToStr_006", 1)], [lst("Character", "ValToStr_049", 2)],
        [lst("Era", "ValToStr_050")], [lst("Power Tube", "ValToStr_169", 4), tone("Bias", 5)],
        [lst("Depth", "ValToStr_120")], [lst("Tube Mode", "ValToStr_018", 1)],
        [lst("Preamp Tube", "ValToStr_168", 3)],
    ],
    "High Gain": [
        [lst("Mode", "ValToStr_015", 1)], [lst("Attitude", "ValToStr_119", 1)],
        [lst("Mid Shape", "ValToStr_129")], [lst("Power Tube", "ValToStr_139", 1), tone("Sag", 3)],
        [lst("Power Tube", "ValToStr_169", 4), tone("Bias", 5)], [lst("Depth", "ValToStr_120", 1)],
        [lst("Character", "ValToStr_049", 1)], [switch("Bright")],
    ],
}


def amp_knobs(cls, i, with_power):
    if cls == "Bass":
        ks = [tone("Gain", 4), tone("Bass", 6), tone("Middle", 5), tone("Treble", 5),
              lst("Bass Freq", "ValToStr_097", 1), lst("Mid Freq", "ValToStr_099", 1),
              lst("Treble Freq", "ValToStr_100", 1), lst("Mid Type", "ValToStr_098", 1),
              lst("Hi Freq", "ValToStr_103", 2)]
        bands = [("40Hz", 0.0), ("80Hz", 0.0), ("160Hz", 0.0), ("320Hz", 0.0), ("640Hz", 0.0),
                 ("1.2kHz", 0.0), ("2.5kHz", 0.0), ("5kHz", 0.0)]
        if i % 2 == 0:
            ks += [knob(b, d, -12, 12, 0.1, "ValToStr_140", EQ_BAND) for b, d in bands]
    elif cls == "Acoustic":
        ks = [tone("Gain", 3), tone("Bass", 5), tone("Middle", 5), tone("Treble", 6),
              lst("Body", "ValToStr_069", i % 4), knob("Notch", 200, 20, 1000, 1, "ValToStr_078")]
    else:
        ks = [tone("Gain", 3 if cls == "Clean" else 5 if cls == "Crunch" else 7),
              tone("Bass", 5), tone("Middle", 5), tone("Treble", 5)]
        if with_power:
            ks += [tone("Presence", 5), tone("Master", 5)]
        pool = AMP_EXTRAS[cls]
        for extra in (pool[i % len(pool)], pool[(i * 3 + 1) % len(pool)]):
            for e in extra:
                if e.name not in [k.name for k in ks]:
                    ks.append(e)
    if with_power and cls in ("Bass", "Acoustic"):
        ks.insert(4, tone("Master", 5))
    ks.append(level("Channel Level", 0, -24, 12, "ValToStr_167"))
    return ks


def amp_models():
    return [(n, c, amp_knobs(c, i, True)) for i, (n, c) in enumerate(amp_names())]


def preamp_models():
    out = []
    for i, (n, c) in enumerate(amp_names()[:90]):
        out.append((n + " Pre", c, amp_knobs(c, i, False)))
    vocal = ["Studio Mic Pre", "Warm Mic Pre", "Bright Mic Pre", "Vintage Mic Pre"]
    for i, n in enumerate(vocal):
        ks = [lst("Microphone", "ValToStr_109", 1 + i), knob("Gain", 20, 0, 60, 0.5, "ValToStr_039"),
              low_cut(80, 300), high_cut(20001, 2000), lst("Polarity", "ValToStr_166"),
              lst("Mic Model", "ValToStr_153", i % 4), lst("Source", "ValToStr_154"),
              level("Output", 0, -24, 12, "ValToStr_167")]
        out.append((n, "Vocal", ks))
    return out


CAB_CONFIGS = [("1x12", "1x12"), ("2x12", "2x12"), ("4x12", "4x12"), ("1x10", "Combo"),
               ("2x10", "Combo"), ("4x10", "Bass"), ("8x10", "Bass"), ("1x15", "Bass")]
CAB_FLAVOUR = ["Open", "Closed", "Vintage", "Modern", "Alnico", "Ceramic", "Deep", "Tall"]


def cab_models():
    out = []
    seen = set()
    i = 0
    while len(out) < 68:
        cfg, cls = CAB_CONFIGS[i % len(CAB_CONFIGS)]
        brand = AMP_BRANDS[(i * 7) % len(AMP_BRANDS)]
        flav = CAB_FLAVOUR[(i // len(CAB_CONFIGS)) % len(CAB_FLAVOUR)]
        i += 1
        name = "%s %s %s" % (cfg, brand, flav)
        if name in seen:
            continue
        seen.add(name)
        ks = [lst("Mic", "ValToStr_024", len(out) % 10), lst("Position", "ValToStr_157", 1),
              knob("Distance", 2.0, 0, 12, 0.5), low_cut(19), high_cut(20001),
              level("Level", 0, -12, 12, "ValToStr_167"), pan("Pan")]
        if cfg in ("2x12", "4x12"):
            ks += [lst("Mic 2", "ValToStr_024", 4), lst("Position 2", "ValToStr_157", 3),
                   knob("Mic 2 Delay", 0, 0, 5, 0.01, "ValToStr_136"),
                   mix(50, "Mic Blend", "ValToStr_163"), lst("Mic 2 Polarity", "ValToStr_166")]
        if cls == "Combo":
            ks.append(lst("Room", "ValToStr_120"))
        out.append((name, cls, ks))
    return out


def ir_models():
    out = []
    mics = ["Dyn", "Rib", "Con"]
    pos = ["Cap", "Edge", "Cone", "Off-Axis", "Room"]
    guitar_cfg = ["1x12 Open", "2x12 Open", "4x12 Closed", "2x12 Closed", "1x10 Combo"]
    for i in range(FACTORY_IRS):
        if i < 20:
            name = "%s %s %s" % (guitar_cfg[i % 5], mics[(i // 5) % 3], pos[i % len(pos)])
            cls = "Guitar"
            name += " " + "ABCD"[i // 5]
        elif i < 26:
            name = "Bass %s %s" % (["4x10", "8x10", "1x15"][i % 3], ["Dyn", "Con"][i % 2])
            cls = "Bass"
        else:
            name = "Acoustic %s" % ["Dreadnought", "Jumbo", "Parlor", "Nylon"][i - 26]
            cls = "Acoustic"
        out.append((name, cls, ir_knobs(), 0x0A000000 + i))
    for i in range(USER_IRS):
        out.append(("User IR %d" % (i + 1), "User IR", ir_knobs(), USER_IR_BASE + i))
    return out


def ir_knobs():
    return [level("Level", 0, -30, 12, "ValToStr_101"), low_cut(19), high_cut(20001),
            pan("Pan"), knob("Delay", 0, 0, 20, 0.1, "ValToStr_040"),
            lst("Output", "ValToStr_148", 2), mix(100, "Mix", "ValToStr_163")]


def eq_models():
    out = []
    g5 = ["100Hz", "400Hz", "800Hz", "1.6kHz", "3.2kHz"]
    g7 = ["100Hz", "200Hz", "400Hz", "800Hz", "1.6kHz", "3.2kHz", "6.4kHz"]
    g10 = ["31Hz", "62Hz", "125Hz", "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz"]
    for n, bands in (("Graphic 5", g5), ("Graphic 7", g7), ("Graphic 10", g10)):
        ks = [knob(b, 0.0, -12, 12, 0.1, "ValToStr_140", EQ_BAND) for b in bands]
        ks.append(level("Level", 0, -12, 12, "ValToStr_126"))
        out.append((n, "Graphic", ks))

    def para(extra_mids):
        ks = [lst("Low Type", "ValToStr_141", 1), knob("Low Freq", 100, 20, 500, 1, "ValToStr_142"),
              level("Low Gain", 0, -12, 12, "ValToStr_140"), tone("Low Q", 0.7),
              lst("Mid 1 Type", "ValToStr_143", 1), knob("Mid 1 Freq", 500, 100, 2000, 1, "ValToStr_144"),
              level("Mid 1 Gain", 0, -12, 12, "ValToStr_140"), tone("Mid 1 Q", 0.7)]
        if extra_mids:
            ks += [lst("Mid 2 Type", "ValToStr_145", 1),
                   knob("Mid 2 Freq", 2000, 500, 8000, 1, "ValToStr_147"),
                   level("Mid 2 Gain", 0, -12, 12, "ValToStr_140"), tone("Mid 2 Q", 0.7)]
        ks += [lst("High Type", "ValToStr_146", 1), knob("High Freq", 6000, 1000, 20000, 1, "ValToStr_156"),
               level("High Gain", 0, -12, 12, "ValToStr_140"), tone("High Q", 0.7),
               level("Level", 0, -12, 12, "ValToStr_126")]
        return ks
    out.append(("Para EQ 4", "Parametric", para(True)))
    out.append(("Studio Para", "Parametric", para(False)))
    out.append(("Tilt EQ", "Parametric", [knob("Tilt", 0, -6, 6, 0.1, "ValToStr_140"),
                                         knob("Center", 800, 200, 4000, 1, "ValToStr_035"),
                                         level("Level", 0, -12, 12, "ValToStr_126")]))
    out.append(("Mid Focus", "Parametric", [lst("Mid Freq", "ValToStr_016", 2), lst("Mid", "ValToStr_052", 2),
                                           tone("Width", 5), level("Level", 0, -12, 12, "ValToStr_126")]))
    out.append(("Bass EQ", "Bass", [lst("Low Freq", "ValToStr_097", 1), level("Low Gain", 0, -12, 12, "ValToStr_140"),
                                   lst("Mid Freq", "ValToStr_099", 2), level("Mid Gain", 0, -12, 12, "ValToStr_140"),
                                   lst("High Freq", "ValToStr_100", 1), level("High Gain", 0, -12, 12, "ValToStr_140")]))
    out.append(("Vocal EQ", "Vocal", [low_cut(80, 300), lst("Presence Freq", "ValToStr_103", 1),
                                     level("Presence", 0, -12, 12, "ValToStr_140"), high_cut(18000, 4000),
                                     level("Level", 0, -12, 12, "ValToStr_126")]))
    out.append(("Presence Shaper", None, [lst("Presence Freq", "ValToStr_099", 3),
                                         level("Presence", 2, -12, 12, "ValToStr_140"),
                                         lst("Air Freq", "ValToStr_100", 2),
                                         level("Air", 0, -12, 12, "ValToStr_140")]))
    return out


def mod_models():
    spec = [("Studio Chorus", "Chorus"), ("Vintage Chorus", "Chorus"), ("Trio Chorus", "Chorus"),
            ("Wide Chorus", "Chorus"), ("Bass Chorus", "Bass"), ("Chorus Ensemble", "Chorus"),
            ("Classic Flanger", "Flanger"), ("Jet Flanger", "Flanger"), ("Thru-Zero Flanger", "Flanger"),
            ("Phase Four", "Phaser"), ("Phase Eight", "Phaser"), ("Soft Phase", "Phaser"),
            ("Barber Pole", "Phaser"), ("Polyphase", "Phaser"), ("Opto Tremolo", "Tremolo"),
            ("Bias Tremolo", "Tremolo"), ("Harmonic Trem", "Tremolo"), ("Step Trem", "Tremolo"),
            ("Auto Pan", "Tremolo"), ("Liquid Vibe", "Vibrato"), ("Vibrato", "Vibrato"),
            ("Lo Wobble", "Vibrato"), ("Detune Chorus", "Chorus"), ("Vocal Doubler", "Vocal"),
            ("Rotary Cab", "Rotary"), ("Rotor Drum", "Rotary"), ("Dual Rotor", "Rotary"),
            ("Doubler", None)]
    out = []
    for n, c in spec:
        rate = knob("Rate", 1.2, 0.1, 10, 0.01, "ValToStr_032")
        if c in ("Chorus", "Bass", "Vocal"):
            ks = [rate, tone("Depth", 5), mix(50), lst("Wave", "ValToStr_113")]
            if n == "Trio Chorus":
                ks.append(knob("Voices", 2, 0, 3, 1, "ValToStr_047", ROTARY_STEPPED))
            if n == "Chorus Ensemble":
                ks.append(lst("Voices", "ValToStr_127", 2))
                ks.append(lst("Mode", "ValToStr_112"))
            if n == "Wide Chorus":
                ks.append(knob("Spread", 90, 0, 180, 1, "ValToStr_164"))
                ks.append(lst("Output", "ValToStr_111", 1))
            if n == "Detune Chorus":
                ks.append(knob("Detune", 12, -50, 50, 1, "ValToStr_088"))
            if n == "Bass Chorus":
                ks.append(knob("Low Cut", 200, 20, 1000, 1, "ValToStr_072"))
        elif c == "Flanger":
            ks = [rate, tone("Depth", 6), tone("Manual", 5), knob("Feedback", 40, -100, 100, 1, "ValToStr_030"),
                  mix(50)]
            if n == "Thru-Zero Flanger":
                ks.append(lst("Invert", "ValToStr_036"))
        elif c == "Phaser":
            ks = [rate, tone("Depth", 6), knob("Feedback", 30, 0, 100, 1, "ValToStr_030"),
                  lst("Stages", "ValToStr_149", 1), mix(50)]
            if n == "Barber Pole":
                ks.append(lst("Direction", "ValToStr_075"))
            if n == "Polyphase":
                ks.append(lst("Stereo Phase", "ValToStr_077", 2))
        elif c == "Tremolo":
            ks = [rate, tone("Depth", 6), lst("Wave", "ValToStr_076")]
            if n == "Auto Pan":
                ks.append(knob("Phase", 180, 0, 360, 1, "ValToStr_165"))
            if n == "Harmonic Trem":
                ks.append(knob("Crossover", 600, 100, 3000, 1, "ValToStr_078"))
        elif c == "Vibrato":
            ks = [rate, tone("Depth", 5), lst("Mode", "ValToStr_112", 1), mix(100)]
        elif c == "Rotary":
            ks = [lst("Speed", "ValToStr_082"), knob("Horn Rate", 6.5, 0.5, 10, 0.1, "ValToStr_078"),
                  knob("Drum Rate", 5.5, 0.5, 10, 0.1, "ValToStr_078"),
                  knob("Wobble", 0.09, 0.09, 5, 0.01, "ValToStr_152"), tone("Drive", 2), mix(100)]
        else:
            ks = [knob("Delay", 20, 0, 80, 1, "ValToStr_150"), knob("Detune", 6, -50, 50, 1, "ValToStr_088"),
                  mix(50)]
        if ks[0] is rate:
            r, sw = sync_pair(rate, 7)
            ks.append(sw)
        out.append((n, c, ks))
    return out


def dly_models():
    spec = [("Digital Delay", "Digital"), ("Analog Delay", "Analog"), ("Tape Echo", "Tape"),
            ("Tape Echo Dual", "Tape"), ("Multi Head", "Tape"), ("Ping Pong", "Digital"),
            ("Dual Delay", "Digital"), ("Mod Delay", "Digital"), ("Reverse Delay", "Special"),
            ("Swept Echo", "Special"), ("Lo-Fi Delay", "Special"), ("Pitch Delay", "Special"),
            ("Ducking Delay", "Digital"), ("Slapback", "Analog"), ("Bucket Brigade", "Analog"),
            ("Drum Echo", "Tape"), ("Crystal Delay", "Special"), ("Glitch Delay", "Special"),
            ("Time Machine", "Special"), ("Tempo Taps", "Digital"), ("Multi Tap", "Digital"),
            ("Early Digital", "Digital"), ("Cloud Delay", "Special"), ("Filter Delay", "Special"),
            ("Swell Delay", "Special"), ("Vocal Echo", "Vocal"), ("Stereo Echo", "Digital"),
            ("Ambient Delay", "Special"), ("Granular Delay", "Special"), ("Spiral Delay", "Special"),
            ("Galaxy Delay", "Special"), ("Echo Doubler", "Analog")]
    out = []
    for n, c in spec:
        time = knob("Time", 400, 1, 2000, 1, "ValToStr_025")
        ks = [time, knob("Feedback", 35, 0, 100, 1, "ValToStr_030"), mix(30), high_cut(8000, 1000),
              low_cut(19, 1000)]
        if n in ("Ping Pong", "Stereo Echo"):
            ks.append(lst("First Tap", "ValToStr_036", 1))
            ks.append(pan("Spread"))
        if n == "Dual Delay":
            ks.append(knob("Time 2", 300, 1, 2000, 1, "ValToStr_130"))
        if n in ("Mod Delay", "Tape Echo", "Tape Echo Dual"):
            ks.append(knob("Mod Rate", 0.8, 0.1, 10, 0.01, "ValToStr_072"))
            ks.append(tone("Mod Depth", 3))
        if n == "Multi Head":
            ks.append(lst("Heads", "ValToStr_149", 2))
        if n == "Multi Tap":
            ks.append(lst("Taps", "ValToStr_127", 3))
        if n == "Tempo Taps":
            ks.append(lst("Division", "0x99999999", 4, ktype=ROTARY_STEPPED))
        if n == "Ducking Delay":
            ks.append(knob("Ducking", 5, 0, 10, 0.1, "ValToStr_043"))
        if n == "Pitch Delay":
            ks.append(lst("Pitch", "ValToStr_092", 13))
        if n == "Glitch Delay":
            ks.append(lst("Glitch", "ValToStr_174"))
        if n == "Time Machine":
            ks.append(lst("Era", "ValToStr_031", 1))
        if n == "Echo Doubler":
            ks.append(lst("Mode", "ValToStr_027", 0))
        if n in ("Galaxy Delay", "Spiral Delay"):
            ks.append(knob("Smear", 120, 0, 1000, 1, "ValToStr_150"))
        t, sw = sync_pair(time, 4)
        ks.append(sw)
        out.append((n, c, ks))
    return out


def rvb_models():
    spec = [("Small Room", "Room"), ("Studio Room", "Room"), ("Concert Hall", "Hall"),
            ("Cathedral", "Hall"), ("Bright Plate", "Plate"), ("Vintage Plate", "Plate"),
            ("Tank Spring", "Spring"), ("Shimmer", "Special"), ("Cloud Verb", "Special"),
            ("Reverse Verb", "Special"), ("Gated Verb", "Special"), ("Vocal Plate", "Vocal"),
            ("Swell Verb", "Special")]
    out = []
    for n, c in spec:
        ks = [knob("Decay", 2.5, 0.1, 20, 0.1), knob("Pre Delay", 20, 0, 500, 1, "ValToStr_040"),
              mix(30), low_cut(60, 1000), high_cut(8000, 1000)]
        if c == "Room":
            ks.append(lst("Depth", "ValToStr_120"))
        if c == "Spring":
            ks.append(tone("Dwell", 5))
        if n == "Shimmer":
            ks.append(lst("Pitch", "ValToStr_133", 2))
            ks.append(lst("Size", "ValToStr_175", 2))
        if n == "Cloud Verb":
            ks.append(lst("Size", "ValToStr_175", 1))
            ks.append(knob("Ducking", 0, 0, 10, 0.1, "ValToStr_043"))
        if n == "Gated Verb":
            ks.append(knob("Gate Time", 250, 10, 1000, 1, "ValToStr_065"))
        out.append((n, c, ks))
    return out


def fx_send():
    return [("FX Send", None, K("Send Level", 0, -61, 12, "ValToStr_116", ROTARY, 0.5))]


def fx_return():
    return [("FX Return", None, K("Return Level", 0, -61, 12, "ValToStr_116", ROTARY, 0.5))]


def fx_loop():
    return [("FX Loop", None, [knob("Send Level", 0, -61, 12, 0.5, "ValToStr_116"),
                               knob("Return Level", 0, -61, 12, 0.5, "ValToStr_116"),
                               knob("Mix", 100, 0, 100, 1, "ValToStr_163", SLIDER),
                               lst("Phase", "ValToStr_166"), lst("Mode", "ValToStr_148", 2),
                               lst("Return Source", "ValToStr_154", 2),
                               level("Dry Level", -61, -61, 12, "ValToStr_116")])]


def vol():
    return [("Volume Pedal", None, K("Volume", 100, 0, 100, "ValToStr_163", SLIDER, 1))]


BUILDERS = {
    "DYN": dyn_models, "FREQ": freq_models, "WAH": wah_models, "DRV": drv_models,
    "AMP": amp_models, "PRE AMP": preamp_models, "CAB": cab_models, "EQ": eq_models,
    "MOD": mod_models, "DLY": dly_models, "RVB": rvb_models, "FX SND": fx_send,
    "FX RTN": fx_return, "FX LOOP": fx_loop, "VOL": vol,
}

# ---------------------------------------------------------------- output


def knob_json(k, pos, single):
    d = {
        "Name": k.name,
        "DefaultValue": num(k.default),
        "DisplayMin": num(k.lo),
        "DisplayMax": num(k.hi),
        "Codeing": k.codeing,
        "ID": str(pos),
        "Type": str(k.type),
    }
    if k.step is not None:
        d["Step"] = num(k.step)
    if k.sync is not None:
        d["Sync"] = str(k.sync)
    if k.sync_default is not None:
        d["SyncDefault"] = num(k.sync_default)
    if not single:
        d["knobID"] = num(pos)
    return d


def check_knob(cat, model, k):
    where = "%s / %s / %s" % (cat, model, k.name)
    if not (k.lo <= k.default <= k.hi):
        raise SystemExit("default outside range: " + where)
    if k.codeing in LIST_SIZES:
        if k.lo < 0 or int(k.hi) >= LIST_SIZES[k.codeing]:
            raise SystemExit("list range outside its list: " + where)
    if k.type == SWITCH and (k.lo, k.hi) != (0, 1):
        raise SystemExit("switch range must be 0..1: " + where)


def build():
    catalog = []
    used = set()
    for index, (cat, count) in enumerate(CATEGORIES):
        if cat == "IR":
            models = ir_models()
        else:
            models = [(n, c, ks, ((index + 3) << 24) | (i + 1))
                      for i, (n, c, ks) in enumerate(BUILDERS[cat]())]
        if len(models) != count:
            raise SystemExit("%s has %d models, the DSP table has %d" % (cat, len(models), count))
        algs = []
        names, codes = set(), set()
        for i, (name, classify, ks, code) in enumerate(models):
            if name in names or code in codes:
                raise SystemExit("duplicate model in %s: %s" % (cat, name))
            names.add(name)
            codes.add(code)
            en, cn, ien, icn = describe(cat, i, name, classify)
            m = {"Name": name, "Module": cat, "Code": str(code)}
            # Models without a filter class are written both ways the loader accepts.
            if classify is not None:
                m["classify"] = classify
            elif i % 2 == 0:
                m["classify"] = None
            m.update({"descriptionEN": en, "descriptionCN": cn, "desInforCN": icn, "desInforEN": ien})
            if cat not in ("FX SND", "FX RTN", "FX LOOP", "VOL"):
                m["Signal"] = "2" if cat in ("MOD", "DLY", "RVB", "IR", "CAB") else "1"
            if isinstance(ks, K):
                check_knob(cat, name, ks)
                used.add(ks.codeing)
                m["Widget"] = knob_json(ks, 0, True)
            else:
                if len(ks) > 25:
                    raise SystemExit("more than 25 knobs: %s / %s" % (cat, name))
                pos = {id(k): p for p, k in enumerate(ks)}
                widget = []
                for p, k in enumerate(ks):
                    check_knob(cat, name, k)
                    used.add(k.codeing)
                    out = k
                    if k.sync is not None and not isinstance(k.sync, int):
                        out = K(k.name, k.default, k.lo, k.hi, k.codeing, k.type, k.step)
                        out.sync = pos[id(k.sync)]
                    widget.append(knob_json(out, p, False))
                # Knobs with the default step or no sync partner leave the keys out.
                for d in widget:
                    if d["Type"] == str(SWITCH) and "Sync" not in d:
                        d["Sync"] = "-1"
                m["Widget"] = widget
            algs.append(m)
        catalog.append({"Name": cat, "Index": str(index), "Alg": algs})

    missing = [i for i in list(LIST_SIZES) + OTHER_IDS if i not in used]
    if missing:
        raise SystemExit("conversion ids without a parameter: " + ", ".join(missing))
    return {"PluginProperties": {"Version": "1.0", "Modules": {"Catalog": catalog}}}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "data", "algorithm.json")
    text = json.dumps(build(), ensure_ascii=False, indent=1) + "\n"
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    print("wrote", path)


if __name__ == "__main__":
    main()
