"""Reads the game's screenshots (8-bit RGBA PNG files) for the window
checks, and the sampling the checks share. Each row is a bytearray of
4 bytes a pixel; `pixel` gives a pixel's red, green and blue."""
import struct
import zlib


def _unfilter(kind, line, prev):
    """Undoes one row's filter against the row above (`prev`)."""
    if kind == 1:
        for i in range(4, len(line)):
            line[i] = (line[i] + line[i - 4]) & 255
    elif kind == 2:
        line = bytearray((x + u) & 255 for x, u in zip(line, prev))
    elif kind == 3:
        for i in range(len(line)):
            line[i] = (line[i] + ((line[i - 4] if i >= 4 else 0) + prev[i]) // 2) & 255
    elif kind == 4:
        for i in range(len(line)):
            b = prev[i]
            if i < 4:
                line[i] = (line[i] + b) & 255
                continue
            a, c = line[i - 4], prev[i - 4]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return line


def _inflate(path):
    """The picture's width, height and inflated image data."""
    data = open(path, "rb").read()
    pos, idat, size = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IHDR":
            size = struct.unpack(">II", data[pos + 8:pos + 16])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    assert size is not None, "%s: no IHDR" % path
    return size[0], size[1], zlib.decompress(idat)


def read_rows(path, last=None):
    """Width, height and the rows of the picture, down to row `last`
    (all rows without it; rows below are left undecoded, which is quicker)."""
    w, h, raw = _inflate(path)
    stride = w * 4 + 1
    end = h if last is None else min(h, last + 1)
    rows, prev = [], bytearray(w * 4)
    for y in range(end):
        line = _unfilter(raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride]), prev)
        rows.append(line)
        prev = line
    return w, h, rows


def band(path, y0, y1, x1):
    """Width, height and rows y0 to y1 of the picture, each its first x1
    pixels, as a dict by row number."""
    w, h, raw = _inflate(path)
    stride, need = w * 4 + 1, x1 * 4
    # From the last row at or above the band that does not refer to the row above it.
    start = y0
    while start > 0 and raw[start * stride] not in (0, 1):
        start -= 1
    prev, rows = bytearray(need), {}
    for y in range(start, y1):
        line = _unfilter(raw[y * stride], bytearray(raw[y * stride + 1:y * stride + 1 + need]), prev)
        if y >= y0:
            rows[y] = line
        prev = line
    return w, h, rows


def pixel(rows, x, y):
    """Red, green and blue of pixel (x, y)."""
    return tuple(rows[y][4 * x:4 * x + 3])


def grid(x0, y0, x1, y1, dx, dy, margin=4):
    """Sample points every dx, dy pixels inside rectangle x0 y0 x1 y1, `margin`
    pixels in from its edges."""
    return [(x, y) for y in range(y0 + margin, y1 - margin, dy) for x in range(x0 + margin, x1 - margin, dx)]


def bluish(rows, points):
    """How many of the points are at least as blue as green: the windows'
    blue-grey panels, where the map is green."""
    return sum(1 for x, y in points if rows[y][4 * x + 2] >= rows[y][4 * x + 1])


def changed(a, b, points):
    """How many of the points differ between pictures a and b."""
    return sum(1 for x, y in points if a[y][4 * x:4 * x + 3] != b[y][4 * x:4 * x + 3])


def dark(rows, points, limit=24):
    """How many of the points are black, every channel below `limit`."""
    return sum(1 for x, y in points if max(rows[y][4 * x:4 * x + 3]) < limit)


def assert_window_shown(rows, name, x0, y0, x1, y1):
    """Most samples (seven in ten) of the window's rectangle x0 y0 x1 y1 in
    the picture `name` are blue-grey: the window is drawn there, not the
    map."""
    pts = grid(x0, y0, x1, y1, 11, 9)
    blue = bluish(rows, pts)
    assert blue > len(pts) * 7 // 10, "%s: only %d of %d samples show the window" % (name, blue, len(pts))
