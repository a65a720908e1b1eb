// Components as modern servers send them: read_nbt, read_snbt, and read_component for
// components already decoded into Python objects.
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "ext/areas.h"
#include "ext/common.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"
#include "scan/java_text.h"
#include "scan/utf8.h"
#include "tree/json.h"
#include "tree/tree.h"

namespace vorlet::py {
namespace {

constexpr Callable kReadNbt =
    function("read_nbt", {"data", keyword("language"), keyword("keybinds"), keyword("max_chars")})
        .documented(
            "Reads one NBT tag as the game sends a component (a type byte and its payload, no\n"
            "root name; big-endian; strings in Java's modified UTF-8), with the reading of\n"
            "read_json. A root with a name, as files and NBT libraries write it, is read too.\n"
            "A number is a flag where one is expected (1b true, 0b false), and a list element\n"
            "{\"\": value} stands for its value. Buffers other than bytes are copied first, so\n"
            "that one written during the call cannot change what was checked. Raises\n"
            "ValueError naming the byte offset of what is wrong (and the likely cause, such as\n"
            "gzip-compressed data), and past `max_chars` characters of text.");
constexpr Callable kReadSnbt =
    function("read_snbt", {"text", keyword("language"), keyword("keybinds"), keyword("max_chars")})
        .documented(
            "Reads a component in SNBT, as commands and data packs write it (the grammar of\n"
            "1.21.5 on: true and false in any case, bool(...), uuid(\"...\"), [I;1b,2s,3]),\n"
            "with the reading of read_nbt. Raises ValueError with the line and column of what\n"
            "is wrong (the column counted in characters, from 1), and past `max_chars`\n"
            "characters of text.");
constexpr Callable kReadComponent =
    function("read_component",
             {"obj", keyword("language"), keyword("keybinds"), keyword("max_chars")})
        .documented(
            "Reads a component already decoded into Python objects (dict, list, str, int,\n"
            "float, bool, None and their subclasses, as json.loads and NBT libraries make them)\n"
            "with the reading of read_nbt: numbers print as Python prints them and are flags\n"
            "where one is expected, a list element {\"\": value} stands for its value, and a\n"
            "lone surrogate in a str reads as U+FFFD. Raises TypeError naming the path\n"
            "(extra[2].color) of a key that is not a str or a value of another type, and\n"
            "ValueError past `max_chars` characters of text.");

PyObject* read_nbt_of(Bytes data, const Language* language, KeybindsTable keybinds,
                      MaxCharsArg max_chars) {
    return read_result(read_nbt(data.data, read_options(language, keybinds, max_chars)));
}

PyObject* read_snbt_of(std::string_view text, const Language* language, KeybindsTable keybinds,
                       MaxCharsArg max_chars) {
    return read_result(read_snbt(text, read_options(language, keybinds, max_chars)));
}

// ---- Python objects -------------------------------------------------------------------------

// A component's objects read into a value tree (tree.h), so that the walk runs without touching
// Python: keys and strings point into str objects that the reader holds, numbers into the str
// of their repr. Numbers and booleans are flags, and every list element {"": value} stands for
// its value (tree::Wrappers::unwrapped).
class ObjectTree {
  public:
    // Reads `root`; false with an exception set.
    bool read(PyObject* root);

    tree::Value root() const { return doc_.root(); }
    // What the walk's repeat budget counts: nodes and text bytes.
    std::size_t input_size() const { return build_.node_count() + text_bytes_; }

  private:
    // A container being read: its node, the object, and how far into it.
    struct Open {
        std::size_t node;
        PyObject* container;  // held by keep_
        Py_ssize_t position = 0;
        PyObject* key = nullptr;  // the member being read, for error paths
        Py_ssize_t index = -1;    // the element being read
        bool repeated;            // reached again through a container read before
    };

    bool value(PyObject* obj);
    bool open(PyObject* container, tree::Kind kind);
    bool step(Open& top);
    // A str as a string node, counted in text_bytes_; false with an exception set.
    bool string(PyObject* str);
    // The UTF-8 of a str, counted in text_bytes_; nullptr with an exception set.
    const char* utf8_of(PyObject* str, std::size_t& size);
    bool number(PyObject* obj, reprfunc repr, bool truthy);
    bool charge();
    std::string path() const;
    void type_error(const char* message, PyObject* obj) const;

    tree::Document doc_;
    tree::Builder build_{doc_, tree::Wrappers::unwrapped, 64};
    std::vector<Ref> keep_;  // every object of the tree but the root, which the caller holds
    std::vector<Open> open_;
    std::unordered_set<PyObject*> seen_;  // containers read so far
    std::size_t text_bytes_ = 0;
    std::size_t unique_ = 0;    // nodes made the first time their container was read
    std::size_t repeated_ = 0;  // nodes made again for containers read before
};

// As deep as the JSON reader allows.
constexpr std::size_t kMaxDepth = json::depth_budget - 1;

std::string ObjectTree::path() const {
    std::string out;
    for (const Open& o : open_) {
        if (o.key != nullptr) {
            Py_ssize_t size = 0;
            const char* key = PyUnicode_AsUTF8AndSize(o.key, &size);
            if (key == nullptr) {
                PyErr_Clear();  // its own error comes later; the path says "?"
                key = "?";
                size = 1;
            }
            if (!out.empty()) out.push_back('.');
            out.append(key, static_cast<std::size_t>(size));
        } else if (o.index >= 0) {
            out.push_back('[');
            out += std::to_string(o.index);
            out.push_back(']');
        }
    }
    return out.empty() ? std::string(msg::ext::kRoot) : out;
}

void ObjectTree::type_error(const char* message, PyObject* obj) const {
    PyErr_Format(PyExc_TypeError, message, path().c_str(), Py_TYPE(obj)->tp_name);
}

bool ObjectTree::charge() {
    std::size_t& count = !open_.empty() && open_.back().repeated ? repeated_ : unique_;
    ++count;
    // Objects held more than once may spell a tree exponentially larger than themselves.
    if (repeated_ > repeat_budget(unique_)) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kObjectsRepeated);
        return false;
    }
    return true;
}

const char* ObjectTree::utf8_of(PyObject* str, std::size_t& size) {
    Py_ssize_t length = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &length);
    size = static_cast<std::size_t>(length);
    text_bytes_ += size;
    return data;
}

// The UTF-8 of a str that holds lone surrogates, as the game shows the Java string: a pair of
// surrogates is its character, and a lone one U+FFFD.
std::string replacing_surrogates(PyObject* str) {
    const int kind = PyUnicode_KIND(str);
    const void* data = PyUnicode_DATA(str);
    const Py_ssize_t n = PyUnicode_GET_LENGTH(str);
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 3);
    for (Py_ssize_t i = 0; i < n; ++i) {
        char32_t c = PyUnicode_READ(kind, data, i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            const char32_t low = PyUnicode_READ(kind, data, i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = utf8::replacement;
        utf8::append(out, c);
    }
    return out;
}

bool ObjectTree::string(PyObject* str) {
    Py_ssize_t length = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(str, &length)) {
        text_bytes_ += static_cast<std::size_t>(length);
        build_.string({data, static_cast<std::size_t>(length)});
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    const std::string text = replacing_surrogates(str);
    text_bytes_ += text.size();
    build_.decoded_string(text);
    return true;
}

// A number's text from its own type's repr, which runs no Python code, even for a subclass.
bool ObjectTree::number(PyObject* obj, reprfunc repr, bool truthy) {
    Ref shown = Ref::steal(repr(obj));
    if (!shown) return false;
    PyObject* str = shown.get();
    keep_.push_back(std::move(shown));
    if (!charge()) return false;
    std::size_t size = 0;
    const char* text = utf8_of(str, size);
    if (text == nullptr) return false;
    build_.number(tree::Tag::end, {text, size}, truthy);
    return true;
}

// Java's (byte) value != 0, as for NBT's integers.
bool int_truthy(PyObject* obj) {
    return (PyLong_AsUnsignedLongLongMask(obj) & 0xFF) != 0;
}

bool ObjectTree::value(PyObject* obj) {
    if (PyUnicode_Check(obj)) return charge() && string(obj);
    if (PyBool_Check(obj)) {
        if (!charge()) return false;
        build_.boolean(obj == Py_True);
        return true;
    }
    if (PyLong_Check(obj)) {
        const bool truthy = int_truthy(obj);
        if (PyErr_Occurred()) return false;
        return number(obj, PyLong_Type.tp_repr, truthy);
    }
    if (PyFloat_Check(obj)) {
        return number(obj, PyFloat_Type.tp_repr,
                      nbt::detail::java_byte_nonzero(PyFloat_AS_DOUBLE(obj)));
    }
    if (obj == Py_None) {
        if (!charge()) return false;
        build_.null();
        return true;
    }
    if (PyDict_Check(obj)) return open(obj, tree::Kind::object);
    if (PyList_Check(obj)) return open(obj, tree::Kind::array);
    type_error(msg::ext::kObjectType, obj);
    return false;
}

bool ObjectTree::open(PyObject* container, tree::Kind kind) {
    if (open_.size() == kMaxDepth) {
        PyErr_Format(PyExc_ValueError, msg::ext::kObjectTooDeep, path().c_str(), kMaxDepth);
        return false;
    }
    if (!charge()) return false;
    const bool repeated =
        !seen_.insert(container).second || (!open_.empty() && open_.back().repeated);
    open_.push_back({build_.open(kind), container, 0, nullptr, -1, repeated});
    return true;
}

// Reads the next child of the innermost open container, or closes it.
bool ObjectTree::step(Open& top) {
    if (PyDict_Check(top.container)) {
        PyObject *key, *member;
        if (!PyDict_Next(top.container, &top.position, &key, &member)) {
            build_.close(top.node);
            open_.pop_back();
            return true;
        }
        // References first: reading may allocate, and a collection may run finalisers.
        keep_.push_back(Ref::borrow(key));
        keep_.push_back(Ref::borrow(member));
        top.key = nullptr;  // an error in the key is the object's
        if (!PyUnicode_Check(key)) {
            type_error(msg::ext::kObjectKey, key);
            return false;
        }
        top.key = key;
        return value(key) && value(member);
    }
    if (top.position >= PyList_GET_SIZE(top.container)) {
        build_.close(top.node);
        open_.pop_back();
        return true;
    }
    PyObject* element = PyList_GET_ITEM(top.container, top.position);
    keep_.push_back(Ref::borrow(element));
    top.index = top.position++;
    return value(element);
}

bool ObjectTree::read(PyObject* root) {
    if (!value(root)) return false;
    while (!open_.empty()) {
        if (!step(open_.back())) return false;
    }
    return true;
}

PyObject* read_component_of(ObjectArg obj, const Language* language, KeybindsTable keybinds,
                            MaxCharsArg max_chars) {
    ObjectTree tree;
    if (!tree.read(obj.obj)) return nullptr;
    return read_result(
        read_tree(tree.root(), read_options(language, keybinds, max_chars), tree.input_size()));
}

PyMethodDef read_nbt_def = method_def<kReadNbt, read_nbt_of>();
PyMethodDef read_snbt_def = method_def<kReadSnbt, read_snbt_of>();
PyMethodDef read_component_def = method_def<kReadComponent, read_component_of>();

}  // namespace

bool register_objects(PyObject* module) {
    return add_function(module, &read_nbt_def) && add_function(module, &read_snbt_def) &&
           add_function(module, &read_component_def);
}

}  // namespace vorlet::py
