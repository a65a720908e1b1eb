import vorlet
import pytest


def flags(style):
    return (style.bold, style.italic, style.underlined, style.strikethrough, style.obfuscated)


def color_key(color):
    """A span colour as a name, '#rrggbb' for RGB colours, or None."""
    if color is None:
        return None
    return color.name if color.is_named else color.to_hex().lower()


def raises_exactly(call, exc, message):
    """call() raises exactly `exc` (not a subclass) with exactly `message`."""
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    assert str(info.value) == message


def span_rows(v):
    """The spans of a Vorlet as (text, colour key, five flags) rows."""
    return [(s.text, color_key(s.color), flags(s.style)) for s in v.spans()]


@pytest.fixture
def build():
    """Builds a Vorlet from (text, colour string or None, flags string) rows, e.g. 'bi'."""

    def make(*rows):
        builder = None
        for text, color, marks in rows:
            builder = vorlet.Vorlet().add(text) if builder is None else builder.then(text)
            if color is not None:
                builder = builder.color(color)
            for mark, method in zip("biusk", ("bold", "italic", "underlined",
                                                "strikethrough", "obfuscated")):
                if mark in marks:
                    builder = getattr(builder, method)()
        return builder.build() if builder is not None else vorlet.Vorlet()

    return make
