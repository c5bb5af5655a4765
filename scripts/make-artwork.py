#!/usr/bin/env python3
"""Writes the program's artwork: one SVG per bitmap resource number into resources/bitmaps/,
the program icon into resources/icons/ and the resource list resources/artwork.qrc.

One theme for everything: the panel colour #ECF3FB, the caption blue #006CB7, a deeper banner
blue and white. Three-state button images stack normal, hover and pressed from the top.
Pixels of exactly #FF00FF are the transparent key of the progress-bar ends and fills.

Run: python3 scripts/make-artwork.py   (python3 standard library only)
"""

import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OUT = os.path.join(ROOT, "resources", "bitmaps")
ICONS = os.path.join(ROOT, "resources", "icons")

PANEL = "#ECF3FB"
CAPTION = "#006CB7"
DEEP = "#00508C"
BRIGHT = "#2F95E0"
LINE = "#B9D3EC"
SOFT = "#D5E5F4"
GREY = "#9AA8B6"
TEXT = "#33475B"
KEY = "#FF00FF"
FONT = "Noto Sans CJK SC"


def svg(w, h, body, defs=""):
    head = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n')
    if defs:
        head += f"<defs>\n{defs}</defs>\n"
    return head + body + "</svg>\n"


def lingrad(gid, stops, x1=0, y1=0, x2=0, y2=1, user=False):
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a is not None else "")
        + "/>" for o, c, a in ((st + (None,))[:3] for st in stops))
    return f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}"{units}>{s}</linearGradient>\n'


def radgrad(gid, stops, cx, cy, r):
    s = "".join(
        f'<stop offset="{o}" stop-color="{c}"' + (f' stop-opacity="{a}"' if a is not None else "")
        + "/>" for o, c, a in ((st + (None,))[:3] for st in stops))
    return (f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}" '
            f'gradientUnits="userSpaceOnUse">{s}</radialGradient>\n')


def text(x, y, t, size, fill, weight="normal", anchor="start", opacity=None):
    op = f' fill-opacity="{opacity}"' if opacity is not None else ""
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}"{op}>{t}</text>\n')


def write(number, content, folder=OUT):
    with open(os.path.join(folder, f"{number}.svg"), "w", encoding="utf-8") as f:
        f.write(content)


# ---------------------------------------------------------------- icons (24 x 24 design grid)

def icon_market(color):
    # A shop bag with a download arrow.
    return (f'<path d="M5 8 h14 l-1.2 12 a1.5 1.5 0 0 1 -1.5 1.3 h-8.6 a1.5 1.5 0 0 1 -1.5 -1.3 z" '
            f'fill="none" stroke="{color}" stroke-width="1.8" stroke-linejoin="round"/>'
            f'<path d="M8.5 8 v-1.5 a3.5 3.5 0 0 1 7 0 v1.5" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linecap="round"/>'
            f'<path d="M12 11 v6.5 M9.3 15 l2.7 2.7 l2.7 -2.7" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')


def icon_phone(color):
    return (f'<rect x="6.5" y="2.5" width="11" height="19" rx="2.2" fill="none" stroke="{color}" '
            f'stroke-width="1.8"/>'
            f'<path d="M10 5.2 h4" stroke="{color}" stroke-width="1.6" stroke-linecap="round"/>'
            f'<circle cx="12" cy="18.2" r="1.2" fill="{color}"/>')


def icon_flash(color):
    # A chip with a lightning bolt: writing a new system.
    return (f'<rect x="3.5" y="3.5" width="17" height="17" rx="3" fill="none" stroke="{color}" '
            f'stroke-width="1.8"/>'
            f'<path d="M13.2 6 l-5 7 h3.8 l-1.2 5 l5 -7 h-3.8 z" fill="{color}" '
            f'stroke="{color}" stroke-width="0.8" stroke-linejoin="round"/>')


def icon_info(color):
    return (f'<circle cx="12" cy="12" r="9" fill="none" stroke="{color}" stroke-width="1.8"/>'
            f'<path d="M12 10.5 v6" stroke="{color}" stroke-width="2" stroke-linecap="round"/>'
            f'<circle cx="12" cy="7.3" r="1.3" fill="{color}"/>')


def icon_backup(color):
    # Arrow up into a box: saving the system.
    return (f'<path d="M4 14 v4.5 a1.5 1.5 0 0 0 1.5 1.5 h13 a1.5 1.5 0 0 0 1.5 -1.5 v-4.5" '
            f'fill="none" stroke="{color}" stroke-width="1.8" stroke-linecap="round"/>'
            f'<path d="M12 15 v-11 M7.8 8.2 l4.2 -4.2 l4.2 4.2" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')


def icon_restore(color):
    # A circular arrow back.
    return (f'<path d="M5.2 9.5 a7.5 7.5 0 1 1 -0.7 5" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linecap="round"/>'
            f'<path d="M4.2 4.8 v5.2 h5.2" fill="none" stroke="{color}" stroke-width="1.8" '
            f'stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M12 8.5 v4 l2.8 1.8" fill="none" stroke="{color}" stroke-width="1.6" '
            f'stroke-linecap="round"/>')


def icon_copy(color):
    return (f'<rect x="8" y="8" width="12" height="13" rx="2" fill="none" stroke="{color}" '
            f'stroke-width="1.8"/>'
            f'<path d="M16 5 v-0.5 a1.5 1.5 0 0 0 -1.5 -1.5 h-9 a1.5 1.5 0 0 0 -1.5 1.5 v10 '
            f'a1.5 1.5 0 0 0 1.5 1.5 h0.5" fill="none" stroke="{color}" stroke-width="1.8"/>')


def icon_save(color):
    return (f'<path d="M4 5.5 a1.5 1.5 0 0 1 1.5 -1.5 h10.5 l4 4 v10.5 a1.5 1.5 0 0 1 -1.5 1.5 '
            f'h-13 a1.5 1.5 0 0 1 -1.5 -1.5 z" fill="none" stroke="{color}" stroke-width="1.8" '
            f'stroke-linejoin="round"/>'
            f'<rect x="7.5" y="4" width="7" height="5" fill="none" stroke="{color}" '
            f'stroke-width="1.6"/>'
            f'<rect x="7" y="13" width="10" height="7" rx="1" fill="{color}" fill-opacity="0.35"/>')


def icon_eye(color):
    return (f'<path d="M2.5 12 q9.5 -10 19 0 q-9.5 10 -19 0 z" fill="none" stroke="{color}" '
            f'stroke-width="1.8" stroke-linejoin="round"/>'
            f'<circle cx="12" cy="12" r="3.2" fill="{color}"/>')


def place(icon, x, y, scale):
    return f'<g transform="translate({x} {y}) scale({scale})">{icon}</g>\n'


# ---------------------------------------------------------------- banner and window buttons

BANNER_STOPS = [(0, "#1C8BDA"), (0.55, "#0A6FBE"), (1, "#005A9E")]


def banner():
    w, h = 980, 104
    defs = lingrad("bg", BANNER_STOPS)
    defs += lingrad("shine", [(0, "#FFFFFF", 0.16), (1, "#FFFFFF", 0)])
    defs += lingrad("logo", [(0, "#FFFFFF"), (1, "#DCEBF8")])
    body = f'<rect width="{w}" height="{h}" fill="url(#bg)"/>\n'
    # Soft arcs on the right give depth without touching the page buttons (x 224-571).
    body += ('<path d="M600 104 C700 40 820 20 980 30 V104 Z" fill="#FFFFFF" fill-opacity="0.06"/>\n'
             '<path d="M700 104 C780 64 880 52 980 62 V104 Z" fill="#FFFFFF" fill-opacity="0.07"/>\n'
             '<path d="M0 0 H980 V40 C700 56 300 30 0 48 Z" fill="url(#shine)"/>\n')
    # Logo: a rounded square with a stylised bird's wing and a bolt.
    body += ('<g transform="translate(20 30) scale(0.85)">'
             '<rect width="52" height="52" rx="13" fill="url(#logo)"/>'
             '<rect x="0.5" y="0.5" width="51" height="51" rx="12.5" fill="none" '
             'stroke="#FFFFFF" stroke-opacity="0.8"/>'
             f'<path d="M9 33 C17 17 31 11 45 10 C37 16 33 22 31 30 C25 29 17 30 9 33 Z" fill="{CAPTION}"/>'
             f'<path d="M14 40 C21 35 29 34 37 36 C31 39 24 42 14 40 Z" fill="{BRIGHT}"/>'
             '<path d="M31 30 l-3.5 6.5 h4 l-2.5 7.5 l7 -10 h-4 l2.5 -4 z" fill="#F5A623"/>'
             '</g>\n')
    body += text(74, 50, "KestrelFlasher", 17, "#FFFFFF", "bold")
    body += text(75, 70, "安卓手机刷机助手", 12, "#FFFFFF", opacity="0.85")
    # Top-right corner behind the window buttons.
    body += '<rect x="904" y="0" width="68" height="21" rx="0" fill="#000000" fill-opacity="0.06"/>\n'
    body += '<rect y="103" width="980" height="1" fill="#004A82"/>\n'
    write(135, svg(w, h, body, defs))


def window_buttons():
    # Hover lightens, pressed darkens; close turns red the way people expect.
    minimise = '<path d="M0 5 h10" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round"/>'
    close = ('<path d="M0.5 0.5 l9 9 M9.5 0.5 l-9 9" stroke="#FFFFFF" stroke-width="1.6" '
             'stroke-linecap="round"/>')
    for number, w, glyph, states in (
            (131, 32, minimise, (None, ("#FFFFFF", 0.22), ("#000000", 0.22))),
            (130, 34, close, (None, ("#E81123", 1), ("#A50E1B", 1)))):
        h = 21
        body = ""
        for i, st in enumerate(states):
            y = i * h
            if st:
                body += (f'<rect x="0" y="{y}" width="{w}" height="{h}" fill="{st[0]}" '
                         f'fill-opacity="{st[1]}"/>\n')
            body += f'<g transform="translate({w / 2 - 5} {y + 5.5})">{glyph}</g>\n'
        write(number, svg(w, h * 3, body))


def nav_button(number, label, icon):
    w, h = 81, 84
    body = ""
    for i in range(3):
        y = i * h
        if i == 1:
            body += (f'<rect x="3" y="{y + 3}" width="75" height="78" rx="8" fill="url(#hov)"/>\n'
                     f'<rect x="3.5" y="{y + 3.5}" width="74" height="77" rx="7.5" fill="none" '
                     f'stroke="#FFFFFF" stroke-opacity="0.45"/>\n')
        if i == 2:
            # Pressed or current: a light tab that opens into the page below.
            body += (f'<path d="M3 {y + 84} V{y + 11} a8 8 0 0 1 8 -8 h59 a8 8 0 0 1 8 8 V{y + 84} Z" '
                     f'fill="url(#prs)"/>\n')
        color = CAPTION if i == 2 else "#FFFFFF"
        body += place(icon(color), 20.5, y + 10, 1.667)
        body += text(40.5, y + 70, label, 13, color, "bold", "middle")
    # Gradients in user space follow each state's band.
    defs_fixed = ""
    for i in (1, 2):
        y = i * h
        gid = "hov" if i == 1 else "prs"
        stops = ([(0, "#FFFFFF", 0.26), (1, "#FFFFFF", 0.10)] if i == 1 else
                 [(0, "#FFFFFF"), (1, PANEL)])
        defs_fixed += lingrad(gid, stops, 0, y, 0, y + h, user=True)
    write(number, svg(w, h * 3, body, defs_fixed))


# ---------------------------------------------------------------- pages and strips

def page_background():
    w, h = 980, 521
    defs = lingrad("bg", [(0, "#F7FAFE"), (0.25, PANEL), (1, PANEL)])
    body = (f'<rect width="{w}" height="{h}" fill="url(#bg)"/>\n'
            f'<rect width="{w}" height="1" fill="{SOFT}"/>\n')
    write(162, svg(w, h, body, defs))


def downloads_background():
    w, h = 980, 520
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect x="0" y="0" width="3" height="{h}" fill="{SOFT}"/>\n'
            f'<rect x="258" y="0" width="1" height="{h}" fill="{LINE}"/>\n'
            f'<rect x="977" y="0" width="3" height="{h}" fill="{SOFT}"/>\n')
    write(138, svg(w, h, body))


def status_background():
    # Only rows 1 to 30 are shown. The middle band is the plain panel colour, so the status
    # texts, whose boxes are painted in that colour, sit on it without an edge.
    w, h = 980, 31
    defs = lingrad("top", [(0, "#FFFFFF"), (1, PANEL)], 0, 1, 0, 6, user=True)
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect y="1" width="{w}" height="5" fill="url(#top)"/>\n'
            f'<rect y="1" width="{w}" height="1" fill="#FFFFFF"/>\n'
            f'<rect y="28" width="{w}" height="1" fill="#E1ECF8"/>\n'
            f'<rect y="29" width="{w}" height="1" fill="{SOFT}"/>\n'
            f'<rect y="30" width="{w}" height="1" fill="{DEEP}"/>\n')
    write(137, svg(w, h, body, defs))


def splitter_bar():
    write(168, svg(980, 1, f'<rect width="980" height="1" fill="{LINE}"/>\n'))


def lamps():
    # The lamp sits a little low in its 10 x 15 cell, level with the status text beside it.
    for number, (c0, c1, glow) in ((159, ("#7CC8FF", "#0A74D0", 0.45)),
                                   (160, ("#E4E8EC", "#9AA4AE", 0))):
        defs = radgrad("g", [(0, c0), (1, c1)], 4, 7, 6)
        body = ""
        if glow:
            body += f'<circle cx="5" cy="9" r="5" fill="{c1}" fill-opacity="{glow * 0.5}"/>\n'
        body += (f'<circle cx="5" cy="9" r="4" fill="url(#g)"/>\n'
                 f'<circle cx="5" cy="9" r="3.6" fill="none" stroke="#000000" '
                 f'stroke-opacity="0.15" stroke-width="0.7"/>\n'
                 f'<circle cx="3.8" cy="7.7" r="1.2" fill="#FFFFFF" fill-opacity="0.8"/>\n')
        write(number, svg(10, 15, body, defs))


def no_phone_picture():
    w, h = 719, 273
    defs = lingrad("screen", [(0, "#E3EFFA"), (1, "#C9DEF2")])
    defs += lingrad("body", [(0, "#FFFFFF"), (1, "#F1F6FC")])
    body = ""
    # A phone, a cable and a computer port, joined by a dashed line.
    body += ('<g transform="translate(70 18)">'
             '<rect x="4" y="6" width="130" height="236" rx="20" fill="#000000" fill-opacity="0.06"/>'
             f'<rect width="130" height="236" rx="20" fill="url(#body)" stroke="{LINE}" stroke-width="2"/>'
             '<rect x="11" y="28" width="108" height="176" rx="4" fill="url(#screen)"/>'
             f'<rect x="50" y="13" width="30" height="5" rx="2.5" fill="{SOFT}"/>'
             f'<circle cx="65" cy="220" r="8" fill="none" stroke="{LINE}" stroke-width="2"/>'
             f'<g transform="translate(37 80) scale(2.3)">{icon_phone(BRIGHT)}</g>'
             '<rect x="55" y="236" width="20" height="10" rx="2" fill="#7F90A2"/>'
             '</g>\n')
    body += (f'<path d="M145 264 C160 272 190 272 205 250 C220 228 232 140 262 136" fill="none" '
             f'stroke="#7F90A2" stroke-width="4" stroke-linecap="round"/>\n'
             f'<rect x="258" y="127" width="26" height="18" rx="3" fill="#7F90A2"/>\n'
             f'<rect x="284" y="131" width="14" height="10" fill="#B5C2CF"/>\n'
             f'<path d="M306 136 h40" stroke="{BRIGHT}" stroke-width="3" stroke-dasharray="6 6" '
             f'stroke-linecap="round"/>\n')
    body += text(372, 104, "未检测到手机", 30, CAPTION, "bold")
    body += text(372, 146, "请用USB数据线将手机连接到电脑，", 17, TEXT)
    body += text(372, 174, "并在手机的“开发者选项”中打开USB调试。", 17, TEXT)
    body += (f'<rect x="372" y="198" width="300" height="40" rx="20" fill="#FFFFFF" '
             f'stroke="{LINE}"/>\n')
    body += text(522, 224, "连接后将自动识别手机", 15, GREY, "normal", "middle")
    write(136, svg(w, h, body, defs))


# ---------------------------------------------------------------- push buttons

BUTTON_STATES = (
    # face top, face bottom, border
    ("#FFFFFF", "#E4EFFA", "#9CC3E6"),
    ("#FFFFFF", "#D2E6F8", "#3D8FD1"),
    ("#C6DDF3", "#DCEAF7", CAPTION),
)


def push_button(number, w, h):
    defs = ""
    body = ""
    for i, (top, bottom, border) in enumerate(BUTTON_STATES):
        y = i * h
        defs += lingrad(f"f{i}", [(0, top), (1, bottom)], 0, y, 0, y + h, user=True)
        body += (f'<rect x="1" y="{y + 2}" width="{w - 2}" height="{h - 3}" rx="5" fill="#000000" '
                 f'fill-opacity="0.06"/>\n'
                 f'<rect x="0.5" y="{y + 0.5}" width="{w - 1}" height="{h - 2}" rx="5" '
                 f'fill="url(#f{i})" stroke="{border}"/>\n')
        if i == 2:
            body += (f'<path d="M5 {y + 2} h{w - 10}" stroke="#000000" stroke-opacity="0.12" '
                     f'stroke-width="1.5"/>\n')
        else:
            body += (f'<path d="M5 {y + 1.5} h{w - 10}" stroke="#FFFFFF" stroke-width="1"/>\n')
    write(number, svg(w, h * 3, body, defs))


def tab_button(number, w, label, icon):
    h = 50
    defs = ""
    body = ""
    states = ((PANEL, "#E1ECF8", LINE, TEXT), ("#FFFFFF", "#E9F2FB", "#7FB2DE", CAPTION),
              ("#FFFFFF", "#FFFFFF", CAPTION, CAPTION))
    for i, (top, bottom, border, fg) in enumerate(states):
        y = i * h
        defs += lingrad(f"t{i}", [(0, top), (1, bottom)], 0, y, 0, y + h, user=True)
        body += (f'<path d="M0.5 {y + h} V{y + 6.5} a6 6 0 0 1 6 -6 h{w - 13} a6 6 0 0 1 6 6 '
                 f'V{y + h}" fill="url(#t{i})" stroke="{border}"/>\n')
        if i == 2:
            body += f'<rect x="1" y="{y + h - 3}" width="{w - 2}" height="3" fill="{CAPTION}"/>\n'
        body += place(icon(fg), 14, y + 14, 0.95)
        body += text(42, y + 31, label, 14, fg, "bold" if i else "normal")
    write(number, svg(w, h * 3, body, defs))


def small_icon_button(number, label, icon):
    w, h = 75, 34
    defs = ""
    body = ""
    for i, (top, bottom, border) in enumerate(BUTTON_STATES):
        y = i * h
        defs += lingrad(f"f{i}", [(0, top), (1, bottom)], 0, y, 0, y + h, user=True)
        body += (f'<rect x="0.5" y="{y + 0.5}" width="{w - 1}" height="{h - 2}" rx="4" '
                 f'fill="url(#f{i})" stroke="{border}"/>\n')
        body += place(icon(CAPTION), 6, y + 7, 0.75)
        body += text(26, y + 21, label, 12, CAPTION)
    write(number, svg(w, h * 3, body, defs))


# ---------------------------------------------------------------- step pictures

def step_picture(number, labels, current, centres):
    w, h = 645, 41
    body = f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
    for i, (label, cx) in enumerate(zip(labels, centres)):
        done = i < current
        now = i == current
        circle = CAPTION if now else (BRIGHT if done else "#FFFFFF")
        ring = CAPTION if (now or done) else "#B8C6D4"
        fg = CAPTION if now else (TEXT if done else GREY)
        width = 24 + 15 * len(label)
        x0 = cx - width / 2
        if now:
            body += (f'<rect x="{x0 - 8}" y="6" width="{width + 16}" height="28" rx="14" '
                     f'fill="#FFFFFF" stroke="{LINE}"/>\n')
        body += (f'<circle cx="{x0 + 9}" cy="20" r="9" fill="{circle}" stroke="{ring}" '
                 f'stroke-width="1.2"/>\n')
        if done:
            body += (f'<path d="M{x0 + 5} 20 l3 3 l5.5 -6" fill="none" stroke="#FFFFFF" '
                     f'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n')
        else:
            body += text(x0 + 9, 24.5, str(i + 1), 12, "#FFFFFF" if now else GREY, "bold", "middle")
        body += text(x0 + 24, 25.5, label, 14, fg, "bold" if now else "normal")
    write(number, svg(w, h, body))


def step_pictures():
    # The step bar below reaches x 84, 251, 440 and 644 in the four flash steps, just past
    # each step's label; the backup and restore bars reach 46, 340 and 644.
    flash = ["选择ROM", "刷机选项", "正在刷机", "刷机完成"]
    for step, number in enumerate((146, 147, 148, 180)):
        step_picture(number, flash, step, (62, 200, 380, 560))
    backup = ["准备备份", "正在备份", "备份完成"]
    for step, number in enumerate((141, 142, 143)):
        step_picture(number, backup, step, (60, 300, 560))
    restore = ["选择备份", "正在还原", "还原完成"]
    for step, number in enumerate((144, 145, 149)):
        step_picture(number, restore, step, (60, 300, 560))


# ---------------------------------------------------------------- bars

def bar_set(track, left, fill, right, track_w, track_h, fill_h, stops):
    defs = lingrad("t", [(0, "#C9DBEC"), (0.3, "#DDE9F5"), (1, "#EEF4FA")])
    tb = (f'<rect width="{track_w}" height="{track_h}" fill="{PANEL}"/>\n'
          f'<rect x="0.5" y="0.5" width="{track_w - 1}" height="{track_h - 1}" '
          f'rx="{min(3, track_h / 2 - 0.5)}" fill="url(#t)" stroke="{LINE}"/>\n')
    write(track, svg(track_w, track_h, tb, defs))
    fdefs = lingrad("f", stops)
    # The ends are 2 pixels wide; their corner pixels are the transparent key, which rounds
    # the bar off without any anti-aliasing against the track.
    for number, corner_x in ((left, 0), (right, 1)):
        body = (f'<rect width="2" height="{fill_h}" fill="url(#f)"/>\n'
                f'<rect x="{corner_x}" y="0" width="1" height="1" fill="{KEY}" shape-rendering="crispEdges"/>\n'
                f'<rect x="{corner_x}" y="{fill_h - 1}" width="1" height="1" fill="{KEY}" '
                f'shape-rendering="crispEdges"/>\n')
        write(number, svg(2, fill_h, body, fdefs))
    body = (f'<rect width="10" height="{fill_h}" fill="url(#f)"/>\n'
            f'<rect y="0" width="10" height="1" fill="#FFFFFF" fill-opacity="0.35"/>\n')
    write(fill, svg(10, fill_h, body, fdefs))


def bars():
    bar_set(153, 150, 151, 152, 644, 7, 7, [(0, "#4FB0F5"), (1, CAPTION)])
    bar_set(157, 155, 154, 156, 644, 15, 15, [(0, "#6FC1F7"), (0.5, "#2B95E0"), (1, "#0A72C2")])
    # The storage bar's track is 17 high; the 15-pixel fill sits on its top.
    defs = lingrad("t", [(0, "#C9DBEC"), (0.3, "#DDE9F5"), (1, "#EEF4FA")])
    tb = (f'<rect width="273" height="17" fill="{PANEL}"/>\n'
          f'<rect x="0.5" y="0.5" width="272" height="14" rx="3" fill="url(#t)" stroke="{LINE}"/>\n'
          f'<rect x="2" y="15.5" width="269" height="1" fill="#FFFFFF"/>\n')
    write(158, svg(273, 17, tb, defs))


# ---------------------------------------------------------------- wizard and dialog pieces

def file_box():
    w, h = 315, 42
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="4" fill="#FFFFFF" '
            f'stroke="{LINE}"/>\n'
            f'<path d="M4 1.5 h{w - 8}" stroke="#000000" stroke-opacity="0.06"/>\n')
    write(161, svg(w, h, body))


def file_icon():
    w, h = 43, 42
    defs = lingrad("p", [(0, "#FFFFFF"), (1, "#E6F0FA")])
    body = (f'<path d="M8 2.5 h19 l9 9 v26 a2 2 0 0 1 -2 2 h-26 a2 2 0 0 1 -2 -2 v-33 '
            f'a2 2 0 0 1 2 -2 z" fill="url(#p)" stroke="{BRIGHT}" stroke-width="1.4"/>\n'
            f'<path d="M27 2.5 v7 a2 2 0 0 0 2 2 h7" fill="#D5E5F4" stroke="{BRIGHT}" '
            f'stroke-width="1.4"/>\n'
            f'<rect x="6" y="22" width="24" height="12" rx="2" fill="{CAPTION}"/>\n'
            + text(18, 31.5, "ZIP", 9, "#FFFFFF", "bold", "middle")
            + "".join(f'<rect x="17" y="{4 + 3 * k}" width="3" height="1.5" fill="{GREY}"/>\n'
                      for k in range(5)))
    write(171, svg(w, h, body, defs))


def divider():
    w, h = 6, 465
    defs = lingrad("d", [(0, PANEL, 1), (0.5, "#C3D8EE"), (1, PANEL)], 0, 0, 0, 1)
    defs += lingrad("s", [(0, PANEL, 1), (0.5, "#FFFFFF"), (1, PANEL)], 0, 0, 0, 1)
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect x="2" width="1" height="{h}" fill="url(#d)"/>\n'
            f'<rect x="3" width="1" height="{h}" fill="url(#s)"/>\n')
    write(169, svg(w, h, body, defs))


def details_panel():
    w, h = 450, 270
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="6" fill="#E1ECF7" '
            f'stroke="{LINE}"/>\n'
            f'<path d="M0.5 30 V6.5 a6 6 0 0 1 6 -6 h{w - 13} a6 6 0 0 1 6 6 V30 Z" fill="#D5E5F4"/>\n'
            f'<rect x="1" y="30" width="{w - 2}" height="1" fill="{LINE}"/>\n'
            f'<rect x="4" y="2" width="4" height="26" rx="2" fill="{CAPTION}"/>\n')
    write(170, svg(w, h, body))


def restore_list_background():
    w, h = 642, 273
    body = (f'<rect width="{w}" height="{h}" fill="{PANEL}"/>\n'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="5" fill="#FFFFFF" '
            f'stroke="{LINE}"/>\n'
            f'<path d="M0.5 30 V5.5 a5 5 0 0 1 5 -5 h{w - 11} a5 5 0 0 1 5 5 V30 Z" fill="#E3EEF9"/>\n'
            f'<rect x="1" y="29" width="{w - 2}" height="1" fill="{LINE}"/>\n'
            f'<rect x="447" y="7" width="1" height="16" fill="{LINE}"/>\n')
    body += text(44, 20, "备份名称", 13, TEXT, "bold")
    body += text(459, 20, "大小", 13, TEXT, "bold")
    write(173, svg(w, h, body))


def list_icon():
    w, h = 22, 19
    body = (f'<rect width="{w}" height="{h}" fill="#FFFFFF"/>\n'
            f'<rect x="2.5" y="3.5" width="17" height="13" rx="2" fill="#D5E5F4" '
            f'stroke="{BRIGHT}"/>\n'
            f'<rect x="2.5" y="3.5" width="17" height="4" rx="1.5" fill="{BRIGHT}"/>\n'
            f'<rect x="8" y="10" width="6" height="2" rx="1" fill="{CAPTION}"/>\n')
    write(172, svg(w, h, body))


def message_icons():
    heading = (f'<rect width="20" height="20" fill="{PANEL}"/>'
               f'<circle cx="10" cy="10" r="8" fill="{CAPTION}"/>'
               f'<path d="M8.5 6 l4 4 l-4 4" fill="none" stroke="#FFFFFF" stroke-width="2" '
               f'stroke-linecap="round" stroke-linejoin="round"/>')
    item = (f'<rect width="20" height="20" fill="{PANEL}"/>'
            f'<circle cx="10" cy="10" r="7" fill="#FFFFFF" stroke="{BRIGHT}" stroke-width="1.5"/>'
            f'<path d="M6.8 10.2 l2.2 2.2 l4.2 -4.6" fill="none" stroke="{BRIGHT}" '
            f'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')
    warning = (f'<rect width="20" height="20" fill="{PANEL}"/>'
               '<path d="M10 2.5 l8.2 14.5 h-16.4 z" fill="#F5A623" stroke="#D4880F" '
               'stroke-width="1" stroke-linejoin="round"/>'
               '<path d="M10 7.5 v5" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/>'
               '<circle cx="10" cy="15" r="1.1" fill="#FFFFFF"/>')
    for number, body in ((177, heading), (178, item), (179, warning)):
        write(number, svg(20, 20, body + "\n"))


def program_icon():
    defs = lingrad("bg", BANNER_STOPS)
    body = ('<rect width="64" height="64" rx="14" fill="url(#bg)"/>'
            '<path d="M11 41 C21 21 38 14 55 12 C45 19 41 27 38 37 C31 36 21 37 11 41 Z" fill="#FFFFFF"/>'
            '<path d="M17 50 C26 44 35 43 45 45 C38 49 29 52 17 50 Z" fill="#BFE0FA"/>'
            '<path d="M38 37 l-4.5 8 h5 l-3 9 l8.5 -12 h-5 l3 -5 z" fill="#F5A623"/>\n')
    write(128, svg(64, 64, body, defs), ICONS)


def qrc():
    names = sorted(os.listdir(OUT), key=lambda n: int(n.split(".")[0]))
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    lines += [f"  <file>bitmaps/{n}</file>" for n in names]
    lines += [f"  <file>icons/{n}</file>" for n in sorted(os.listdir(ICONS))]
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(ROOT, "resources", "artwork.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(ICONS, exist_ok=True)
    banner()
    window_buttons()
    nav_button(134, "ROM市场", icon_market)
    nav_button(132, "我的手机", icon_phone)
    nav_button(133, "一键刷机", icon_flash)
    page_background()
    downloads_background()
    status_background()
    splitter_bar()
    lamps()
    no_phone_picture()
    push_button(140, 107, 40)
    push_button(164, 77, 41)
    tab_button(167, 110, "设备信息", icon_info)
    tab_button(165, 110, "系统备份", icon_backup)
    tab_button(166, 110, "系统还原", icon_restore)
    small_icon_button(181, "复制", icon_copy)
    small_icon_button(182, "保存", icon_save)
    small_icon_button(183, "预览", icon_eye)
    step_pictures()
    bars()
    file_box()
    file_icon()
    divider()
    details_panel()
    restore_list_background()
    list_icon()
    message_icons()
    program_icon()
    qrc()
    return 0


if __name__ == "__main__":
    sys.exit(main())
