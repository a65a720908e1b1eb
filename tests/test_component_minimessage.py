"""Component.from_minimessage and to_minimessage: tags into style, events and contents, and
back."""
import pytest

import vorlet_ext as ext
from conftest import span_rows

C = ext.Component


@pytest.mark.parametrize("text, built", [
    ("<red>hi</red>", C.text("hi", color="red")),
    ("<!bold>x", C.text("x", bold=False)),
    ("<click:open_url:'https://a.b'>go</click>",
     C.text("go", click_event=ext.ClickEvent("open_url", "https://a.b"))),
    ("<hover:show_text:'<gold>tip'>x</hover>",
     C.text("x", hover_event=ext.HoverEvent("show_text", C.text("tip", color="gold")))),
    ("<insert:ins>x", C.text("x", insertion="ins")),
    ("<font:minecraft:uniform>x", C.text("x", font="minecraft:uniform")),
    ("<key:key.jump>", C.keybind("key.jump")),
    ("<lang:chat.type.text:Steve:hi>", C.translatable("chat.type.text", ("Steve", "hi"))),
    ("<selector:@p>", C.selector("@p")),
    ("<score:Alex:kills>", C.score("Alex", "kills")),
    ("plain <unknown> tag", C.text("plain <unknown> tag")),
])
def test_tags_read_into_the_model(text, built):
    assert C.from_minimessage(text) == built


@pytest.mark.parametrize("text", [
    "<red>hi <bold>there</bold></red> plain",
    "<gradient:red:blue>colours</gradient>",
    "<rainbow>every colour</rainbow>",
    "<italic>a<newline>b</italic><reset>c",
    "<#123456>hex <underlined>line</underlined>",
    "a \\<b> c",
])
def test_text_without_new_tags_shows_as_read_minimessage(text):
    assert span_rows(C.from_minimessage(text).resolve()) == \
        span_rows(ext.read_minimessage(text))


@pytest.mark.parametrize("c", [
    C.text("hi", color="gold", bold=True),
    C.text("go", click_event=ext.ClickEvent("run_command", "/spawn"),
           children=(C.translatable("k", ("a",), color="red"),)),
    C.text("x", hover_event=ext.HoverEvent("show_text", C.text("tip", italic=True))),
    C.keybind("key.jump", underlined=True),
    C.text("<not a tag> \\ and 'quotes'"),
])
def test_written_minimessage_reads_back(c):
    assert C.from_minimessage(c.to_minimessage()) == c


def test_tags_nested_too_deep_are_refused():
    with pytest.raises(ValueError, match="nest deeper than"):
        C.from_minimessage("<bold>" * 10000)
