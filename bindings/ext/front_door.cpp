// The front door: read(), which hands what it is given to the reader for its kind, and
// read_status(), which reads a server list ping response. Both pass values on to the readers
// registered before them, so that they read exactly as those do, errors included.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ext/areas.h"
#include "ext/common.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"
#include "frame/str_text.h"
#include "tree/json.h"

namespace vorlet::py {
namespace {

constexpr Callable kRead =
    function("read", {"value", keyword("language"), keyword("keybinds")})
        .documented(
            "Reads chat text of any kind into a vorlet.Vorlet with the reader for it, errors\n"
            "included: a str as read_json reads it when it parses (as read_json parses) as one\n"
            "JSON object, array or string, else as read_legacy reads it (with '\u00a7'), so\n"
            "'hello', '123' and '[Server] hi' are legacy text; bytes, bytearray and memoryview\n"
            "as read_nbt; dict, list, int, float, bool and None as read_component. `language`\n"
            "and `keybinds` go to the reader; legacy text has no use for them.");
constexpr Callable kReadStatus =
    function("read_status", {"response", keyword("language"), keyword("keybinds")})
        .documented(
            "Reads a server list ping response, a dict or its JSON text, into a Status: the\n"
            "description as read_component reads it (as read_json for JSON text), with\n"
            "`language` and `keybinds`; the players' counts and the names of their sample, and\n"
            "the version's name, as legacy text; the favicon as it is. A member that is absent or\n"
            "null is none (the description is empty, players, version and favicon are None);\n"
            "other members are not read. Raises ValueError naming a member of the wrong kind.");

// ---- language= and keybinds=, kept as passed --------------------------------------------------

// The readers' options, checked as they check them, and the objects themselves for passing on.
struct PassedOptions {
    PyObject* language = Py_None;  // borrowed: the call holds its arguments
    PyObject* keybinds = Py_None;
    ReadOptions options;
};

class LanguageArg;
struct PassedLanguage {
    using Storage = LanguageArg;
    PyObject* obj;
    const Language* language;
};
class LanguageArg {
  public:
    static constexpr const char* default_text = "None";
    bool take(PyObject* obj) {
        obj_ = obj;
        return held_.take(obj);
    }
    operator PassedLanguage() const { return {obj_, held_.get()}; }

  private:
    MaybeHeld<const Language> held_;
    PyObject* obj_ = Py_None;
};
bool convert(PyObject* obj, LanguageArg& out) {
    return out.take(obj);
}

class PassedKeybindsArg;
struct PassedKeybinds {
    using Storage = PassedKeybindsArg;
    PyObject* obj;
    KeybindsTable table;
};
class PassedKeybindsArg {
  public:
    static constexpr const char* default_text = "None";
    bool take(PyObject* obj) {
        obj_ = obj;
        return convert(obj, table_);
    }
    operator PassedKeybinds() const { return {obj_, table_}; }

  private:
    KeybindsArg table_;
    PyObject* obj_ = Py_None;
};
bool convert(PyObject* obj, PassedKeybindsArg& out) {
    return out.take(obj);
}

PassedOptions passed(PassedLanguage language, PassedKeybinds keybinds) {
    return {language.obj, keybinds.obj, read_options(language.language, keybinds.table)};
}

// ---- the readers read() passes values on to ---------------------------------------------------

// The module's own functions, taken when the front door is registered (after them), so that a
// replaced module attribute changes nothing here.
struct Readers {
    PyObject* read_json = nullptr;
    PyObject* read_legacy = nullptr;
    PyObject* read_nbt = nullptr;
    PyObject* read_component = nullptr;
};
Readers readers;

// The names of the keywords passed on, made once.
PyObject* option_names() {
    static PyObject* names = Py_BuildValue("(ss)", "language", "keybinds");
    return names;
}

PyObject* call_reader(PyObject* reader, PyObject* value) {
    return PyObject_Vectorcall(reader, &value, 1, nullptr);
}

// Without options the reader takes the value alone, which its binder matches fastest.
PyObject* call_reader(PyObject* reader, PyObject* value, const PassedOptions& o) {
    if (o.language == Py_None && o.keybinds == Py_None) return call_reader(reader, value);
    PyObject* args[] = {value, o.language, o.keybinds};
    return PyObject_Vectorcall(reader, args, 1, option_names());
}

// ---- read -------------------------------------------------------------------------------------

bool is_json_space(Py_UCS4 c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a str may be one JSON object, array or string: its first character past JSON's white
// space opens one. Only those go to the JSON parser; everything else is legacy text at once.
bool opens_json_text(const StrUnits& text) {
    for (std::size_t i = 0; i < text.length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(text.kind, text.data, i);
        if (!is_json_space(c)) return c == '{' || c == '[' || c == '"';
    }
    return false;
}

// JSON as read_json reads it, from one parse that also decides; legacy text when it does not
// parse.
PyObject* read_str(PyObject* str, const PassedOptions& o) {
    StrUnits text;
    if (!convert(str, text)) return nullptr;
    if (!opens_json_text(text)) return call_reader(readers.read_legacy, str);
    bool parsed = false;
    PyObject* result = with_utf8(text, [&](std::string_view utf8) -> PyObject* {
        auto document = json::parse(utf8);
        if (std::holds_alternative<ParseError>(document)) return nullptr;
        parsed = true;
        return read_result(
            read_tree(std::get<json::Document>(document).root(), o.options, utf8.size()));
    });
    if (parsed || PyErr_Occurred()) return result;
    return call_reader(readers.read_legacy, str);
}

bool is_nbt_bytes(PyObject* v) {
    return PyBytes_Check(v) || PyByteArray_Check(v) || PyMemoryView_Check(v);
}

bool is_decoded_component(PyObject* v) {
    return PyDict_Check(v) || PyList_Check(v) || PyLong_Check(v) || PyFloat_Check(v) ||
           v == Py_None;
}

PyObject* read_any(ObjectArg value, PassedLanguage language, PassedKeybinds keybinds) {
    const PassedOptions o = passed(language, keybinds);
    PyObject* v = value.obj;
    if (PyUnicode_Check(v)) return read_str(v, o);
    if (is_nbt_bytes(v)) return call_reader(readers.read_nbt, v, o);
    if (is_decoded_component(v)) return call_reader(readers.read_component, v, o);
    PyErr_Format(PyExc_TypeError, msg::ext::kReadType, v);
    return nullptr;
}

// ---- the status types -------------------------------------------------------------------------

PyStructSequence_Field players_fields[] = {
    {"online", "how many players are online (an int)"},
    {"max", "how many players the server takes (an int)"},
    {"sample", "the names of the players the server shows, read as legacy text"},
    {},
};
PyStructSequence_Desc players_desc = {
    "vorlet_ext.Players",
    "The players of a server list ping response, as read_status reads them.",
    players_fields,
    3,
};

PyStructSequence_Field status_fields[] = {
    {"description", "the description (message of the day), a vorlet.Vorlet"},
    {"players", "the players (Players), or None when the response has none"},
    {"version", "the version's name read as legacy text, or None when the response has none"},
    {"favicon", "the favicon as the response has it (a data: URL), or None"},
    {},
};
PyStructSequence_Desc status_desc = {
    "vorlet_ext.Status",
    "A server list ping response as read_status reads it.",
    status_fields,
    4,
};

PyTypeObject* players_type = nullptr;
PyTypeObject* status_type = nullptr;

// A new struct sequence of `type` holding `items` (none empty), which it takes over; null with an
// error set.
template <std::size_t N>
PyObject* struct_of(PyTypeObject* type, Ref (&items)[N]) {
    Ref out = Ref::steal(PyStructSequence_New(type));
    if (!out) return nullptr;
    for (std::size_t i = 0; i < N; ++i) {
        PyStructSequence_SetItem(out.get(), static_cast<Py_ssize_t>(i), items[i].release());
    }
    return out.release();
}

// ---- read_status: the two sources -------------------------------------------------------------

// What a member should be. Each source names kinds in its own terms (JSON's, or Python's).
enum class Want { object, array, string, integer };

// A member's place in the response, for messages: "players.sample[2].name".
std::string member_path(const std::string& parent, std::string_view key) {
    return parent.empty() ? std::string(key) : parent + '.' + std::string(key);
}

std::string element_path(const std::string& parent, std::size_t index) {
    return parent + '[' + std::to_string(index) + ']';
}

// The response as JSON text, read into a tree: the description is read as read_json reads it.
class TreeResponse {
  public:
    using Node = tree::Value;

    TreeResponse(const ReadOptions& options, std::size_t input_size)
        : options_(options), input_size_(input_size) {}

    // The member into `out`, if present and not null; never fails.
    bool member(Node object, const char* key, std::optional<Node>& out) {
        out = object.find(key);
        if (out && out->is(tree::Kind::null)) out.reset();
        return true;
    }

    static bool is(Node v, Want want) {
        switch (want) {
            case Want::object:
                return v.is(tree::Kind::object);
            case Want::array:
                return v.is(tree::Kind::array);
            case Want::string:
                return v.is(tree::Kind::string);
            default:
                return v.is(tree::Kind::number) && is_integer(v.as_string());
        }
    }

    static const char* name(Want want) {
        static constexpr const char* names[] = {"an object", "an array", "a string", "an integer"};
        return names[static_cast<int>(want)];
    }

    static std::string describe(Node v) {
        switch (v.kind()) {
            case tree::Kind::null:
                return "null";
            case tree::Kind::boolean:
            case tree::Kind::number:
                return std::string(v.text());
            case tree::Kind::string:
                return "a string";
            case tree::Kind::array:
                return "an array";
            default:
                return "an object";
        }
    }

    template <class F>
    bool each_element(Node array, F&& f) {
        std::size_t i = 0;
        for (const Node element : array) {
            if (!f(i++, element)) return false;
        }
        return true;
    }

    PyObject* component(Node v) { return read_result(read_tree(v, options_, input_size_)); }
    static PyObject* legacy(Node v) {
        return wrap<Vorlet>(read_legacy(v.as_string(), CodeChar::section));
    }
    static PyObject* string(Node v) { return to_py(v.as_string()); }
    static PyObject* integer(Node v) {
        const std::string digits(v.as_string());
        return PyLong_FromString(digits.c_str(), nullptr, 10);
    }

  private:
    // JSON's integers: an optional minus and digits, no fraction or exponent.
    static bool is_integer(std::string_view literal) {
        if (!literal.empty() && literal[0] == '-') literal.remove_prefix(1);
        if (literal.empty()) return false;
        for (const char c : literal) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    }

    const ReadOptions& options_;
    std::size_t input_size_;
};

// The response as decoded objects (what json.loads makes): the description is read as
// read_component reads it. Only the objects' types are looked at, and each object looked at is
// held, since a dict lookup may compare keys with Python code of their own.
class ObjectResponse {
  public:
    using Node = PyObject*;

    explicit ObjectResponse(const PassedOptions& options) : options_(options) {}

    // The member into `out`, if present and not None; false with an error set when a key
    // compared with it raises.
    bool member(Node object, const char* key, std::optional<Node>& out) {
        out.reset();
        PyObject* v = nullptr;
        if (PyDict_GetItemStringRef(object, key, &v) < 0) return false;
        if (v == nullptr) return true;
        keep_.push_back(Ref::steal(v));
        if (v != Py_None) out = v;
        return true;
    }

    static bool is(Node v, Want want) {
        switch (want) {
            case Want::object:
                return PyDict_Check(v);
            case Want::array:
                return PyList_Check(v);
            case Want::string:
                return PyUnicode_Check(v);
            default:
                return PyLong_Check(v) && !PyBool_Check(v);
        }
    }

    static const char* name(Want want) {
        static constexpr const char* names[] = {"a dict", "a list", "a str", "an int"};
        return names[static_cast<int>(want)];
    }

    static std::string describe(Node v) {
        if (v == Py_None) return "None";
        if (PyBool_Check(v)) return v == Py_True ? "True" : "False";
        if (PyLong_Check(v) || PyFloat_Check(v)) {
            // The repr of int or float itself, whatever a subclass says.
            const reprfunc repr = PyLong_Check(v) ? PyLong_Type.tp_repr : PyFloat_Type.tp_repr;
            const Ref shown = Ref::steal(repr(v));
            const char* text = shown ? PyUnicode_AsUTF8(shown.get()) : nullptr;
            if (text != nullptr) return text;
            PyErr_Clear();  // too many digits to show
        }
        if (PyDict_Check(v)) return "a dict";
        if (PyList_Check(v)) return "a list";
        if (PyUnicode_Check(v)) return "a str";
        const Ref type = Ref::steal(PyType_GetFullyQualifiedName(Py_TYPE(v)));
        const char* name = type ? PyUnicode_AsUTF8(type.get()) : nullptr;
        if (name == nullptr) {
            PyErr_Clear();
            name = "?";
        }
        return std::string("a value of type '") + name + "'";
    }

    template <class F>
    bool each_element(Node list, F&& f) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
            PyObject* element = PyList_GET_ITEM(list, i);
            keep_.push_back(Ref::borrow(element));
            if (!f(static_cast<std::size_t>(i), element)) return false;
        }
        return true;
    }

    PyObject* component(Node v) { return call_reader(readers.read_component, v, options_); }
    static PyObject* legacy(Node v) {
        StrUnits text;
        if (!convert(v, text)) return nullptr;
        return on_code_points(text, [&](const auto* in) -> PyObject* {
            std::optional<Vorlet> read = read_legacy(in, text.length, CodeChar::section);
            if (!read) {
                text.raise_surrogate_error();
                return nullptr;
            }
            return wrap<Vorlet>(std::move(*read));
        });
    }
    // A str and an exact int, made by their own types' code whatever a subclass says.
    static PyObject* string(Node v) { return PyUnicode_FromObject(v); }
    static PyObject* integer(Node v) { return PyLong_Type.tp_as_number->nb_int(v); }

  private:
    const PassedOptions& options_;
    std::vector<Ref> keep_;
};

// ---- read_status: one reading of either source ------------------------------------------------

template <class Response>
class StatusReader {
  public:
    using Node = typename Response::Node;

    explicit StatusReader(Response& r) : r_(r) {}

    PyObject* read(Node root) {
        if (!expect(root, "", Want::object)) return nullptr;
        Ref items[4];
        if (!description(root, items[0]) || !players(root, items[1]) || !version(root, items[2]) ||
            !favicon(root, items[3])) {
            return nullptr;
        }
        return struct_of(status_type, items);
    }

  private:
    bool expect(Node v, const std::string& path, Want want) {
        if (r_.is(v, want)) return true;
        const std::string where = path.empty() ? std::string(msg::ext::kStatusRoot) : path;
        PyErr_Format(PyExc_ValueError, msg::ext::kStatusMember, where.c_str(), r_.name(want),
                     r_.describe(v).c_str());
        return false;
    }

    // The member `key` of `object` (at `path`) into `out`, which stays empty when the member is
    // absent or null; false with an error set when it is of another kind.
    bool find(Node object, const std::string& path, const char* key, Want want,
              std::optional<Node>& out) {
        return r_.member(object, key, out) && (!out || expect(*out, member_path(path, key), want));
    }
    bool require(Node object, const std::string& path, const char* key, Want want,
                 std::optional<Node>& out) {
        if (!find(object, path, key, want, out)) return false;
        if (out) return true;
        PyErr_Format(PyExc_ValueError, msg::ext::kStatusMissing, path.c_str(), key);
        return false;
    }

    static bool made(Ref& out, PyObject* value) {
        out = Ref::steal(value);
        return static_cast<bool>(out);
    }

    bool description(Node root, Ref& out) {
        std::optional<Node> v;
        return r_.member(root, "description", v) &&
               made(out, v ? r_.component(*v) : wrap<Vorlet>(Vorlet()));
    }

    bool players(Node root, Ref& out) {
        std::optional<Node> p, online, max;
        if (!find(root, "", "players", Want::object, p)) return false;
        if (!p) return made(out, Py_NewRef(Py_None));
        const std::string path = "players";
        Ref items[3];
        return require(*p, path, "online", Want::integer, online) &&
               require(*p, path, "max", Want::integer, max) &&
               made(items[0], r_.integer(*online)) && made(items[1], r_.integer(*max)) &&
               sample(*p, path, items[2]) && made(out, struct_of(players_type, items));
    }

    // The sample's names as a tuple, empty when there is no sample.
    bool sample(Node players, const std::string& players_path, Ref& out) {
        std::optional<Node> list;
        if (!find(players, players_path, "sample", Want::array, list)) return false;
        Ref names = Ref::steal(PyList_New(0));
        if (!names) return false;
        const std::string path = member_path(players_path, "sample");
        const bool read = !list || r_.each_element(*list, [&](std::size_t i, Node player) {
            const std::string at = element_path(path, i);
            std::optional<Node> name;
            if (!expect(player, at, Want::object) ||
                !require(player, at, "name", Want::string, name))
                return false;
            const Ref shown = Ref::steal(r_.legacy(*name));
            return shown && PyList_Append(names.get(), shown.get()) == 0;
        });
        return read && made(out, PyList_AsTuple(names.get()));
    }

    bool version(Node root, Ref& out) {
        std::optional<Node> v, name;
        if (!find(root, "", "version", Want::object, v)) return false;
        if (!v) return made(out, Py_NewRef(Py_None));
        return require(*v, "version", "name", Want::string, name) && made(out, r_.legacy(*name));
    }

    bool favicon(Node root, Ref& out) {
        std::optional<Node> v;
        if (!find(root, "", "favicon", Want::string, v)) return false;
        return made(out, v ? r_.string(*v) : Py_NewRef(Py_None));
    }

    Response& r_;
};

PyObject* read_status_text(PyObject* str, const PassedOptions& o) {
    StrUnits text;
    if (!convert(str, text)) return nullptr;
    bool parsed = false;
    PyObject* result = with_utf8(text, [&](std::string_view utf8) -> PyObject* {
        auto document = json::parse(utf8);
        if (std::holds_alternative<ParseError>(document)) return nullptr;
        parsed = true;
        TreeResponse response(o.options, utf8.size());
        return StatusReader<TreeResponse>(response).read(std::get<json::Document>(document).root());
    });
    if (parsed || PyErr_Occurred()) return result;
    // Not JSON: read_json raises its error for it, placed as read_json places errors.
    const Ref read = Ref::steal(call_reader(readers.read_json, str));
    if (read) raise_internal_error("read_json read what read_status could not parse");
    return nullptr;
}

PyObject* read_status(ObjectArg response, PassedLanguage language, PassedKeybinds keybinds) {
    const PassedOptions o = passed(language, keybinds);
    PyObject* r = response.obj;
    if (PyUnicode_Check(r)) return read_status_text(r, o);
    if (PyDict_Check(r)) {
        ObjectResponse objects(o);
        return StatusReader<ObjectResponse>(objects).read(r);
    }
    PyErr_Format(PyExc_TypeError, msg::ext::kStatusType, r);
    return nullptr;
}

PyMethodDef read_def = method_def<kRead, read_any>();
PyMethodDef read_status_def = method_def<kReadStatus, read_status>();

}  // namespace

bool register_front_door(PyObject* module) {
    readers = {PyObject_GetAttrString(module, "read_json"),
               PyObject_GetAttrString(module, "read_legacy"),
               PyObject_GetAttrString(module, "read_nbt"),
               PyObject_GetAttrString(module, "read_component")};
    if (!readers.read_json || !readers.read_legacy || !readers.read_nbt ||
        !readers.read_component || option_names() == nullptr) {
        return false;
    }
    players_type = PyStructSequence_NewType(&players_desc);
    status_type = PyStructSequence_NewType(&status_desc);
    return players_type != nullptr && status_type != nullptr && add_function(module, &read_def) &&
           add_function(module, &read_status_def) &&
           add_to_module(module, "Status", Ref::borrow(reinterpret_cast<PyObject*>(status_type))) &&
           add_to_module(module, "Players", Ref::borrow(reinterpret_cast<PyObject*>(players_type)));
}

}  // namespace vorlet::py
