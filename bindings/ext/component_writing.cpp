// Component's writers: to_json, to_nbt, to_snbt and to_object for a game release, and
// to_legacy of what the component shows.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "component/read/minimessage_component.h"
#include "component/read/resolve.h"
#include "component/version.h"
#include "component/write/ansi.h"
#include "component/write/html.h"
#include "component/write/write_component.h"
#include "ext/common.h"
#include "ext/component_shared.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"

namespace vorlet::py {
namespace {

namespace cm = vorlet::component;

// The frame's conversions beside the one below, which would hide them.
using py::convert;

// Binds the component writers to Python and extends the module's to_html and to_ansi to accept
// components. The release writers take a VersionArg, write the tree for that release and turn a
// WriteError, where one is possible, into a ValueError; to_legacy, to_html and to_ansi write what
// the component shows, with the options read_options builds. The two module functions replace
// existing ones, which are kept in globals and called for arguments that are neither a Component
// nor a Vorlet. So register_component_writers must run after those functions are in the module.
constexpr Owner kComponentClass{"Component"};

// version=: a release name ("1.8" ... "1.21.5", "1.21.9", "26.1"), or None for the newest the
// project knows.
struct VersionArg {
    // Has to agree with the value below: leaving `version` out must mean the same as passing None,
    // which convert maps to newest_version.
    static constexpr const char* default_text = "None";
    cm::Version value = cm::newest_version;
};

// Returns false with an exception set. A value of another type shares the error of an unknown
// name, so the float 1.21 raises ValueError, not TypeError, with 1.21 shown as the value given.
bool convert(PyObject* obj, VersionArg& out) {
    if (obj == Py_None) {
        out.value = cm::newest_version;
        return true;
    }
    if (PyUnicode_Check(obj)) {
        std::string_view name;
        // A str that cannot be viewed as text keeps the exception of that conversion instead of
        // getting the version message.
        if (!convert(obj, name)) return false;
        if (const std::optional<cm::Version> v = cm::parse_version(name)) {
            out.value = *v;
            return true;
        }
    }
    // Both names stay in locals because PyErr_Format reads their c_str() pointers. The arguments
    // follow the template's order: oldest, newest, then the value for %R.
    const std::string oldest = cm::version_name(cm::oldest_version);
    const std::string newest = cm::version_name(cm::newest_version);
    PyErr_Format(PyExc_ValueError, msg::ext::kBadVersion, oldest.c_str(), newest.c_str(), obj);
    return false;
}

// What every writer's documentation says of `version`.
#define VORLET_VERSION_RULES                                                                   \
    "`version` is a release name (\"1.8\" ... \"1.21.5\", \"1.21.9\", \"26.1\"); None means\n" \
    "the newest the project knows. A release gets what it reads: before 1.16 RGB colours\n"    \
    "become the nearest named colour (Euclidean distance in RGB, ties to the lower code)\n"    \
    "and font is dropped; before 1.21.4 shadow_color is dropped; before 1.21.5 events are\n"   \
    "camelCase with value/contents, from 1.21.5 snake_case with named fields; objects from\n"  \
    "1.21.9 (older releases get the text they would show instead); from 1.20.3 only valid\n"   \
    "events. Kept data is written back as read. Output is compact and deterministic."

constexpr Callable kToMiniMessage =
    kComponentClass.method("to_minimessage")
        .documented(
            "The component as MiniMessage: style and events as tags around its contents' tag\n"
            "or its escaped text, so that Component.from_minimessage reads it back. What\n"
            "MiniMessage has no syntax for is left out (kept members, objects, inline dialogs,\n"
            "item components). Raises ValueError when the text would pass its size limit.");
// The macro is a string literal that the compiler joins to its neighbours, so the sentence before
// it has to bring its own newline.
constexpr Callable kToJson =
    kComponentClass.method("to_json", {keyword("version")})
        .documented("The component as compact JSON text for a release.\n" VORLET_VERSION_RULES);
constexpr Callable kToSnbt =
    kComponentClass.method("to_snbt", {keyword("version")})
        .documented(
            "The component as SNBT, the text of the NBT tree that to_nbt "
            "writes.\n" VORLET_VERSION_RULES
            "\n"
            "Raises ValueError for nesting deeper than NBT's 512 lists and compounds.");
constexpr Callable kToNbt =
    kComponentClass.method("to_nbt", {keyword("version")})
        .documented(
            "The component as one network NBT tag (bytes: a type byte and its payload, no\n"
            "root name, big-endian, strings in modified UTF-8), as the game sends "
            "it.\n" VORLET_VERSION_RULES
            "\n"
            "Raises ValueError for releases before 1.20.3, which read components as\n"
            "JSON, for a string longer than NBT's 65535 bytes and for nesting deeper\n"
            "than NBT's 512 lists and compounds.");
constexpr Callable kToObject =
    kComponentClass.method("to_object", {keyword("version")})
        .documented(
            "The component as plain Python objects (dict, list, str, int, float, bool), what\n"
            "json.loads gives of to_json's text.\n" VORLET_VERSION_RULES);
// Takes the keywords of resolve and no version, since it writes the resolved text and not the
// tree.
constexpr Callable kToLegacy =
    kComponentClass
        .method("to_legacy", {keyword("code_char"), keyword("language"), keyword("keybinds")})
        .documented(
            "Legacy text of what the component shows (resolve() with `language` and\n"
            "`keybinds`), as vorlet_ext.to_legacy writes it: codes start with `code_char`\n"
            "('\u00a7' or '&'). Events, fonts and shadows, which legacy text lacks, are left out.");

#undef VORLET_VERSION_RULES

// Both text and binary writers return a std::string; `make` decides whether Python gets a str or
// bytes. It is called only on success.
PyObject* written(cm::Written result, PyObject* (*make)(const std::string&)) {
    if (const auto* error = std::get_if<cm::WriteError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    return make(std::get<std::string>(result));
}

// Gives to_py the exact signature that the function pointer of written asks for.
PyObject* str_of(const std::string& s) {
    return to_py(s);
}

// Passes the size because NBT holds zero bytes: the length of a 5-byte string is written as 00 05,
// and a copy that stopped at the first zero would cut the tag there.
PyObject* bytes_of(const std::string& s) {
    return PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// The writer gives plain text with no error alternative, so written is not needed here.
PyObject* to_json(const cm::Ptr& node, VersionArg version) {
    return to_py(cm::to_json(*node, version.value));
}

PyObject* to_snbt(const cm::Ptr& node, VersionArg version) {
    return written(cm::to_snbt(*node, version.value), &str_of);
}

PyObject* to_nbt(const cm::Ptr& node, VersionArg version) {
    return written(cm::to_nbt(*node, version.value), &bytes_of);
}

// Builds the JSON form as data and converts that directly, so no JSON text is written and parsed
// on the way.
PyObject* to_object(const cm::Ptr& node, VersionArg version) {
    return data_to_python(cm::to_data(*node, version.value, cm::Form::json));
}

PyObject* to_minimessage(const cm::Ptr& node) {
    // An empty optional means the size limit was passed. It carries no message, so the fixed one
    // is raised.
    const std::optional<std::string> text = cm::to_minimessage(*node);
    if (!text) {
        // The std::string supplies the terminating null that PyErr_SetString relies on, and the
        // temporary lives until the end of the statement.
        PyErr_SetString(PyExc_ValueError, std::string(cm::minimessage_size_message).c_str());
        return nullptr;
    }
    return to_py(*text);
}

PyObject* to_legacy(const cm::Ptr& node, CodeCharArg code_char, const Language* language,
                    KeybindsTable keybinds) {
    // Translations and keybinds are settled here, before any legacy text is written, so a tree
    // that expands too far raises the same ValueError as resolve.
    auto shown = cm::resolve(*node, read_options(language, keybinds));
    if (const auto* error = std::get_if<ReadError>(&shown)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    const char32_t c = code_char.value == CodeChar::section ? U'\u00a7' : U'&';
    // The qualifier is needed: a bare to_legacy would name the binding around it.
    return to_py(vorlet::to_legacy(std::get<Vorlet>(shown), c));
}

// ---- to_html and to_ansi of a component --------------------------------------------------------

// The module's own to_html and to_ansi, which a Vorlet is passed on to with the arguments as
// given, so that everything they did stays as it was. Set once, at registration.
PyObject* vorlet_to_html = nullptr;
// Null until take_over stores the replaced function here, along with a strong reference that
// nothing in this file gives back.
PyObject* vorlet_to_ansi = nullptr;

constexpr Callable kToHtml =
    function("to_html",
             {"text", keyword("classes", "False"), keyword("language"), keyword("keybinds")})
        .documented(
            "An HTML fragment, one <span> per span, safe to insert anywhere in a page: the text\n"
            "escaped, newlines as <br>, other control characters dropped. Colour and\n"
            "decorations are inline CSS, or with `classes` the class names of STYLESHEET\n"
            "(vorlet-<colour name>, vorlet-bold, vorlet-italic, vorlet-underlined,\n"
            "vorlet-strikethrough; RGB colours stay inline). Obfuscated spans carry the class\n"
            "vorlet-obfuscated and a data-obfuscated attribute.\n"
            "`text` is a vorlet.Vorlet or a Component, which is resolved with `language` and\n"
            "`keybinds` (see Component.resolve) and written with its events: the spans under an\n"
            "open_url the game opens (http or https) inside <a href rel=\"nofollow noopener\n"
            "noreferrer\">, under other events inside a <span>; a show_text hover as the title\n"
            "(its plain text), the insertion and a copy_to_clipboard's text as the\n"
            "data-insertion and data-copy-to-clipboard attributes, all escaped.");
constexpr Callable kToAnsi =
    function("to_ansi", {"text", keyword("colors", "'truecolor'"), keyword("links", "False"),
                         keyword("language"), keyword("keybinds")})
        .documented(
            "Text with terminal (SGR) escapes: colours as `colors` says (\"truecolor\": 24-bit,\n"
            "\"256\": the nearest of the xterm palette, \"16\": the nearest named colour, "
            "\"none\"),\n"
            "bold, italic, underline and strikethrough as attributes, a reset at the end.\n"
            "Control characters of the text other than tab and newline are dropped.\n"
            "`text` is a vorlet.Vorlet or a Component, which is resolved with `language` and\n"
            "`keybinds` (see Component.resolve); with `links` the spans under an open_url are an\n"
            "OSC 8 hyperlink to it, the URL stripped of control characters.");

// The component `text` holds, or null when it is something else.
bool component_of(PyObject* text, std::optional<Held<const cm::Ptr>>& out) {
    // Has three outcomes: false for a failure, true with `out` filled for a component, and true
    // with `out` empty for anything else. Callers must check the return value before they look at
    // `out`.
    PyTypeObject* type = type_of<cm::Ptr>();
    if (type == nullptr) return false;
    // Compares the exact type, so an instance of a subclass would count as something else.
    if (Py_TYPE(text) != type) return true;
    // If take fails, `out` is already engaged, but the false returned stops the caller first.
    return out.emplace().take(text);
}

// An argument passed on as given to the Vorlet writer, converted here for a component.
template <class T>
bool converted(PyObject* obj, const char* name, T& out) {
    // convert sees the value but not which argument it came from, so the name is added to its
    // error afterwards.
    if (convert(obj, out)) return true;
    Args::prefix_type_error(name);
    return false;
}

// writer(text, <name>=value) for a Vorlet, and what it raises for anything else.
PyObject* pass_on(PyObject* writer, PyObject* text, const char* name, PyObject* value) {
    const Ref names = Ref::steal(Py_BuildValue("(s)", name));
    if (!names) return nullptr;
    // Vectorcall takes the positional arguments first and the keyword values after them. The count
    // of 1 covers `text` alone; `value` is matched to the single name in the tuple.
    PyObject* args[] = {text, value};
    return PyObject_Vectorcall(writer, args, 1, names.get());
}

PyObject* string_result(std::variant<std::string, ReadError> result) {
    if (const auto* error = std::get_if<ReadError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    return to_py(std::get<std::string>(result));
}

// `classes` arrives unconverted because pass_on may have to hand the same object to the kept
// writer. `language` and `keybinds` matter only for a component, since a Vorlet is already
// resolved.
PyObject* to_html_of(ObjectArg text, ObjectArg classes, const Language* language,
                     KeybindsTable keybinds) {
    std::optional<Held<const cm::Ptr>> node;
    if (!component_of(text.obj, node)) return nullptr;
    if (!node) {
        // A Vorlet is written here, as the module's own to_html writes it; anything else goes
        // on to that writer for its own error.
        Held<const Vorlet> spans;
        bool with_classes = false;
        if (!spans.take(text.obj)) {
            // The failed take left an exception set, and Python code must not be called with one
            // pending. The kept writer then raises its own.
            PyErr_Clear();
            return pass_on(vorlet_to_html, text.obj, "classes", classes.obj);
        }
        // Converted only once `text` is known to be a Vorlet, so a wrong `text` is reported before
        // a wrong `classes`.
        if (!converted(classes.obj, "classes", with_classes)) return nullptr;
        return to_py(vorlet::to_html(*spans, with_classes));
    }
    bool with_classes = false;
    if (!converted(classes.obj, "classes", with_classes)) return nullptr;
    // The three stars go through the optional, the Held and the node pointer to reach the
    // component.
    return string_result(cm::to_html(***node, with_classes, read_options(language, keybinds)));
}

// Follows the same path as to_html_of, with `colors` kept as an object for pass_on. `links` can be
// a plain bool because it is never passed on; like `language` and `keybinds` it acts only on a
// component.
PyObject* to_ansi_of(ObjectArg text, ObjectArg colors, bool links, const Language* language,
                     KeybindsTable keybinds) {
    std::optional<Held<const cm::Ptr>> node;
    if (!component_of(text.obj, node)) return nullptr;
    if (!node) {
        Held<const Vorlet> spans;
        AnsiColorsArg palette;
        if (!spans.take(text.obj)) {
            PyErr_Clear();
            return pass_on(vorlet_to_ansi, text.obj, "colors", colors.obj);
        }
        if (!converted(colors.obj, "colors", palette)) return nullptr;
        return to_py(vorlet::to_ansi(*spans, palette.value));
    }
    AnsiColorsArg palette;
    if (!converted(colors.obj, "colors", palette)) return nullptr;
    return string_result(
        cm::to_ansi(***node, palette.value, links, read_options(language, keybinds)));
}

// These need static storage: the function object made by PyCMethod_New keeps a pointer to its
// definition and does not copy it.
PyMethodDef to_html_def = method_def<kToHtml, to_html_of>();
PyMethodDef to_ansi_def = method_def<kToAnsi, to_ansi_of>();

// Puts `def` in the place of the module's function of its name, keeping that one in `kept`;
// __all__ already names it.
bool take_over(PyObject* module, PyMethodDef* def, PyObject*& kept) {
    // Fails with AttributeError if the module has no function of this name yet. Run it once per
    // module: a second run would find to_html_of in place and keep that as the writer to pass on
    // to, so pass_on would call back into it.
    Ref existing = Ref::steal(PyObject_GetAttrString(module, def->ml_name));
    if (!existing) return false;
    const Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return false;
    // The module is bound as self, and its name becomes the function's __module__. The last
    // argument, a defining class, is null because these are module functions.
    const Ref function = Ref::steal(PyCMethod_New(def, module, module_name.get(), nullptr));
    if (!function || PyObject_SetAttrString(module, def->ml_name, function.get()) < 0) {
        return false;
    }
    // Stored only after the new function is in place, so a failure leaves both `kept` and the
    // module's function as they were. release hands the reference over to the global.
    kept = existing.release();
    return true;
}

}  // namespace

bool register_component_writers(PyObject* module) {
    // Stops at the first failure and returns false with that exception set.
    return take_over(module, &to_html_def, vorlet_to_html) &&
           take_over(module, &to_ansi_def, vorlet_to_ansi);
}

// Holds the methods of the class alone; to_html and to_ansi belong to the module and go through
// register_component_writers. As with the readers, no terminating entry is added.
void add_writing_methods(std::vector<PyMethodDef>& methods) {
    methods.push_back(method_def<kToJson, to_json>());
    methods.push_back(method_def<kToNbt, to_nbt>());
    methods.push_back(method_def<kToSnbt, to_snbt>());
    methods.push_back(method_def<kToObject, to_object>());
    methods.push_back(method_def<kToLegacy, to_legacy>());
    methods.push_back(method_def<kToMiniMessage, to_minimessage>());
}

}  // namespace vorlet::py
