// The game's reading: Language, read_json and read_legacy.
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ext/areas.h"
#include "ext/common.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/str_text.h"
#include "tree/json.h"

namespace vorlet::py {
namespace {

// Exposes the translation table Language to Python, together with the readers read_json and
// read_legacy. A Language comes from a mapping, from JSON text or from an installed data package,
// and each route ends in wrap or in a null return with a Python exception set. Item access, get,
// membership tests and comparison with other mappings all go through lookup, which keeps found,
// absent and failed apart. register_reading ties it together: it obtains the type, registers it as
// a Mapping, then adds the class and both functions to the module.
constexpr Owner kLanguageClass{"Language"};

constexpr Callable kLanguageNew =
    kLanguageClass.constructor({"entries"})
        .documented(
            "An immutable translation table: keys to patterns in the game's language-file syntax\n"
            "(\"%s\", \"%1$s\", \"%%\"). `entries` is a mapping of str to str; a repeated key "
            "keeps\n"
            "its last value. Reads like a read-only dict: len, in, [key], get, keys, values, "
            "items\n"
            "and iteration over the keys in their first order; equal to a Language or any\n"
            "mapping with the same keys and values.");
constexpr Callable kFromJson =
    kLanguageClass.static_method("from_json", {"text"})
        .documented(
            "Reads a language file: one JSON object whose values are all strings, read as\n"
            "read_json reads JSON. Raises ValueError with the line and column (in characters)\n"
            "of what is wrong.");
// The trailing 0 leaves `version` optional, matching the std::optional parameter of
// from_minecraft_data. For get the number is 1: `key` is required and `default` is not.
constexpr Callable kFromMinecraftData =
    kLanguageClass.static_method("from_minecraft_data", {"version"}, 0)
        .documented(
            "The game's English table as the package minecraft-data ships it (the extra\n"
            "vorlet[lang]), for `version` (\"1.19.2\"), or the newest it has when None.");
constexpr Callable kGet = kLanguageClass.method("get", {"key", "default"}, 1)
                              .documented("The pattern of `key`, or `default` when it has none.");
constexpr Callable kKeys =
    kLanguageClass.method("keys").documented("The keys, in the order they were first given.");
constexpr Callable kValues =
    kLanguageClass.method("values").documented("The patterns, in key order.");
constexpr Callable kItems =
    kLanguageClass.method("items").documented("(key, pattern) pairs, in key order.");

constexpr Callable kReadJson =
    function("read_json", {"text", keyword("language"), keyword("keybinds"), keyword("max_chars")})
        .documented(
            "Reads a JSON text component as the game shows it, into a vorlet.Vorlet: strings,\n"
            "numbers and booleans as text, arrays as their first element with the rest as its\n"
            "children, translations from `language` (else \"fallback\", else the key) with\n"
            "their arguments, keybinds from `keybinds` (a mapping of names to key text),\n"
            "scores, selectors, NBT paths, and legacy codes inside the text. JSON is read as\n"
            "the game's JSON library reads it: a lone surrogate escape is U+FFFD, and a number\n"
            "of any size is text as written (1e999999999).\n"
            "\n"
            "A decoration's value is a flag when it is a boolean or a number. The game reads a\n"
            "number by its version: up to 1.20.2 it is false; 1.20.3 and 1.20.4 read it as\n"
            "NBT does; from 1.20.5 on it refuses the whole component; NBT, in every version,\n"
            "is true when the low byte of its integer part is not 0. This reads it as NBT does\n"
            "(1 and 1.5 are bold; 0, 0.5 and 256 are not), so that no message is dropped.\n"
            "\n"
            "Every character of the result, from text, patterns and arguments alike, counts\n"
            "toward `max_chars` (2**26 by default; None for no limit): past it ValueError.\n"
            "Raises ValueError with the line and column of invalid JSON, the column counted in\n"
            "characters, as Python indexes the text.");
constexpr Callable kReadLegacy =
    function("read_legacy", {"text", keyword("code_char")})
        .documented(
            "Reads legacy text whose codes start with `code_char` ('\u00a7' or '&'), with the hex\n"
            "colour forms CxCRCRCGCGCBCB and C#RRGGBB (C the code character). Never fails: a\n"
            "cut-off or malformed hex form reads as the plain codes it holds.");

// ---- Language -------------------------------------------------------------------------------

PyObject* new_language(Entries entries) {
    return wrap<Language>(Language(*entries.entries));
}

PyObject* from_json(std::string_view text) {
    // The result holds either a Language or a ParseError. The error is tested first, so the
    // std::get at the end can only meet a Language.
    auto result = Language::from_json(text);
    if (auto* error = std::get_if<ParseError>(&result)) {
        // The string from display() is a temporary that lives to the end of this statement. That
        // is long enough, because PyErr_SetString makes its own str from it.
        PyErr_SetString(PyExc_ValueError, error->display().c_str());
        return nullptr;
    }
    return wrap<Language>(std::move(std::get<Language>(result)));
}

// The key's text, or nothing for what no entry can have as its key.
bool key_text(PyObject* key, std::optional<std::string_view>& out) {
    // Two outcomes are reported separately: the return value is false only with an exception set,
    // while true with `out` empty means the key cannot match. Clearing `out` first makes the early
    // returns below mean exactly that.
    out.reset();
    // A key that is not a str is absent rather than an error, so `5 in language` is False and
    // language.get(5) gives the default.
    if (!PyUnicode_Check(key)) return true;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(key, &size);
    if (data == nullptr) {
        // Only the encoding failure may be swallowed. Anything else, such as running out of
        // memory, stays set and is passed on.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();  // lone surrogates: no str key of an entry holds them
        return true;
    }
    // The view points into the UTF-8 form that the str object caches, so it is valid only while
    // `key` is alive. It is used for the one lookup and not stored.
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// The entry's pattern for `key`: 1 found, 0 absent, -1 error.
int lookup(const Language& language, PyObject* key, std::string_view& pattern) {
    std::optional<std::string_view> text;
    if (!key_text(key, text)) return -1;
    if (!text) return 0;
    const std::optional<std::string_view> found = language.find(*text);
    if (!found) return 0;
    // `pattern` is written only when the result is 1; callers must not read it after 0 or -1.
    pattern = *found;
    return 1;
}

PyObject* get(const Language& language, ObjectArg key, ObjectArg fallback) {
    std::string_view pattern;
    const int found = lookup(language, key.obj, pattern);
    if (found < 0) return nullptr;
    // The caller receives an owned reference either way: to_py makes a new object, and the
    // borrowed fallback needs Py_NewRef.
    return found ? to_py(pattern) : Py_NewRef(fallback.obj);
}

// `item` turns one entry into a new Python object. keys, values and items differ only in that
// function and walk the same indexes, so position i in one list belongs to position i in the
// others.
template <class F>
PyObject* entries_list(const Language& language, F&& item) {
    return list_of(language.size(), [&](std::size_t i) { return item(language.entry(i)); });
}

PyObject* keys(const Language& language) {
    return entries_list(language, [](const StringTable::Entry& e) { return to_py(e.key); });
}
PyObject* values(const Language& language) {
    return entries_list(language, [](const StringTable::Entry& e) { return to_py(e.value); });
}
PyObject* items(const Language& language) {
    return entries_list(language, [](const StringTable::Entry& e) -> PyObject* {
        const Ref key = Ref::steal(to_py(e.key));
        const Ref value = Ref::steal(to_py(e.value));
        // PyTuple_Pack takes references of its own, so both Refs may release theirs on return. If
        // either conversion failed, its exception is already set and null passes it on.
        return key && value ? PyTuple_Pack(2, key.get(), value.get()) : nullptr;
    });
}

PyObject* language_repr(const Language& language) {
    return PyUnicode_FromFormat(msg::ext::kLanguageRepr, language.size());
}

Py_ssize_t language_len(const Language& language) {
    return static_cast<Py_ssize_t>(language.size());
}

// Iterates over a list of all keys built for this call, not over the table itself. The list
// iterator holds its own reference to the list, so `all` may release it on return.
PyObject* language_iter(const Language& language) {
    const Ref all = Ref::steal(keys(language));
    return all ? PyObject_GetIter(all.get()) : nullptr;
}

// Slots with an argument besides the receiver, which the binder's entries do not cover.
template <class F>
auto with_language(PyObject* self, F&& f) {
    // One helper serves slots with different return types: R follows what `f` returns, PyObject*
    // for the subscript slot and int for the contains slot, and error_result is asked for the
    // failure value of that type.
    return guard([&] {
        Held<const Language> language;
        using R = decltype(f(*language));
        if (!language.take(self)) return error_result<R>();
        return f(*language);
    });
}

PyObject* language_subscript(PyObject* self, PyObject* key) {
    return with_language(self, [&](const Language& language) -> PyObject* {
        std::string_view pattern;
        const int found = lookup(language, key, pattern);
        if (found > 0) return to_py(pattern);
        if (found == 0) {
            // The key is wrapped in a one-element tuple because PyErr_SetObject spreads a bare
            // tuple into the exception's arguments. Without it language[("a", "b")] would raise
            // KeyError("a", "b") instead of KeyError(("a", "b")).
            const Ref args = Ref::steal(PyTuple_Pack(1, key));
            if (args) PyErr_SetObject(PyExc_KeyError, args.get());
        }
        // Reached for an absent key and for a failed lookup alike. With -1 the exception was set
        // by lookup and must not be replaced by a KeyError.
        return nullptr;
    });
}

// The 1, 0 and -1 of lookup are exactly what CPython expects from a contains slot, so the value is
// returned unchanged.
int language_contains(PyObject* self, PyObject* key) {
    return with_language(self, [&](const Language& language) {
        std::string_view pattern;
        return lookup(language, key, pattern);
    });
}

// collections.abc.Mapping, found once.
PyObject* mapping_class() {
    // The reference is kept for the life of the process and callers get it borrowed, so they must
    // not release it. If the import or the attribute fails, the pointer stays null with an
    // exception set, and the next call tries again.
    static PyObject* mapping = nullptr;
    if (mapping == nullptr) {
        const Ref abc = Ref::steal(PyImport_ImportModule("_collections_abc"));
        if (abc) mapping = PyObject_GetAttrString(abc.get(), "Mapping");
    }
    return mapping;
}

// Whether one (key, value) of another mapping is an entry of `language`: 1, 0, or -1 with an
// exception set.
int has_item(const Language& language, PyObject* key, PyObject* value) {
    // Patterns are strings, so any other value differs at once, without looking up its key.
    if (!PyUnicode_Check(value)) return 0;
    std::string_view pattern;
    const int found = lookup(language, key, pattern);
    // Passes on both 0 (no such key) and -1 (exception set); only a found key goes on to the
    // comparison of values.
    if (found <= 0) return found;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value, &size);
    if (text == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return -1;
        PyErr_Clear();  // lone surrogates: no pattern holds them
        return 0;
    }
    // The comparison is by UTF-8 bytes and its bool becomes 1 or 0 in the int result.
    return pattern == std::string_view(text, static_cast<std::size_t>(size));
}

// Equality with any other mapping, as a dict compares: the same size, and every item an entry.
// 1, 0, or -1 with an exception set. Items are taken as a list first: the mapping's own code
// may run, and later changes to it then change nothing here.
int equals_mapping(const Language& language, PyObject* other) {
    const Ref items = Ref::steal(PyMapping_Items(other));
    if (!items) return -1;
    const Py_ssize_t n = PyList_GET_SIZE(items.get());
    // Comparing sizes first is what makes the one-way check below enough: with distinct keys, n
    // items that are all entries of a table of n leave no entry unmatched. A mapping of 3 items
    // against 4 entries stops here with 0, even if all 3 agree.
    if (static_cast<std::size_t>(n) != language.size()) return 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(items.get(), i);
        // Another mapping's items() may yield anything, and PyTuple_GET_ITEM checks neither type
        // nor length, so the shape must be proved before the items are read.
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
            PyErr_Format(PyExc_TypeError, msg::ext::kNotPair, Py_TYPE(item)->tp_name);
            return -1;
        }
        const int has = has_item(language, PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1));
        // The first difference (0) or error (-1) settles the answer.
        if (has <= 0) return has;
    }
    return 1;
}

PyObject* language_richcompare(PyObject* self, PyObject* other, int op) {
    PyTypeObject* type = type_of<Language>();
    if (type == nullptr) return nullptr;
    // Tables have equality but no order. For `<` and the like, NotImplemented lets Python ask the
    // other operand and raise TypeError if that has no answer either.
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    // Two Languages are compared directly in C++, with no Python objects made for their items.
    if (Py_TYPE(other) == type) {
        return with_language(self, [&](const Language& a) -> PyObject* {
            Held<const Language> b;
            if (!b.take(other)) return nullptr;
            // One expression answers both operators: for unequal tables under `!=` it is false ==
            // false, hence True, and under `==` it is false == true, hence False.
            return to_py((a == *b) == (op == Py_EQ));
        });
    }
    PyObject* mapping = mapping_class();
    if (mapping == nullptr) return nullptr;
    // A dict is recognised without PyObject_IsInstance, which goes through the abstract class's
    // own check and can run Python code or fail.
    const int is_mapping = PyDict_Check(other) ? 1 : PyObject_IsInstance(other, mapping);
    if (is_mapping < 0) return nullptr;
    // Not an error: Python then tries the other operand's comparison, and if that declines too,
    // `==` falls back to identity.
    if (is_mapping == 0) Py_RETURN_NOTIMPLEMENTED;
    return with_language(self, [&](const Language& a) -> PyObject* {
        const int equal = equals_mapping(a, other);
        if (equal < 0) return nullptr;
        return to_py((equal == 1) == (op == Py_EQ));
    });
}

// ---- minecraft-data -------------------------------------------------------------------------

// The whole file, or OSError naming it.
bool read_file(const std::string& path, std::string& out) {
    // Binary mode keeps the bytes as they are on disk, with no newline translation on Windows. The
    // content is appended to `out`, so callers pass an empty string.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        return false;
    }
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike, so only ferror tells a
    // complete read from a broken one.
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may overwrite it, and put back below because
    // PyErr_SetFromErrnoWithFilename builds the OSError from it.
    const int error = errno;
    std::fclose(f);
    if (failed) {
        errno = error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        return false;
    }
    return true;
}

// The data folder of the installed package, found without importing it. Found once: after
// that the import system's caches are left alone (the lock serialises callers).
bool data_folder(std::string& out) {
    // Filled only once every step below has succeeded. A failed search leaves it empty, so the
    // package can still be found by a later call in the same process.
    static std::string found;
    if (!found.empty()) {
        out = found;
        return true;
    }
    const Ref util = Ref::steal(PyImport_ImportModule("importlib.util"));
    if (!util) return false;
    const Ref spec =
        Ref::steal(PyObject_CallMethod(util.get(), "find_spec", "s", "minecraft_data"));
    if (!spec) return false;
    // find_spec answers None for a top-level package that is not installed. That is turned into a
    // ModuleNotFoundError with a message of its own.
    if (spec.get() == Py_None) {
        PyErr_SetString(PyExc_ModuleNotFoundError, msg::ext::kNeedsMinecraftData);
        return false;
    }
    const Ref locations =
        Ref::steal(PyObject_GetAttrString(spec.get(), "submodule_search_locations"));
    if (!locations) return false;
    // A package lists its folders here and the first is taken. A plain module has None instead,
    // and indexing that ends in a TypeError.
    const Ref first = Ref::steal(PySequence_GetItem(locations.get(), 0));
    if (!first) return false;
    // The path is encoded as Python encodes file names, since it is later handed to fopen as
    // bytes.
    const Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(first.get()));
    if (!encoded) return false;
    out.assign(PyBytes_AS_STRING(encoded.get()),
               static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
    out += "/data/data/";
    found = out;
    return true;
}

// Returns false so that a bool function can report and leave in one statement. `file` is the path
// relative to the data folder.
bool bad_data_file(const char* file, const std::string& problem) {
    PyErr_Format(PyExc_ValueError, msg::ext::kBadDataFile, file, problem.c_str());
    return false;
}

// One version and where its table lies. With folder "pc/1.19" the file read is
// "pc/1.19/language.json" under the data folder. Several versions may name the same folder.
struct TableVersion {
    std::string version;
    std::string folder;  // relative to the data folder
};

// The Java edition's versions that have an English table, in the order the package lists
// them, which is the order of their release.
bool table_versions(const std::string& root, std::vector<TableVersion>& out) {
    static constexpr const char* kPaths = "dataPaths.json";
    std::string text;
    if (!read_file(root + kPaths, text)) return false;
    auto parsed = json::parse(text, json::game);
    if (auto* error = std::get_if<ParseError>(&parsed))
        return bad_data_file(kPaths, error->display());
    const std::optional<json::Value> pc = std::get<json::Document>(parsed).root().find("pc");
    // Covers both a missing "pc" and one that is not an object, so the loop below can rely on keys
    // and values alternating.
    if (!pc || !pc->is(json::Kind::object)) return bad_data_file(kPaths, "no \"pc\" object");
    for (auto it = pc->begin(), end = pc->end(); it != end; ++it) {
        // Iterating over the object yields key, value, key, value. Each turn reads the key here,
        // steps once to its value, and the loop's own ++it moves on to the next key; dropping
        // either step would pair a value with the wrong key.
        const json::Value version = *it;
        const json::Value paths = *++it;
        const std::optional<json::Value> language = paths.find("language");
        // A version without a "language" path that is a string is left out, so it can be neither
        // chosen nor counted.
        if (language && language->is(json::Kind::string)) {
            // Both strings are copied because `text` and `parsed` end with this function, while
            // the list outlives it.
            out.push_back({std::string(version.as_string()), std::string(language->as_string())});
        }
    }
    return true;
}

PyObject* from_minecraft_data(std::optional<std::string_view> version) {
    std::string root;
    std::vector<TableVersion> versions;
    if (!data_folder(root) || !table_versions(root, versions)) return nullptr;
    // Must come before back() and front() below, which are undefined on an empty vector.
    if (versions.empty()) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kNoVersions);
        return nullptr;
    }
    // The last in the list counts as the newest and is the choice when no version is given. The
    // pointer stays valid because `versions` is not changed after this.
    const TableVersion* chosen = &versions.back();
    if (version) {
        chosen = nullptr;
        for (const TableVersion& v : versions) {
            // The match is exact, so "1.19" does not find "1.19.2". There is no early exit: if a
            // version were listed twice, the later entry would win.
            if (v.version == *version) chosen = &v;
        }
        if (chosen == nullptr) {
            const Ref asked = Ref::steal(to_py(*version));
            // If converting the name fails, that exception is already set and stands in place of
            // the ValueError.
            if (asked) {
                PyErr_Format(PyExc_ValueError, msg::ext::kUnknownVersion, asked.get(),
                             versions.size(), versions.front().version.c_str(),
                             versions.back().version.c_str());
            }
            return nullptr;
        }
    }
    const std::string file = chosen->folder + "/language.json";
    std::string text;
    if (!read_file(root + file, text)) return nullptr;
    auto result = Language::from_json(text);
    if (auto* error = std::get_if<ParseError>(&result)) {
        // The false it returns is not needed here, since this function signals failure with a null
        // pointer.
        bad_data_file(file.c_str(), error->display());
        return nullptr;
    }
    return wrap<Language>(std::move(std::get<Language>(result)));
}

// CPython keeps pointers to these entries, so the array has static lifetime. The empty last entry
// is the mark at which it stops reading.
PyMethodDef language_methods[] = {
    method_def<kFromJson, from_json>(),
    method_def<kFromMinecraftData, from_minecraft_data>(),
    method_def<kGet, get>(),
    method_def<kKeys, keys>(),
    method_def<kValues, values>(),
    method_def<kItems, items>(),
    {},
};

// ---- readers --------------------------------------------------------------------------------

// Both read a str's text as UTF-8 without the interpreter's conversion (see with_utf8).
PyObject* read_json_of(StrUnits text, const Language* language, KeybindsTable keybinds,
                       MaxCharsArg max_chars) {
    return with_utf8(text, [&](std::string_view utf8) {
        // The text is parsed and its outcome converted for Python inside the callback, while
        // `utf8` is in scope.
        return read_result(read_json(utf8, read_options(language, keybinds, max_chars)));
    });
}

// Reads the str's own code points, as Vorlet.parse does: no UTF-8 copy of the text first.
PyObject* read_legacy_of(StrUnits text, CodeCharArg code_char) {
    // The parameter is `const auto*` so that the same body compiles for each width of code unit
    // the str may be stored in.
    return on_code_points(text, [&](const auto* in) -> PyObject* {
        std::optional<Vorlet> read = read_legacy(in, text.length, code_char.value);
        // An empty optional is the one failure handled here, and it is reported as a surrogate in
        // the text. Malformed codes do not end up here.
        if (!read) {
            text.raise_surrogate_error();
            return nullptr;
        }
        return wrap<Vorlet>(std::move(*read));
    });
}

// Function objects refer to their PyMethodDef for as long as they live, so both definitions are at
// namespace scope rather than local to register_reading.
PyMethodDef read_json_def = method_def<kReadJson, read_json_of>();
PyMethodDef read_legacy_def = method_def<kReadLegacy, read_legacy_of>();

// Registers Language as a collections.abc.Mapping, so isinstance() and typing agree.
bool register_mapping(PyTypeObject* type) {
    // The module behind collections.abc, imported by every interpreter at start-up.
    const Ref abc = Ref::steal(PyImport_ImportModule("_collections_abc"));
    if (!abc) return false;
    const Ref mapping = Ref::steal(PyObject_GetAttrString(abc.get(), "Mapping"));
    if (!mapping) return false;
    // Registering makes Language a virtual subclass only: isinstance() says yes, but none of
    // Mapping's ready-made methods are inherited. Language must therefore supply get, keys, items,
    // `in` and equality itself, as it does here.
    const Ref done = Ref::steal(
        PyObject_CallMethod(mapping.get(), "register", "O", reinterpret_cast<PyObject*>(type)));
    return static_cast<bool>(done);
}

}  // namespace

// Slots that take only the receiver go through special_entry. Those with a further argument are
// given as raw slot functions and reach the table through with_language, so a new slot of that
// kind must do the same.
VORLET_DEFINE_CLASS(Language, {.name = kLanguageClass.name,
                               .constructor = constructor_def<kLanguageNew, new_language>(),
                               .methods = language_methods,
                               .repr = special_entry<language_repr>,
                               .len = special_entry<language_len>,
                               .subscript = language_subscript,
                               .contains = language_contains,
                               .iter = special_entry<language_iter>,
                               .richcompare = language_richcompare})

bool register_reading(PyObject* module) {
    // The type has to exist before it can be registered as a Mapping. The chain stops at the first
    // failure and undoes nothing, so names added before that remain in the module.
    PyTypeObject* type = type_of<Language>();
    return type != nullptr && register_mapping(type) && add_class<Language>(module) &&
           add_function(module, &read_json_def) && add_function(module, &read_legacy_def);
}

}  // namespace vorlet::py
