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
#include "tree/json.h"

namespace vorlet::py {
namespace {

constexpr Callable kReadNbt =
    function("read_nbt", {"data", keyword("language"), keyword("keybinds")})
        .documented(
            "Reads one network NBT tag as the game sends a component (a type byte and its\n"
            "payload, no root name; big-endian; strings in Java's modified UTF-8), with the\n"
            "reading of read_json. A number is a flag where one is expected (1b true, 0b\n"
            "false), and a list element {\"\": value} stands for its value. The bytes are read\n"
            "in place. Raises ValueError naming the byte offset of what is wrong.");
constexpr Callable kReadSnbt =
    function("read_snbt", {"text", keyword("language"), keyword("keybinds")})
        .documented(
            "Reads a component in SNBT, as commands and data packs write it, with the reading of\n"
            "read_nbt. Raises ValueError with the line and column of what is wrong.");
constexpr Callable kReadComponent =
    function("read_component", {"obj", keyword("language"), keyword("keybinds")})
        .documented(
            "Reads a component already decoded into Python objects (dict, list, str, int,\n"
            "float, bool, None and their subclasses, as json.loads and NBT libraries make them)\n"
            "with the reading of read_nbt: numbers print as Python prints them and are flags\n"
            "where one is expected, and a list element {\"\": value} stands for its value. Raises\n"
            "TypeError naming the path (extra[2].color) of a key that is not a str or a value of\n"
            "another type.");

PyObject* read_nbt_of(Bytes data, const Language* language, KeybindsTable keybinds) {
    return read_result(read_nbt(data.data, read_options(language, keybinds)));
}

PyObject* read_snbt_of(std::string_view text, const Language* language, KeybindsTable keybinds) {
    return read_result(read_snbt(text, read_options(language, keybinds)));
}

// ---- Python objects -------------------------------------------------------------------------

// A component's objects copied into a flat pre-order node list, so that the walk runs without
// touching Python: keys and strings point into str objects that the tree holds, numbers into
// the str of their repr. Containers end at the index after their last descendant; an object's
// children are its keys and values, interleaved.
class ObjectTree {
  public:
    struct Node {
        const char* text = nullptr;
        std::size_t size = 0;  // text bytes, or the end of a container
        ValueKind kind = ValueKind::null;
        bool truthy = false;
    };

    // Reads `root`; false with an exception set.
    bool read(PyObject* root);

    const Node& node(std::size_t i) const { return nodes_[i]; }
    std::size_t next(std::size_t i) const {
        const Node& n = nodes_[i];
        return n.kind == ValueKind::array || n.kind == ValueKind::object ? n.size : i + 1;
    }
    // What the walk's repeat budget counts: nodes and text bytes.
    std::size_t input_size() const { return nodes_.size() + text_bytes_; }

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
    bool open(PyObject* container, ValueKind kind);
    bool step(Open& top);
    bool text(PyObject* str, ValueKind kind, bool truthy);
    bool number(PyObject* obj, reprfunc repr, bool truthy);
    bool charge();
    std::string path() const;
    void type_error(const char* message, PyObject* obj) const;

    std::vector<Node> nodes_;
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

bool ObjectTree::text(PyObject* str, ValueKind kind, bool truthy) {
    if (!charge()) return false;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (data == nullptr) return false;
    text_bytes_ += static_cast<std::size_t>(size);
    nodes_.push_back({data, static_cast<std::size_t>(size), kind, truthy});
    return true;
}

// A number's text from its own type's repr, which runs no Python code, even for a subclass.
bool ObjectTree::number(PyObject* obj, reprfunc repr, bool truthy) {
    Ref shown = Ref::steal(repr(obj));
    if (!shown) return false;
    PyObject* str = shown.get();
    keep_.push_back(std::move(shown));
    return text(str, ValueKind::number, truthy);
}

// Java's (byte) value != 0, as for NBT's integers.
bool int_truthy(PyObject* obj) {
    return (PyLong_AsUnsignedLongLongMask(obj) & 0xFF) != 0;
}

bool ObjectTree::value(PyObject* obj) {
    if (PyUnicode_Check(obj)) return text(obj, ValueKind::string, false);
    if (PyBool_Check(obj)) {
        const bool on = obj == Py_True;
        if (!charge()) return false;
        nodes_.push_back({on ? "true" : "false", on ? 4u : 5u, ValueKind::boolean, on});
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
        nodes_.push_back({});
        return true;
    }
    if (PyDict_Check(obj)) return open(obj, ValueKind::object);
    if (PyList_Check(obj)) return open(obj, ValueKind::array);
    type_error(msg::ext::kObjectType, obj);
    return false;
}

bool ObjectTree::open(PyObject* container, ValueKind kind) {
    if (open_.size() == kMaxDepth) {
        PyErr_Format(PyExc_ValueError, msg::ext::kObjectTooDeep, path().c_str(), kMaxDepth);
        return false;
    }
    if (!charge()) return false;
    const bool repeated =
        !seen_.insert(container).second || (!open_.empty() && open_.back().repeated);
    nodes_.push_back({nullptr, 0, kind, false});
    open_.push_back({nodes_.size() - 1, container, 0, nullptr, -1, repeated});
    return true;
}

// Reads the next child of the innermost open container, or closes it.
bool ObjectTree::step(Open& top) {
    Node& node = nodes_[top.node];
    if (PyDict_Check(top.container)) {
        PyObject *key, *member;
        if (!PyDict_Next(top.container, &top.position, &key, &member)) {
            node.size = nodes_.size();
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
        return text(key, ValueKind::string, false) && value(member);
    }
    if (top.position >= PyList_GET_SIZE(top.container)) {
        node.size = nodes_.size();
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

// A node of an ObjectTree for the walk.
class ObjectNode {
  public:
    ObjectNode(const ObjectTree* tree, std::size_t index) : tree_(tree), index_(index) {}

    ValueKind kind() const { return node().kind; }
    std::string_view text() const {
        const ObjectTree::Node& n = node();
        return is_container() || n.text == nullptr ? std::string_view()
                                                   : std::string_view(n.text, n.size);
    }
    std::optional<bool> flag() const {
        const ValueKind k = kind();
        if (k == ValueKind::boolean || k == ValueKind::number) return node().truthy;
        return std::nullopt;
    }
    std::optional<ObjectNode> find(std::string_view key) const {
        std::optional<ObjectNode> found;
        for_each_member([&](std::string_view k, const ObjectNode& v) {
            if (k == key) found = v;
        });
        return found;
    }
    template <class F>
    void for_each_member(F&& f) const {
        if (kind() != ValueKind::object) return;
        for (std::size_t i = index_ + 1, end = node().size; i < end;) {
            const ObjectNode key(tree_, i);
            const ObjectNode value(tree_, i + 1);
            f(key.text(), value);
            i = tree_->next(i + 1);
        }
    }

    // An object whose one member has the key "" stands for that member's value: how NBT
    // libraries decode the elements of the game's lists of mixed types.
    ObjectNode unwrap() const {
        const ObjectTree::Node& n = node();
        if (n.kind != ValueKind::object || n.size <= index_ + 2) return *this;
        const ObjectNode key(tree_, index_ + 1);
        if (key.node().size != 0 || tree_->next(index_ + 2) != n.size) return *this;
        return {tree_, index_ + 2};
    }

    // Over the elements of a list, each unwrapped.
    class iterator {
      public:
        iterator(const ObjectTree* tree, std::size_t index) : tree_(tree), index_(index) {}
        ObjectNode operator*() const { return ObjectNode(tree_, index_).unwrap(); }
        iterator& operator++() {
            index_ = tree_->next(index_);
            return *this;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        const ObjectTree* tree_;
        std::size_t index_;
    };
    iterator begin() const { return {tree_, kind() == ValueKind::array ? index_ + 1 : index_}; }
    iterator end() const { return {tree_, kind() == ValueKind::array ? node().size : index_}; }

  private:
    const ObjectTree::Node& node() const { return tree_->node(index_); }
    bool is_container() const {
        const ValueKind k = kind();
        return k == ValueKind::array || k == ValueKind::object;
    }

    const ObjectTree* tree_;
    std::size_t index_;
};

static_assert(ComponentValue<ObjectNode> && vorlet::detail::HasMemberIteration<ObjectNode>);

PyObject* read_component_of(ObjectArg obj, const Language* language, KeybindsTable keybinds) {
    ObjectTree tree;
    if (!tree.read(obj.obj)) return nullptr;
    return read_result(
        read_tree(ObjectNode(&tree, 0), read_options(language, keybinds), tree.input_size()));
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
