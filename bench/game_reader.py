"""The game's reading of a text component in pure Python, by the rules vorlet_ext.read_json
follows (translations with their arguments, keybinds, scores, selectors, arrays as parents of
their later elements, legacy codes inside every piece of text), for the benchmark's peer.

    spans(json.loads(text), language) -> [(text, colour, (bold, italic, underlined,
                                           strikethrough, obfuscated)), ...]

Colours are names or "#rrggbb". Numbers print as Python prints them: json.loads keeps no
literal, so "2.50" shows as "2.5" here (the benchmark corpus has no such numbers).
"""
import re

NAMED = ["black", "dark_blue", "dark_green", "dark_aqua", "dark_red", "dark_purple", "gold",
         "gray", "dark_gray", "blue", "green", "aqua", "red", "light_purple", "yellow", "white"]
NAMES = frozenset(NAMED)
CODE_COLORS = dict(zip("0123456789abcdef", NAMED))
DECORATIONS = ("bold", "italic", "underlined", "strikethrough", "obfuscated")
DECORATION_CODES = {"l": 0, "o": 1, "n": 2, "m": 3, "k": 4}
PLAIN = (False,) * 5
HEX = re.compile(r"[+-]?[0-9a-fA-F]+")
PATTERN_TOKEN = re.compile(r"%(?:(%)|(s)|(\d+)\$s)|([^%]+)|(%)")


def game_color(s):
    if not s.startswith("#"):
        return s if s in NAMES else None
    digits = s[1:]
    if not HEX.fullmatch(digits):
        return None
    value = int(digits, 16)
    if not 0 <= value <= 0xFFFFFF:
        return None
    return f"#{value:06x}"


class Reader:
    def __init__(self, language, keybinds):
        self.language, self.keybinds = language or {}, keybinds or {}
        self.out = []

    def emit(self, text, color, style):
        if not text:
            return
        out = self.out
        if out and out[-1][1] == color and out[-1][2] == style:
            out[-1] = (out[-1][0] + text, color, style)
        else:
            out.append((text, color, style))

    def text(self, s, look):
        """A piece of text with its legacy codes, starting in `look`."""
        if "§" not in s:
            self.emit(s, *look)
            return
        base_color, base_style = look
        color, style = look
        pieces = s.split("§")
        self.emit(pieces[0], color, style)
        for piece in pieces[1:]:
            if not piece:  # "§§" or a last "§": the code is the next "§", or nothing
                continue
            code, rest = piece[0], piece[1:]
            if ord(code) > 0xFFFF:  # a UTF-16 reader takes half the pair as the code
                rest = "\ufffd" + rest
            code = "k" if code == "\u212a" else code.lower() if code.isascii() else code
            if code in CODE_COLORS:
                color, style = CODE_COLORS[code], PLAIN
            elif code in DECORATION_CODES:
                flags = list(style)
                flags[DECORATION_CODES[code]] = True
                style = tuple(flags)
            elif code == "r":
                color, style = base_color, base_style
            self.emit(rest, color, style)

    def visit(self, value, look):
        if isinstance(value, list):
            if not value:
                return
            rest_look = self.first_look(value, look)
            self.visit(value[0], look)
            for element in value[1:]:
                self.visit(element, rest_look)
            return
        if isinstance(value, str):
            self.text(value, look)
        elif isinstance(value, bool):
            self.text("true" if value else "false", look)
        elif isinstance(value, (int, float)):
            self.text(repr(value), look)
        elif isinstance(value, dict):
            own = self.look_of(value, look)
            self.content(value, own)
            extra = value.get("extra")
            if isinstance(extra, list):
                for element in extra:
                    self.visit(element, own)

    def first_look(self, value, look):
        while isinstance(value, list):
            if not value:
                return look
            value = value[0]
        return self.look_of(value, look) if isinstance(value, dict) else look

    @staticmethod
    def look_of(obj, look):
        color, style = look
        c = obj.get("color")
        if isinstance(c, str):
            color = game_color(c) or color
        flags = None
        for i, name in enumerate(DECORATIONS):
            flag = obj.get(name)
            if isinstance(flag, bool):
                flags = flags or list(style)
                flags[i] = flag
        return color, tuple(flags) if flags else style

    @staticmethod
    def text_of(member):
        if isinstance(member, str):
            return member
        if isinstance(member, bool):
            return "true" if member else "false"
        if isinstance(member, (int, float)):
            return repr(member)
        return None

    def content(self, obj, look):
        text_of = self.text_of
        if (t := text_of(obj.get("text"))) is not None:
            return self.text(t, look)
        if (key := text_of(obj.get("translate"))) is not None:
            pattern = self.language.get(key)
            if pattern is None:
                fallback = text_of(obj.get("fallback"))
                pattern = key if fallback is None else fallback
            with_ = obj.get("with")
            return self.format(pattern, with_ if isinstance(with_, list) else [], look)
        if (name := text_of(obj.get("keybind"))) is not None:
            if name in self.keybinds:
                return self.text(self.keybinds[name], look)
            return self.format(self.language.get(name, name), [], look)
        score = obj.get("score")
        if isinstance(score, dict):
            if (v := text_of(score.get("value"))) is not None:
                self.text(v, look)
            return
        for member in ("selector", "nbt"):
            if (t := text_of(obj.get(member))) is not None:
                return self.text(t, look)

    def format(self, pattern, arguments, look):
        pieces, implicit = [], 0
        for percent, next_arg, index, literal, bad in PATTERN_TOKEN.findall(pattern):
            if bad:
                return self.text(pattern, look)
            if literal or percent:
                pieces.append(literal or "%")
            elif next_arg:
                if implicit >= len(arguments):
                    return self.text(pattern, look)
                pieces.append(implicit)
                implicit += 1
            else:
                n = int(index)
                if n == 0 or n > len(arguments):
                    return self.text(pattern, look)
                pieces.append(n - 1)
        for piece in pieces:
            if isinstance(piece, str):
                self.text(piece, look)
            else:
                self.visit(arguments[piece], look)


def spans(value, language=None, keybinds=None):
    reader = Reader(language, keybinds)
    reader.visit(value, (None, PLAIN))
    return reader.out
