// Writers for other tools: to_legacy, to_html (and STYLESHEET), to_ansi, to_minimessage, and
// read_minimessage, which reads what to_minimessage writes.
#include "ext/areas.h"
#include "ext/common.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"
#include "scan/utf8.h"

namespace vorlet::py {
namespace {

// Exposes to Python the writers that turn a Vorlet into legacy codes, HTML, terminal escapes or
// MiniMessage, and the reader for MiniMessage. The legacy writer measures its output and fills a
// str in place, after an optional check for text the form cannot carry; the other functions pass a
// finished result to to_py or wrap. register_writing adds the five functions and the STYLESHEET
// constant to the module, stopping at the first failure.
constexpr Callable kToLegacy =
    function("to_legacy", {"text", keyword("code_char"), keyword("strict")})
        .documented(
            "Legacy text that read_legacy (with the same `code_char`) reads back to the same\n"
            "spans whenever no span's text holds a '\u00a7': codes start with `code_char`\n"
            "('\u00a7' or '&'), RGB colours are written as CxCRCRCGCGCBCB, and a reset (Cr)\n"
            "comes wherever the next span would otherwise keep a decoration it lacks. With '&',\n"
            "an '&' of the text is carried: where it would read as a code (\"Tom &cat\"), the\n"
            "span's look is written again after it. A '\u00a7' cannot be carried in either mode\n"
            "(the form has no escape, and it reads as a code with the next character): it is\n"
            "copied as is, or with `strict` ValueError names the first span that holds one.");
constexpr Callable kToHtml =
    function("to_html", {"text", keyword("classes")})
        .documented(
            "An HTML fragment, one <span> per span, safe to insert anywhere in a page: the text\n"
            "escaped, newlines as <br>, other control characters dropped. Colour and\n"
            "decorations are inline CSS, or with `classes` the class names of STYLESHEET\n"
            "(vorlet-<colour name>, vorlet-bold, vorlet-italic, vorlet-underlined,\n"
            "vorlet-strikethrough; RGB colours stay inline). Obfuscated spans carry the class\n"
            "vorlet-obfuscated and a data-obfuscated attribute. The bidi embeddings, overrides\n"
            "and isolates (U+202A-202E, U+2066-2069) are dropped like the other controls, so\n"
            "that no text can reorder what the page shows after it.");
constexpr Callable kToAnsi =
    function("to_ansi", {"text", keyword("colors")})
        .documented(
            "Text with terminal (SGR) escapes: colours as `colors` says (\"truecolor\": 24-bit,\n"
            "\"256\": the nearest of the xterm palette, \"16\": the nearest named colour, "
            "\"none\"),\n"
            "bold, italic, underline and strikethrough as attributes, a reset at the end.\n"
            "Control characters of the text other than tab and newline are dropped, and so are\n"
            "the bidi embeddings, overrides and isolates (U+202A-202E, U+2066-2069), so that no\n"
            "text can send escapes or reorder what the terminal shows after it.");
constexpr Callable kToMiniMessage =
    function("to_minimessage", {"text"})
        .documented(
            "MiniMessage tags (<red>, <#ff8800>, <bold>, closing tags and <reset>) that\n"
            "read_minimessage reads back to the same spans; '<' and '\\' in the text are escaped.");
constexpr Callable kReadMiniMessage =
    function("read_minimessage", {"text"})
        .documented(
            "Reads MiniMessage leniently: named and #RRGGBB colours, the decorations, their\n"
            "short forms and negations (<b>, <!italic>), <reset>, closing tags, <gradient:...>\n"
            "and <rainbow> as colours per character, and '\\' escapes. A tag it does not know\n"
            "stays as text. Never fails.");

// Measured first, then written straight into a str of its final length and kind: no UTF-8 in
// between for the interpreter to decode again.
// ValueError naming the first span whose text legacy cannot carry; false when there is one.
bool check_carried(const Vorlet& text) {
    const std::optional<std::size_t> span = first_uncarried_span(text);
    if (!span) return true;
    // The span holds a section sign, as first_uncarried_span picked it for that reason, so the
    // find below has something to find.
    const std::string_view s = text[*span].text;
    const std::size_t at = utf8::count_scalars(s.substr(0, s.find(msg::ext::kSectionSign)));
    PyErr_Format(PyExc_ValueError, msg::ext::kUncarried, *span, msg::ext::kSectionSign, at);
    return false;
}

// Works in two passes over the same text with the same code character: measure_legacy gives the
// length and the highest character, then write_legacy fills a str of just that size. The passes
// must agree on every unit, because the buffer has no room to spare.
PyObject* to_legacy_of(const Vorlet& text, CodeCharArg code_char, bool strict) {
    // Checked before anything is allocated, so a refusal has nothing to release. Without `strict`
    // a section sign in the text is copied through.
    if (strict && !check_carried(text)) return nullptr;
    const char32_t c = code_char.value == CodeChar::section ? U'\u00a7' : U'&';
    const units::Extent extent = measure_legacy(text, c);
    // max_char decides how wide each unit of the str is, so it must cover every character written,
    // the code character included. Plain ASCII text with '&' codes takes one byte a character,
    // U+4E2D would need two, and an emoji such as U+1F600 four.
    PyObject* out =
        PyUnicode_New(static_cast<Py_ssize_t>(extent.units), static_cast<Py_UCS4>(extent.max_char));
    if (out == nullptr) return nullptr;
    // A str may be written to only while it is new and nobody else has seen it. All writing is
    // therefore finished before `out` is returned.
    void* data = PyUnicode_DATA(out);
    // The pointer type must match the kind CPython chose: std::uint8_t, char16_t and char32_t have
    // the width of its 1, 2 and 4 byte units. A wrong pairing would write past the buffer or leave
    // part of it unset.
    switch (PyUnicode_KIND(out)) {
        case PyUnicode_1BYTE_KIND:
            write_legacy(text, c, static_cast<std::uint8_t*>(data), extent.units);
            break;
        case PyUnicode_2BYTE_KIND:
            write_legacy(text, c, static_cast<char16_t*>(data), extent.units);
            break;
        default:
            write_legacy(text, c, static_cast<char32_t*>(data), extent.units);
            break;
    }
    // A single character below U+0100 is the interpreter's shared str, as decoding gives.
    if (extent.units == 1 && extent.max_char <= 0xFF) {
        // Read before the release below, which frees the str that holds the character.
        const Py_UCS4 only = PyUnicode_READ_CHAR(out, 0);
        Py_DECREF(out);
        // For values up to 0xFF PyUnicode_FromOrdinal hands out the shared one-character str,
        // which is why the freshly written one is given up.
        return PyUnicode_FromOrdinal(static_cast<int>(only));
    }
    return out;
}

PyObject* to_html_of(const Vorlet& text, bool classes) {
    return to_py(to_html(text, classes));
}

PyObject* to_ansi_of(const Vorlet& text, AnsiColorsArg colors) {
    return to_py(to_ansi(text, colors.value));
}

PyObject* to_minimessage_of(const Vorlet& text) {
    return to_py(to_minimessage(text));
}

// Has no branch for bad input, unlike the JSON reader: whatever read_minimessage makes of the text
// is wrapped as it is.
PyObject* read_minimessage_of(std::string_view text) {
    return wrap<Vorlet>(read_minimessage(text));
}

// These definitions have static lifetime because the function objects made from them keep pointing
// at them after register_writing has returned.
PyMethodDef to_legacy_def = method_def<kToLegacy, to_legacy_of>();
PyMethodDef to_html_def = method_def<kToHtml, to_html_of>();
PyMethodDef to_ansi_def = method_def<kToAnsi, to_ansi_of>();
PyMethodDef to_minimessage_def = method_def<kToMiniMessage, to_minimessage_of>();
PyMethodDef read_minimessage_def = method_def<kReadMiniMessage, read_minimessage_of>();

}  // namespace

// Returns false with the remaining names not added once a step fails; what was added before stays.
// The stylesheet is generated here, once per registration, so Python sees a plain str constant and
// not a call.
bool register_writing(PyObject* module) {
    return add_function(module, &to_legacy_def) && add_function(module, &to_html_def) &&
           add_to_module(module, "STYLESHEET", Ref::steal(to_py(html_stylesheet()))) &&
           add_function(module, &to_ansi_def) && add_function(module, &to_minimessage_def) &&
           add_function(module, &read_minimessage_def);
}

}  // namespace vorlet::py
