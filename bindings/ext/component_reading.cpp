// Component's readers and what the game shows of it: from_json, from_nbt, from_snbt,
// from_legacy, from_minimessage, resolve and plain_text.
#include <string_view>
#include <utility>
#include <variant>

#include "component/read/minimessage_component.h"
#include "component/read/read_component.h"
#include "component/read/resolve.h"
#include "ext/common.h"
#include "ext/component_shared.h"
#include "frame/callable.h"
#include "frame/str_text.h"

namespace vorlet::py {
namespace {

namespace cm = vorlet::component;

// Binds the component readers to Python as static methods of the class, and resolve and plain_text
// as methods of an instance. Each binding has two halves: a constexpr Callable with the Python
// name, parameters and docstring, and a function of the same purpose further down;
// add_reading_methods joins them into method-table entries. Readers that can fail give a variant,
// which component_result turns into a new Component or a ValueError. resolve and plain_text share
// the step resolved and differ only in what they make of its Vorlet.
constexpr Owner kComponentClass{"Component"};

constexpr Callable kFromJson =
    kComponentClass.static_method("from_json", {"text"})
        .documented(
            "Reads a JSON text component of any version (camelCase or snake_case events,\n"
            "strings, numbers and booleans as text, arrays as their first element with the rest\n"
            "as its children) into the whole tree: what the model does not know is kept and\n"
            "written back. Raises ValueError with the position of invalid JSON, as read_json.");
constexpr Callable kFromNbt =
    kComponentClass.static_method("from_nbt", {"data"})
        .documented(
            "Reads one network NBT tag (no root name; a named root tag too, its name ignored)\n"
            "from a bytes-like object, read in place, with the reading of from_json: bytes are\n"
            "flags and a list element {\"\": value} stands for its value. Raises ValueError\n"
            "naming the byte offset of what is wrong, as read_nbt.");
constexpr Callable kFromSnbt =
    kComponentClass.static_method("from_snbt", {"text"})
        .documented(
            "Reads a component in SNBT, as commands and data packs write it, with the reading of\n"
            "from_nbt. Raises ValueError with the line and column of what is wrong, as\n"
            "read_snbt.");
constexpr Callable kFromLegacy =
    kComponentClass.static_method("from_legacy", {"text", keyword("code_char")})
        .documented(
            "Legacy text whose codes start with `code_char` ('\u00a7' or '&') as text components,\n"
            "one per run of one look (under an empty root when there are several), so that\n"
            "resolve() gives read_legacy's spans. Never fails.");
constexpr Callable kFromMiniMessage =
    kComponentClass.static_method("from_minimessage", {"text"})
        .documented(
            "Reads MiniMessage into the whole tree: colours, decorations (<!bold> sets false),\n"
            "shadow, font, insert, click and hover as style and events; key, lang, selector,\n"
            "score and nbt as contents; gradient, rainbow and transition as colours; newline\n"
            "and reset. Unknown tags are text. Raises ValueError with the position where tags\n"
            "nest too deep.");
// Made with method, not static_method: the C++ function's first parameter is the node itself,
// which is not listed among the keywords here.
constexpr Callable kResolve =
    kComponentClass.method("resolve", {keyword("language"), keyword("keybinds")})
        .documented(
            "The vorlet.Vorlet the game shows: looks inherited down the tree, \"\u00a7\" codes\n"
            "read in each text, translations from `language` (else the fallback, else the key),\n"
            "keybinds from `keybinds` (else the name translated), scores, selectors and NBT\n"
            "paths as read_json shows them; objects show no text. The spans equal those that the\n"
            "flat reader of the source gives. Raises ValueError when arguments repeated through\n"
            "the tree expand it past the readers' limit.");
constexpr Callable kPlainText =
    kComponentClass.method("plain_text", {keyword("language"), keyword("keybinds")})
        .documented("The text that resolve() shows, without its looks.");

// Takes the result by value so that the node can be moved out of it. PyErr_SetString makes its own
// str of the message, so the error may die with the result on return.
PyObject* component_result(cm::ReadResult result) {
    // get_if gives null when the variant holds the node, so the std::get below cannot throw.
    if (const auto* error = std::get_if<ReadError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    return wrap_component(std::move(std::get<cm::Ptr>(result)));
}

// The text readers take a str's text as UTF-8 without the interpreter's conversion (with_utf8).
PyObject* from_json(StrUnits text) {
    // Reading and wrapping both happen inside the callback, so nothing here uses the UTF-8 view
    // once with_utf8 has returned.
    return with_utf8(text,
                     [](std::string_view utf8) { return component_result(cm::from_json(utf8)); });
}

// NBT is binary, so it skips with_utf8 and reaches the reader unconverted. `data` is a parameter
// and lives until the reader has given its result.
PyObject* from_nbt(Bytes data) {
    return component_result(cm::from_nbt(data.data));
}

PyObject* from_snbt(StrUnits text) {
    return with_utf8(text,
                     [](std::string_view utf8) { return component_result(cm::from_snbt(utf8)); });
}

PyObject* from_legacy(StrUnits text, CodeCharArg code_char) {
    // This reader gives a node and not a ReadResult, so there is no error to translate and
    // component_result is not needed.
    return with_utf8(text, [&](std::string_view utf8) {
        return wrap_component(cm::from_legacy(utf8, code_char.value));
    });
}

PyObject* from_minimessage(StrUnits text) {
    return with_utf8(
        text, [](std::string_view utf8) { return component_result(cm::from_minimessage(utf8)); });
}

// Dereferences the node, which must not be null. The result is returned by value, so the caller
// owns the Vorlet or the error.
std::variant<Vorlet, ReadError> resolved(const cm::Ptr& node, const Language* language,
                                         KeybindsTable keybinds) {
    return cm::resolve(*node, read_options(language, keybinds));
}

PyObject* resolve(const cm::Ptr& node, const Language* language, KeybindsTable keybinds) {
    return read_result(resolved(node, language, keybinds));
}

PyObject* plain_text(const cm::Ptr& node, const Language* language, KeybindsTable keybinds) {
    // Kept in a local because the error pointer below points into it.
    auto result = resolved(node, language, keybinds);
    if (const auto* error = std::get_if<ReadError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    // The looks are dropped only after the whole tree is resolved, so plain_text raises ValueError
    // for the same trees as resolve.
    return to_py(std::get<Vorlet>(result).text());
}

}  // namespace

// Appends to what the table already holds and adds no terminating entry, which CPython needs after
// the last one. A Callable's parameters must stand in the order of its function's: kResolve lists
// language and keybinds, as resolve takes them after the node.
void add_reading_methods(std::vector<PyMethodDef>& methods) {
    methods.push_back(method_def<kFromJson, from_json>());
    methods.push_back(method_def<kFromNbt, from_nbt>());
    methods.push_back(method_def<kFromSnbt, from_snbt>());
    methods.push_back(method_def<kFromLegacy, from_legacy>());
    methods.push_back(method_def<kFromMiniMessage, from_minimessage>());
    methods.push_back(method_def<kResolve, resolve>());
    methods.push_back(method_def<kPlainText, plain_text>());
}

}  // namespace vorlet::py
