// Component's writers: to_json, to_nbt, to_snbt and to_object for a game release, and
// to_legacy of what the component shows.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "component/resolve.h"
#include "component/version.h"
#include "component/write_component.h"
#include "ext/common.h"
#include "ext/component_shared.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"

namespace vorlet::py {
namespace {

namespace cm = vorlet::component;

constexpr Owner kComponentClass{"Component"};

// version=: a release name ("1.8" ... "1.21.5", "1.21.9", "26.1"), or None for the newest the
// project knows.
struct VersionArg {
    static constexpr const char* default_text = "None";
    cm::Version value = cm::newest_version;
};

bool convert(PyObject* obj, VersionArg& out) {
    if (obj == Py_None) {
        out.value = cm::newest_version;
        return true;
    }
    if (PyUnicode_Check(obj)) {
        std::string_view name;
        if (!py::convert(obj, name)) return false;
        if (const std::optional<cm::Version> v = cm::parse_version(name)) {
            out.value = *v;
            return true;
        }
    }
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
constexpr Callable kToLegacy =
    kComponentClass
        .method("to_legacy", {keyword("code_char"), keyword("language"), keyword("keybinds")})
        .documented(
            "Legacy text of what the component shows (resolve() with `language` and\n"
            "`keybinds`), as vorlet_ext.to_legacy writes it: codes start with `code_char`\n"
            "('\u00a7' or '&'). Events, fonts and shadows, which legacy text lacks, are left out.");

#undef VORLET_VERSION_RULES

PyObject* written(cm::Written result, PyObject* (*make)(const std::string&)) {
    if (const auto* error = std::get_if<cm::WriteError>(&result)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    return make(std::get<std::string>(result));
}

PyObject* str_of(const std::string& s) {
    return to_py(s);
}

PyObject* bytes_of(const std::string& s) {
    return PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

PyObject* to_json(const cm::Ptr& node, VersionArg version) {
    return to_py(cm::to_json(*node, version.value));
}

PyObject* to_snbt(const cm::Ptr& node, VersionArg version) {
    return written(cm::to_snbt(*node, version.value), &str_of);
}

PyObject* to_nbt(const cm::Ptr& node, VersionArg version) {
    return written(cm::to_nbt(*node, version.value), &bytes_of);
}

PyObject* to_object(const cm::Ptr& node, VersionArg version) {
    return data_to_python(cm::to_data(*node, version.value, cm::Form::json));
}

PyObject* to_legacy(const cm::Ptr& node, CodeCharArg code_char, const Language* language,
                    KeybindsTable keybinds) {
    auto shown = cm::resolve(*node, read_options(language, keybinds));
    if (const auto* error = std::get_if<ReadError>(&shown)) {
        PyErr_SetString(PyExc_ValueError, error->message.c_str());
        return nullptr;
    }
    const char32_t c = code_char.value == CodeChar::section ? U'\u00a7' : U'&';
    return to_py(vorlet::to_legacy(std::get<Vorlet>(shown), c));
}

}  // namespace

void add_writing_methods(std::vector<PyMethodDef>& methods) {
    methods.push_back(method_def<kToJson, to_json>());
    methods.push_back(method_def<kToNbt, to_nbt>());
    methods.push_back(method_def<kToSnbt, to_snbt>());
    methods.push_back(method_def<kToObject, to_object>());
    methods.push_back(method_def<kToLegacy, to_legacy>());
}

}  // namespace vorlet::py
