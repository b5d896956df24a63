#!/usr/bin/env python3
"""Draws the module's simple placeholder pictures (PNG, BMP, SVG) into this folder.

The pictures are plain geometric shapes at the sizes the code expects; run this script again
after changing it. Needs only the Python standard library.
"""
import math
import struct
import zlib


def png(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a); written as 8-bit RGBA."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    open(path, "wb").write(data)


def bmp(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b); a bottom-up 24-bit BMP with its file header."""
    stride = (w * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(h)):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(w)))
        rows += row + b"\0" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    open(path, "wb").write(header + info + rows)


CLEAR = (0, 0, 0, 0)


def disc(cx, cy, r, colour):
    return lambda x, y: colour if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r else CLEAR


def triangle_right(w, h, colour):
    # Points right: x from w/3 to 2w/3, narrowing towards the tip.
    def f(x, y):
        left, right = w / 3, 2 * w / 3
        if x < left or x > right:
            return CLEAR
        half = (right - x) / (right - left) * h / 3
        return colour if abs(y + 0.5 - h / 2) <= half else CLEAR
    return f


def triangle_down(w, h, colour):
    def f(x, y):
        top, bottom = h / 3, 2 * h / 3
        if y < top or y > bottom:
            return CLEAR
        half = (bottom - y) / (bottom - top) * w / 3
        return colour if abs(x + 0.5 - w / 2) <= half else CLEAR
    return f


GREEN, AMBER, GREY, BLUE = (40, 150, 60, 255), (230, 160, 20, 255), (90, 90, 90, 255), \
    (40, 90, 200, 255)

png("done_6020.png", 13, 13, disc(6.5, 6.5, 6, GREEN))
png("warning_6022.png", 13, 13, disc(6.5, 6.5, 6, AMBER))
png("arrow_collapsed_6021.png", 19, 19, triangle_right(19, 19, GREY))
png("arrow_expanded_6023.png", 19, 19, triangle_down(19, 19, GREY))
png("arrow_collapsed_hot_6026.png", 19, 19, triangle_right(19, 19, BLUE))
png("arrow_expanded_hot_6027.png", 19, 19, triangle_down(19, 19, BLUE))
png("header_button_6024.png", 16, 16, lambda x, y: GREY if 3 <= x < 13 and 3 <= y < 13 else CLEAR)
png("header_button_hot_6025.png", 16, 16,
    lambda x, y: BLUE if 3 <= x < 13 and 3 <= y < 13 else CLEAR)
png("gadget_1005.png", 16, 16, disc(8, 8, 7, BLUE))


def cross(colour, background=None):
    # A 12 x 12 cross: two one-pixel diagonals from (2, 2) to (9, 9), on an optional disc.
    def f(x, y):
        if 2 <= x <= 9 and (x == y or x + y == 11):
            return colour
        return disc(6, 6, 6, background)(x, y) if background else CLEAR
    return f


CROSS_RED = (200, 50, 50, 255)
png("cross_192.png", 12, 12, cross(GREY))
png("cross_hot_193.png", 12, 12, cross((255, 255, 255, 255), CROSS_RED))
# Menu pictures of the document's commands, 16 x 16.
BLACK = (0, 0, 0, 255)
RED = (200, 50, 40, 255)
PLOT_BLUE = (40, 90, 200, 255)
GEAR_GREY = (110, 110, 110, 255)


def layers(*fs):
    """The first shape that covers a pixel paints it."""
    def f(x, y):
        for g in fs:
            c = g(x, y)
            if c != CLEAR:
                return c
        return CLEAR
    return f


def axes(x, y):
    # An L of two one-pixel lines: the y axis at x = 2, the x axis at y = 13.
    return BLACK if (x == 2 and 1 <= y <= 13) or (y == 13 and 2 <= x <= 14) else CLEAR


def line(x0, y0, x1, y1, colour, width=0.75):
    def f(x, y):
        px, py = x + 0.5, y + 0.5
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
        return colour if math.hypot(px - x0 - t * dx, py - y0 - t * dy) <= width else CLEAR
    return f


def loop(cx, cy, rx, ry, colour):
    # The outline of an ellipse tilted by 30 degrees (a pressure-volume loop).
    c, s_ = math.cos(math.radians(30)), math.sin(math.radians(30))

    def f(x, y):
        px, py = x + 0.5 - cx, y + 0.5 - cy
        u, v = px * c + py * s_, -px * s_ + py * c
        r = (u / rx) ** 2 + (v / ry) ** 2
        return colour if 0.55 <= r <= 1.0 else CLEAR
    return f


def gear(x, y):
    px, py = x + 0.5 - 8, y + 0.5 - 8
    r = math.hypot(px, py)
    tooth = r <= 7.5 and math.cos(4 * math.atan2(py, px)) > 0.6
    return GEAR_GREY if (2.5 <= r <= 5.5) or (5.5 < r and tooth) else CLEAR


def table(x, y):
    if not (1 <= x <= 14 and 2 <= y <= 13):
        return CLEAR
    if y <= 4:
        return PLOT_BLUE
    if x in (1, 6, 10, 14) or y in (8, 13):
        return GEAR_GREY
    return (255, 255, 255, 255)


png("analyze_112.png", 16, 16, triangle_right(16, 16, GREEN))
png("settings_114.png", 16, 16, gear)
png("table_115.png", 16, 16, table)
png("plot_116.png", 16, 16, layers(axes, line(4, 11, 13, 3, RED)))
png("loop_view_117.png", 16, 16, layers(axes, loop(8.5, 7.5, 5.5, 3.2, PLOT_BLUE)))
png("plots_120.png", 16, 16, layers(axes, line(4, 11, 13, 3, RED), line(4, 6, 13, 10, PLOT_BLUE)))

WHITE = (255, 255, 255)
bmp("help_1002.bmp", 16, 16,
    lambda x, y: (40, 90, 200) if (x + 0.5 - 8) ** 2 + (y + 0.5 - 8) ** 2 <= 49 else WHITE)
bmp("arrow_126.bmp", 7, 7, lambda x, y: (0, 0, 0) if y == 3 or abs(x - 6) + abs(y - 3) <= 2 and
    x >= 4 else WHITE)
bmp("mark_128.bmp", 8, 8, lambda x, y: (230, 40, 40) if (x - 3.5) ** 2 + (y - 3.5) ** 2 <= 12
    else WHITE)


def error_marker(x, y):
    """The invalid-settings warning's sample of the error marker: the error icon the dialogs put
    beside an invalid number (the stock error icon at its 12-pixel size: a red disc with a white
    cross), on the magenta key that the warning's transparent blit leaves out."""
    px, py = x + 0.5, y + 0.5
    s = 12 / 32  # the stock icon is drawn on a 32-unit grid

    def near(ax, ay, bx, by):
        ax, ay, bx, by = ax * s, ay * s, bx * s, by * s
        t = max(0.0, min(1.0, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                         ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay)) <= 1.75 * s

    if (px - 16 * s) ** 2 + (py - 16 * s) ** 2 > (14.5 * s) ** 2:
        return (255, 0, 255)
    if near(10, 10, 22, 22) or near(22, 10, 10, 22):
        return WHITE
    return (199, 28, 28)


bmp("warning_201.bmp", 12, 12, error_marker)


def gear(x, y):
    """The settings button's image: a grey gear of eight teeth with a hole, on the magenta key
    colour that the button's blit leaves transparent (its pixel (0, 0))."""
    dx, dy = x + 0.5 - 8, y + 0.5 - 8
    r = math.hypot(dx, dy)
    tooth = math.cos(8 * math.atan2(dy, dx)) > 0.2  # eight teeth
    if 2.2 < r <= 5.3 or (5.3 < r <= 7.3 and tooth):
        return (72, 72, 72)
    return (255, 0, 255)


bmp("gear_138.bmp", 16, 16, gear)


MAGENTA = (255, 0, 255)


def launch_graph(x, y):
    """The control program's launch image: a small graph (frame, grid, a rising line) on the
    magenta key colour that the button's blit leaves transparent (its pixel (0, 0))."""
    if x in (1, 14) and 1 <= y <= 14 or y in (1, 14) and 1 <= x <= 14:
        return (60, 60, 60)
    if 2 <= x <= 13 and 2 <= y <= 13:
        if abs((13 - y) - (x - 2) * 0.8) <= 0.7:
            return (200, 40, 40)
        if x in (5, 9) or y in (5, 9):
            return (190, 190, 190)
        return WHITE
    return MAGENTA


bmp("launch_137.bmp", 16, 16, launch_graph)
bmp("arrow_disabled_140.bmp", 10, 10, lambda x, y: (150, 150, 150)
    if 1 <= x <= 8 and (y in (4, 5) or (x >= 5 and abs(y - 4.5) <= 9 - x - 0.5)) else WHITE)


def svg(path, w, h, body):
    open(path, "w").write(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
        f'viewBox="0 0 {w} {h}">{body}</svg>\n')


svg("start_214.svg", 20, 20, '<polygon points="6,4 16,10 6,16" fill="#2a9d3c"/>')
svg("stop_215.svg", 20, 20, '<rect x="5" y="5" width="10" height="10" fill="#c0392b"/>')
svg("monitor_216.svg", 22, 28, '<circle cx="11" cy="14" r="7" fill="none" stroke="#555" '
    'stroke-width="2"/>')
svg("record_217.svg", 22, 28, '<circle cx="11" cy="14" r="7" fill="#c0392b"/>')

# The zoom control's glyphs: expand 103 and compress 109 (18 x 16: two arrows pointing apart or
# together on a line), auto-scale 213 and show latest data 2149 (16 x 16), each as PNG and SVG.
ZOOM_GREY = (60, 60, 60, 255)


def arrow_pair(w, h, outward, colour):
    # A horizontal line through the middle with an arrow head at each end, pointing out or in.
    def f(x, y):
        px, py = x + 0.5, y + 0.5
        cy = h / 2
        if 2 <= px <= w - 2 and abs(py - cy) <= 0.75:
            return colour
        for tip_x, direction in ((2.0, -1), (w - 2.0, 1)) if outward else \
                ((w / 2 - 1.5, 1), (w / 2 + 1.5, -1)):
            # The head: the triangle behind the tip, 4 px long, half height 4 px at its base.
            d = (tip_x - px) * direction
            if 0 <= d <= 4 and abs(py - cy) <= d:
                return colour
        return CLEAR
    return f


def auto_scale(x, y):
    # A bracket on each side with a double arrow between them.
    if (x in (1, 14) and 3 <= y <= 12) or (y in (3, 12) and (x in (1, 2, 13, 14))):
        return ZOOM_GREY
    return arrow_pair(16, 16, True, ZOOM_GREY)(x, y) if 3 <= x <= 12 else CLEAR


def show_latest(x, y):
    # A triangle pointing right to a bar at the right edge.
    if 11 <= x <= 12 and 3 <= y <= 12:
        return ZOOM_GREY
    return triangle_right(16, 16, ZOOM_GREY)(x - 1, y) if x >= 1 else CLEAR


png("expand_103.png", 18, 16, arrow_pair(18, 16, True, ZOOM_GREY))
png("compress_109.png", 18, 16, arrow_pair(18, 16, False, ZOOM_GREY))
png("auto_scale_213.png", 16, 16, auto_scale)
png("show_latest_2149.png", 16, 16, show_latest)
svg("expand_103.svg", 18, 16, '<path d="M2 8H16" stroke="#3c3c3c" stroke-width="1.5"/>'
    '<polygon points="2,8 6,4 6,12" fill="#3c3c3c"/><polygon points="16,8 12,4 12,12" '
    'fill="#3c3c3c"/>')
svg("compress_109.svg", 18, 16, '<path d="M2 8H16" stroke="#3c3c3c" stroke-width="1.5"/>'
    '<polygon points="7.5,8 3.5,4 3.5,12" fill="#3c3c3c"/><polygon points="10.5,8 14.5,4 '
    '14.5,12" fill="#3c3c3c"/>')
svg("auto_scale_213.svg", 16, 16, '<path d="M3 3H1.5V13H3M13 3H14.5V13H13M4 8H12" fill="none" '
    'stroke="#3c3c3c" stroke-width="1.5"/><polygon points="4,8 7,5 7,11" fill="#3c3c3c"/>'
    '<polygon points="12,8 9,5 9,11" fill="#3c3c3c"/>')
svg("show_latest_2149.svg", 16, 16, '<polygon points="4,4 10,8 4,12" fill="#3c3c3c"/>'
    '<rect x="11" y="3" width="2" height="10" fill="#3c3c3c"/>')

# The preview control's glyphs (18 x 16): show the source 106 (a trace in a frame), start
# sampling 107 (a green triangle), pause sampling 108 (two bars); the trace control's glyphs:
# stack 209 (two traces, one above the other), overlay 210 (two traces over each other) and the
# source trace only 211 (one trace). Each as PNG and SVG.
TRACE_RED = (200, 50, 40, 255)
TRACE_BLUE = (40, 90, 200, 255)


def polyline(points, colour, width=0.75):
    segments = [line(x0, y0, x1, y1, colour, width)
                for (x0, y0), (x1, y1) in zip(points, points[1:])]
    return layers(*segments)


def wave(top, height, shift=0.0):
    # A beat-like trace across the glyph between rows top and top + height.
    b = top + height
    return [(2, b - 0.3 * height), (5 + shift, b - 0.3 * height), (7 + shift, top),
            (9 + shift, b), (11 + shift, b - 0.45 * height), (16, b - 0.45 * height)]


def points_text(points):
    return " ".join("%g,%g" % p for p in points)


def frame(x, y):
    return ZOOM_GREY if ((x in (0, 17) and 1 <= y <= 14) or (y in (1, 14) and 0 <= x <= 17)) \
        else CLEAR


png("source_106.png", 18, 16, layers(frame, polyline(wave(4, 8), ZOOM_GREY)))
png("start_107.png", 18, 16, triangle_right(18, 16, GREEN))
png("pause_108.png", 18, 16,
    lambda x, y: ZOOM_GREY if 3 <= y <= 12 and (5 <= x <= 7 or 10 <= x <= 12) else CLEAR)
png("stack_209.png", 18, 16, layers(polyline(wave(1, 5), TRACE_RED),
                                    polyline(wave(9, 5), TRACE_BLUE)))
png("overlay_210.png", 18, 16, layers(polyline(wave(3, 10), TRACE_RED),
                                      polyline(wave(4, 8, 1.5), TRACE_BLUE)))
png("source_only_211.png", 18, 16, polyline(wave(3, 10), TRACE_RED))


def svg_polyline(points, colour):
    return ('<polyline points="%s" fill="none" stroke="%s" stroke-width="1.5" '
            'stroke-linejoin="round"/>' % (points_text(points), colour))


svg("source_106.svg", 18, 16, '<rect x="0.5" y="1.5" width="17" height="13" fill="none" '
    'stroke="#3c3c3c"/>' + svg_polyline(wave(4, 8), "#3c3c3c"))
svg("start_107.svg", 18, 16, '<polygon points="6,3 12,8 6,13" fill="#28963c"/>')
svg("pause_108.svg", 18, 16, '<rect x="5" y="3" width="3" height="10" fill="#3c3c3c"/>'
    '<rect x="10" y="3" width="3" height="10" fill="#3c3c3c"/>')
svg("stack_209.svg", 18, 16, svg_polyline(wave(1, 5), "#c83228") +
    svg_polyline(wave(9, 5), "#285ac8"))
svg("overlay_210.svg", 18, 16, svg_polyline(wave(3, 10), "#c83228") +
    svg_polyline(wave(4, 8, 1.5), "#285ac8"))
svg("source_only_211.svg", 18, 16, svg_polyline(wave(3, 10), "#c83228"))


BULB_BLUE = (36, 84, 196)
KEY = (255, 0, 255)


def bulb_at(cx, cy, s):
    """A light bulb centred at (cx, cy) of size s (16 for a 16 x 16 picture): a round glass with a
    bright filament, a neck and a ridged screw base."""
    def f(x, y):
        px, py = (x + 0.5 - cx) / s * 16, (y + 0.5 - cy) / s * 16
        r = math.hypot(px, py + 2)
        if r <= 5.2:
            return (255, 255, 255) if r <= 3.6 and abs(px) <= 1.5 and -3 <= py + 2 <= 1 else \
                BULB_BLUE
        if 3.0 <= py <= 7.5 and abs(px) <= 2.6 - (0.4 if py > 6.5 else 0):
            return BULB_BLUE if int(py * 2) % 2 == 0 or py < 4 else (120, 150, 225)
        return None
    return f


def bulb_136(x, y):
    """Bitmap 136: a blue bulb on the magenta key colour."""
    c = bulb_at(8, 7, 16)(x, y)
    return c if c is not None else KEY


def bulb_arrows_135(x, y):
    """Bitmap 135: a smaller bulb inside two circling arrows (clockwise, heads at the top right
    and bottom left), on the magenta key colour."""
    c = bulb_at(12, 11.5, 12)(x, y)
    if c is not None:
        return c
    dx, dy = x + 0.5 - 12, y + 0.5 - 12
    r = math.hypot(dx, dy)
    a = math.degrees(math.atan2(dy, dx)) % 360  # 0 right, 90 down
    on_arc = 9.6 <= r <= 11.2 and not (300 <= a <= 345 or 120 <= a <= 165)
    if on_arc:
        return BULB_BLUE
    # Arrow heads: triangles at the ends of the arcs (angles 300 and 120).
    for end, direction in ((300, -1), (120, -1)):
        t = math.radians(end)
        hx, hy = 10.4 * math.cos(t), 10.4 * math.sin(t)
        # Tangent of a clockwise arc (increasing angle) at the end, pointing forwards.
        tx, ty = -math.sin(t) * direction, math.cos(t) * direction
        ux, uy = dx - hx, dy - hy
        along = ux * tx + uy * ty
        across = abs(ux * -ty + uy * tx)
        if -0.5 <= along <= 3.5 and across <= (3.5 - along) * 0.9:
            return BULB_BLUE
    return KEY


bmp("bulb_arrows_135.bmp", 24, 24, bulb_arrows_135)
bmp("bulb_136.bmp", 16, 16, bulb_136)


# The two-channel calibration pages: the status images
# of a calibration, not applied (a grey disc with a white "!": 141 at 20 x 20, 144 at 10 x 10)
# and applied (a green tick: 142 at 20 x 20, 143 at 10 x 10), on white.
def not_applied(size):
    def f(x, y):
        s = size / 20
        dx, dy = x + 0.5 - size / 2, y + 0.5 - size / 2
        if dx * dx + dy * dy > (size / 2 - 0.5) ** 2:
            return WHITE
        bar = abs(dx) <= 1.2 * s and (-6.5 * s <= dy <= 2.5 * s)
        dot = abs(dx) <= 1.2 * s and (4.5 * s <= dy <= 6.5 * s)
        return WHITE if bar or dot else (128, 128, 128)
    return f


def tick(size):
    def f(x, y):
        s = size / 20
        px, py = (x + 0.5) / s, (y + 0.5) / s  # in a 20 x 20 frame
        def near(ax, ay, bx, by):
            t = max(0, min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                           ((bx - ax) ** 2 + (by - ay) ** 2)))
            return math.hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay)) <= 2.2
        return (30, 150, 50) if near(3, 10, 8, 15) or near(8, 15, 17, 4) else WHITE
    return f


bmp("not_applied_141.bmp", 20, 20, not_applied(20))
bmp("applied_142.bmp", 20, 20, tick(20))
bmp("applied_143.bmp", 10, 10, tick(10))
bmp("not_applied_144.bmp", 10, 10, not_applied(10))
