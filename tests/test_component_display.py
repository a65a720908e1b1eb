"""to_html and to_ansi of a Component: the events each character is drawn with, parsed back out
of the HTML, against a small model of how events inherit; without events, the writers of the
resolved spans byte for byte."""
import html
import html.parser
import re

import pytest
import vorlet_ext as ext
from hypothesis import HealthCheck, given, settings, strategies as st

from conftest import raises_exactly
from test_component_reading import LINES
from test_ext_reading import ENGLISH

C = ext.Component
Click = ext.ClickEvent
Hover = ext.HoverEvent
SETTINGS = settings(max_examples=300, deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])
REL = "nofollow noopener noreferrer"


class Characters(html.parser.HTMLParser):
    """Each character of the text with the event attributes of the elements around it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.out = [{}], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "br":
            self.out.append(("\n", self.stack[-1]))
            return
        events = {k: v for k, v in attrs.items()
                  if k in ("href", "title", "data-insertion", "data-copy-to-clipboard")}
        if tag == "a":
            assert attrs["rel"] == REL and "href" in attrs
        self.stack.append(self.stack[-1] | events)

    def handle_endtag(self, tag):
        self.stack.pop()

    def handle_data(self, data):
        self.out += [(ch, self.stack[-1]) for ch in data]


def parsed(fragment):
    p = Characters()
    p.feed(fragment)
    p.close()
    assert p.stack == [{}]
    return p.out


def attributes(events):
    """What the page gets of the events in force."""
    click, hover, insertion = events
    out = {}
    if click is not None and click.action == "open_url" and \
            re.fullmatch(r"https?://[a-z0-9./?=&]+", click.value, re.I):
        out["href"] = click.value
    if hover is not None and hover.action == "show_text":
        out["title"] = hover.value.plain_text()
    if insertion is not None:
        out["data-insertion"] = insertion
    if click is not None and click.action == "copy_to_clipboard":
        out["data-copy-to-clipboard"] = click.value
    return out


def model(c, events=(None, None, None)):
    """(character, page attributes) of what `c` shows: events inherit, a node's own win."""
    own = (c.click_event, c.hover_event, c.insertion)
    events = tuple(o if o is not None else e for o, e in zip(own, events))
    out = []
    if c.kind == "text":
        out += [(ch, attributes(events)) for ch in c.content]
    else:  # the two patterns the trees use
        args = [model(a, events) for a in c.args]
        if c.key == "%s+%s":
            out += args[0] + [("+", attributes(events))] + args[1]
        else:
            out += args[0] + args[0]
    for child in c.children:
        out += model(child, events)
    return out


TEXT = st.text(st.sampled_from("ab<&\"' "), max_size=3)
CLICKS = [None, Click("open_url", "https://x.y/?a=1&b=2"), Click("open_url", "HTTP://X.Y"),
          Click("open_url", "javascript:alert(1)"), Click("copy_to_clipboard", "<copy & \">"),
          Click("run_command", "/say hi")]
HOVERS = [None, Hover("show_text", C.text("tip <b>&'\"", children=(C.text("2", bold=True),))),
          Hover("show_item", {"id": "minecraft:stone"})]


def styled(make):
    return st.builds(make, st.sampled_from(CLICKS), st.sampled_from(HOVERS),
                     st.none() | TEXT, st.sampled_from([None, "red", "#123456"]))


def extend(inner):
    kids = st.lists(inner, max_size=3).map(tuple)
    text = st.builds(lambda t, ch, s: C.text(t, children=ch, **s), TEXT, kids, style_kw)
    pair = st.builds(lambda a, b, s: C.translatable("%s+%s", (a, b), **s), inner, inner,
                     style_kw)
    twice = st.builds(lambda a, s: C.translatable("%1$s%1$s", (a,), **s), inner, style_kw)
    return text | pair | twice


style_kw = styled(lambda click, hover, insertion, color: {
    k: v for k, v in dict(click_event=click, hover_event=hover, insertion=insertion,
                          color=color).items() if v is not None})
trees = st.recursive(st.builds(lambda t, s: C.text(t, **s), TEXT, style_kw), extend,
                     max_leaves=10)


@SETTINGS
@given(trees, st.booleans())
def test_each_character_carries_its_events(c, classes):
    assert parsed(ext.to_html(c, classes=classes)) == model(c)


@SETTINGS
@given(trees)
def test_terminal_links_cover_the_characters_under_open_url(c):
    out = ext.to_ansi(c, links=True, colors="none")
    chars, url = [], None
    for piece in re.split(r"(\x1b\]8;;[^\x1b]*\x1b\\)", out):
        if piece.startswith("\x1b]8;;"):
            url = piece[5:-2] or None
        else:
            chars += [(ch, url) for ch in piece]
    clicks = [(ch, c_.value if c_ is not None and c_.action == "open_url" else None)
              for ch, c_ in click_model(c)]
    assert chars == clicks
    assert ext.to_ansi(c, colors="none") == ext.to_ansi(c.resolve(), colors="none")


def click_model(c, click=None):
    click = c.click_event if c.click_event is not None else click
    out = [(ch, click) for ch in c.content] if c.kind == "text" else []
    if c.kind != "text":
        args = [click_model(a, click) for a in c.args]
        out = args[0] + [("+", click)] + args[1] if c.key == "%s+%s" else args[0] + args[0]
    for child in c.children:
        out += click_model(child, click)
    return out


def test_the_corpus_without_links_is_the_spans_writers():
    for line in LINES:
        c = C.from_json(line)
        v = ext.read_json(line, language=ENGLISH)
        for colors in ("truecolor", "16"):
            for links in (False, True):
                assert ext.to_ansi(c, colors=colors, links=links, language=ENGLISH) == \
                    ext.to_ansi(v, colors=colors)
        page = ext.to_html(c, language=ENGLISH)
        if c.to_json().find("hover") < 0:
            assert page == ext.to_html(v)
        text = html.unescape(re.sub(r"<[^>]*>", "", page.replace("<br>", "\n")))
        assert text == re.sub(r"[\x00-\x08\x0b-\x1f\x7f-\x9f]", "", v.plain_text())


def test_titles_resolve_with_the_options():
    c = C.text("Steve", hover_event=Hover("show_text", C.translatable("chat.type.text",
                                                                      ("a", "b"))))
    assert ext.to_html(c) == '<span title="chat.type.text"><span>Steve</span></span>'
    assert ext.to_html(c, language=ENGLISH) == \
        '<span title="&lt;a&gt; b"><span>Steve</span></span>'


def test_terminal_urls_lose_their_control_characters():
    c = C.text("x", click_event=Click("open_url", "https://a.b/\x1b]8;;\x07evil\n\x9b"))
    assert ext.to_ansi(c, links=True, colors="none") == \
        "\x1b]8;;https://a.b/]8;;evil\x1b\\x\x1b]8;;\x1b\\"
    assert ext.to_ansi(c, colors="none") == "x"


@pytest.mark.parametrize("call, error, message", [
    (lambda: ext.to_html("x"), TypeError,
     "argument 'text': 'str' object cannot be converted to 'Vorlet'"),
    (lambda: ext.to_html(C.text("x"), classes=1), TypeError,
     "argument 'classes': 'int' object cannot be converted to 'bool'"),
    (lambda: ext.to_ansi(C.text("x"), colors="8"), ValueError,
     "colors must be 'truecolor', '256', '16' or 'none', not '8'"),
    (lambda: ext.to_ansi(C.text("x"), links=1), TypeError,
     "argument 'links': 'int' object cannot be converted to 'bool'"),
    (lambda: ext.to_html(C.text("x"), language={}), TypeError,
     "argument 'language': 'dict' object cannot be converted to 'Language'"),
    (lambda: ext.to_html(C.text("x"), True), TypeError,
     "to_html() takes 1 positional arguments but 2 were given"),
])
def test_argument_errors(call, error, message):
    raises_exactly(call, error, message)


def test_budget_errors_are_resolves():
    bomb = C.text("x", insertion="i")
    for _ in range(40):
        bomb = C.translatable("%1$s%1$s%1$s%1$s", (bomb,))
    for write in (ext.to_html, lambda c: ext.to_ansi(c, links=True)):
        with pytest.raises(ValueError, match="component too large"):
            write(bomb)
