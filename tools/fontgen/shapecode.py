"""Turns strokes on the font's integer grid into the shortest shape bytes.

A move costs one vector byte where a direction and a length 1..15 fit it,
two vector bytes where two do (a drawn move only along its own line), three
bytes as code 8, or two bytes inside a code 9 run, whose opening code and
closing pair cost three more. A small dynamic programme picks the cheapest
mix over the whole glyph.

Vectors in the odd directions are used with even lengths only: the renderer
halves the length after multiplying it, so an odd length would land between
grid points whenever the multiplier is even.
"""

from fontfile import (NOP, OFFSET, OFFSET_RUN, PEN_DOWN, PEN_UP, decode, vector_offset)

_MAX_LENGTH = 15
_BYTE_MIN, _BYTE_MAX = -128, 127
_RUN_OPEN, _RUN_CLOSE, _RUN_PAIR, _OFFSET_COST = 1, 2, 2, 3
_INF = float("inf")


def _vector_table():
    table = {}
    for length in range(1, _MAX_LENGTH + 1):
        for direction in range(16):
            if direction % 2 and length % 2:
                continue
            byte = length * 16 + direction
            table.setdefault(vector_offset(byte, 1), byte)
    return table


VECTORS = _vector_table()


def _pair_tables():
    any_pair, straight_pair = {}, {}
    items = sorted(VECTORS.items(), key=lambda kv: kv[1])
    for (ax, ay), a in items:
        for (bx, by), b in items:
            total = (ax + bx, ay + by)
            if total == (0, 0) or total in VECTORS:
                continue
            any_pair.setdefault(total, (a, b))
            if ax * by - ay * bx == 0 and ax * bx + ay * by > 0:
                straight_pair.setdefault(total, (a, b))
    return any_pair, straight_pair


ANY_PAIRS, STRAIGHT_PAIRS = _pair_tables()


def _byte(v):
    return v & 0xFF


def _pen_up_steps(dx, dy):
    """A pen-up move cut into steps that each fit a signed byte; where it bends does not matter."""
    parts = -(-max(abs(dx), abs(dy)) // _BYTE_MAX)
    points = [((k * dx) // parts, (k * dy) // parts) for k in range(parts + 1)]
    return [(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:])]


def _line_step(dx, dy):
    if not (_BYTE_MIN <= dx <= _BYTE_MAX and _BYTE_MIN <= dy <= _BYTE_MAX):
        raise ValueError(f"drawn move ({dx}, {dy}) does not fit signed bytes; use a smaller grid")
    return (dx, dy, True)


def _alone(dx, dy, down):
    """Cheapest bytes for a move outside a code 9 run."""
    if (dx, dy) in VECTORS:
        return [VECTORS[(dx, dy)]]
    pairs = STRAIGHT_PAIRS if down else ANY_PAIRS
    if (dx, dy) in pairs:
        return list(pairs[(dx, dy)])
    return [OFFSET, _byte(dx), _byte(dy)]


def _tokens(strokes):
    """Pen codes and moves (dx, dy, pen_down) that draw the strokes from (0, 0), pen down."""
    tokens, x, y, down = [], 0, 0, True
    for stroke in strokes:
        start = stroke[0]
        if start != (x, y):
            if down:
                tokens.append(PEN_UP)
                down = False
            tokens += [(dx, dy, False) for dx, dy in _pen_up_steps(start[0] - x, start[1] - y)]
            x, y = start
        if not down:
            tokens.append(PEN_DOWN)
            down = True
        for px, py in stroke[1:]:
            if (px, py) != (x, y):
                tokens.append(_line_step(px - x, py - y))
            x, y = px, py
    return tokens


def _plan(tokens):
    """For each token, whether it is written inside a code 9 run (cheapest total)."""
    cost = (0, _INF)  # (outside a run, inside a run)
    back = []
    for token in tokens:
        closed = min(cost[0], cost[1] + _RUN_CLOSE)
        from_run = cost[1] + _RUN_CLOSE < cost[0]
        if isinstance(token, int):
            back.append((from_run, None))
            cost = (closed + 1, _INF)
            continue
        alone = len(_alone(*token))
        stay = cost[1] + _RUN_PAIR
        opened = cost[0] + _RUN_OPEN + _RUN_PAIR
        back.append((from_run, stay <= opened))
        cost = (closed + alone, min(stay, opened))
    in_run = cost[1] + _RUN_CLOSE < cost[0]
    plan = []
    for from_run, run_continues in reversed(back):
        plan.append(in_run)
        in_run = run_continues if in_run else from_run
    plan.reverse()
    return plan


def encode(strokes):
    """Shape bytes drawing the strokes (lists of integer points) from (0, 0); no trailing 0."""
    tokens = _tokens(strokes)
    out, in_run = [], False
    for token, run in zip(tokens, _plan(tokens)):
        if in_run and not run:
            out += [NOP, NOP]
        if run and not in_run:
            out.append(OFFSET_RUN)
        in_run = run
        if isinstance(token, int):
            out.append(token)
        elif run:
            out += [_byte(token[0]), _byte(token[1])]
        else:
            out += _alone(*token)
    if in_run:
        out += [NOP, NOP]
    return bytes(out)


def _segments(moves):
    """Drawn segments, with straight continuations merged so that equal drawings compare equal."""
    segments, x, y = [], 0, 0
    for nx, ny, down in moves:
        if down and (nx, ny) != (x, y):
            if segments and segments[-1][1] == (x, y):
                (sx, sy), _ = segments[-1]
                ax, ay, bx, by = x - sx, y - sy, nx - x, ny - y
                if ax * by - ay * bx == 0 and ax * bx + ay * by > 0:
                    segments[-1] = ((sx, sy), (nx, ny))
                    x, y = nx, ny
                    continue
            segments.append(((x, y), (nx, ny)))
        x, y = nx, ny
    return segments


def check_round_trip(strokes, glyph, m):
    """Raises when the decoded glyph does not draw exactly the strokes."""
    wanted = _segments([(px * m, py * m, i > 0) for stroke in strokes for i, (px, py) in enumerate(stroke)])
    drawn = _segments(decode(glyph, m, strict=True))
    if wanted != drawn:
        raise AssertionError(f"glyph draws {drawn}, wanted {wanted}")
