// vorlet_ext.Component, ClickEvent and HoverEvent: the component tree as immutable Python
// values, with their constructors, attributes, edits and value semantics, and the conversions
// of kept data between the core's Data and plain Python objects.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "component/component.h"
#include "component/edit.h"
#include "component/replace_text.h"
#include "component/state.h"
#include "ext/areas.h"
#include "ext/common.h"
#include "ext/component_shared.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"

namespace vorlet::py {

namespace cm = vorlet::component;
using cm::Ptr;
using ClickPtr = std::shared_ptr<const cm::ClickEvent>;
using HoverPtr = std::shared_ptr<const cm::HoverEvent>;

// Both are declared here because take_value, is_a and wrap use them long before their definitions
// at the end, and an explicit specialisation has to be declared before the first use that would
// instantiate it.
template <>
PyTypeObject* type_of<ClickPtr>();
template <>
PyTypeObject* type_of<HoverPtr>();

namespace {

// The frame's conversions beside the ones below, which would hide them.
using py::convert;

// These names serve the callables below, the class specs at the end and the reprs of the events.
constexpr Owner kComponentClass{"Component"};
constexpr Owner kClickClass{"ClickEvent"};
constexpr Owner kHoverClass{"HoverEvent"};

// ---- values of the module -------------------------------------------------------------------

// One of the module's immutable values copied out of its object: a shared reference, which
// nothing can change, so no hold is needed.
template <class T>
bool take_value(PyObject* obj, T& out) {
    // The type is made on first use. A null means that this failed, and callers treat it as an
    // exception already set.
    PyTypeObject* type = type_of<T>();
    if (type == nullptr) return false;
    // The test is for the exact type, not a subclass, so instance_of below is applied to an object
    // with the layout it expects.
    if (Py_TYPE(obj) != type) {
        raise_cannot_convert(obj, class_name(type));
        return false;
    }
    Instance<T>* inst = instance_of<T>(obj);
    // An object can exist without its value, and made tells whether the value may be read.
    if (!inst->made) {
        raise_not_initialised(type);
        return false;
    }
    out = inst->value;
    return true;
}

// Looks at the type alone; whether the object was initialised is left to take_value. A false can
// also mean that the type could not be made and an exception is pending, which is why callers look
// at PyErr_Occurred before they raise a TypeError of their own.
template <class T>
bool is_a(PyObject* obj) {
    PyTypeObject* type = type_of<T>();
    return type != nullptr && Py_TYPE(obj) == type;
}

// The common end of the constructors and edits: a finished node becomes a Python object, and the
// other outcome becomes a ValueError that names the depth limit.
PyObject* built_result(cm::Built built) {
    if (Ptr* node = std::get_if<Ptr>(&built)) return wrap_component(std::move(*node));
    PyErr_Format(PyExc_ValueError, msg::ext::kTooDeep, cm::max_depth);
    return nullptr;
}

PyObject* none() {
    return Py_NewRef(Py_None);
}

PyObject* str_or_none(const std::optional<std::string>& s) {
    return s ? to_py(*s) : none();
}

// A null pointer stands for an absent component, such as a separator that was not given.
PyObject* component_or_none(const Ptr& node) {
    return node ? wrap_component(node) : none();
}

const char* type_name(PyObject* obj) {
    return Py_TYPE(obj)->tp_name;
}

// bool is a subclass of int in Python; without the second test True would pass as the number 1.
bool is_int(PyObject* obj) {
    return PyLong_Check(obj) && !PyBool_Check(obj);
}

// An int of Java's 32 bits, or ValueError.
bool int32_of(PyObject* obj, std::int32_t& out) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    // -1 is also a valid result, so it means failure only together with a pending exception.
    if (v == -1 && PyErr_Occurred()) return false;
    // An int beyond long long sets overflow without an exception, so it is tested beside the
    // range. 2147483647 passes, 2147483648 gives ValueError, and so does 10**30.
    if (overflow != 0 || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        PyErr_Format(PyExc_ValueError, msg::ext::kIntRange, obj);
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

std::string text_of(std::string_view s) {
    return std::string(s);
}

// ---- kept data ------------------------------------------------------------------------------

bool is_integer_literal(std::string_view s) {
    // One leading minus is dropped and at least one digit must remain: "12" and "-12" pass, while
    // "", "-", "1.0" and "1e3" do not.
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Plain Python objects as Data: ints and floats as JSON numbers (their repr as the literal),
// lists and tuples as lists, dicts as compounds. Objects reached more than once are charged as
// the readers charge them, so that shared lists cannot spell data exponentially larger than
// what was passed.
class DataBuilder {
  public:
    // The outermost value starts at depth 0 and counts as not repeated. The counters and seen_ run
    // on through all nested values, so a builder serves one conversion.
    bool build(PyObject* obj, cm::Data& out) { return value(obj, out, 0, false); }

  private:
    // Counts one value, then compares the repeated ones with what the unique ones allow. With x =
    // [1, 2] and the input [x, x], the outer list, x, 1, 2 and the second mention of x make
    // unique_ 5, and the contents of that second x make repeated_ 2.
    bool charge(bool repeated) {
        ++(repeated ? repeated_ : unique_);
        if (repeated_ > repeat_budget(unique_)) {
            PyErr_SetString(PyExc_ValueError, msg::ext::kDataRepeated);
            return false;
        }
        return true;
    }

    // Takes the repr function of the base type, so a subclass with its own __repr__ cannot put
    // other text into the literal. The view points into shown, which therefore has to live until
    // number_value has run.
    bool number(PyObject* obj, reprfunc repr, double value, cm::Data& out) {
        const Ref shown = Ref::steal(repr(obj));
        std::string_view literal;
        if (!shown || !convert(shown.get(), literal)) return false;
        out = cm::Data::number_value(literal, value);
        return true;
    }

    bool value(PyObject* obj, cm::Data& out, std::size_t depth, bool repeated) {
        // Charged before anything else, so scalars count too and an input that is over budget
        // stops early.
        if (!charge(repeated)) return false;
        if (obj == Py_None) {
            out = cm::Data::null_value();
            return true;
        }
        // Must come before the int branch, since PyLong_Check also accepts True and False.
        if (PyBool_Check(obj)) {
            out = cm::Data::boolean_value(obj == Py_True);
            return true;
        }
        if (PyLong_Check(obj)) {
            double v = PyLong_AsDouble(obj);
            // An int too large for a double raises OverflowError, and that one error is recovered
            // from; others go to the caller.
            if (v == -1.0 && PyErr_Occurred()) {
                if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
                PyErr_Clear();  // the literal keeps it exactly
                const Ref zero = Ref::steal(PyLong_FromLong(0));
                const int negative = zero ? PyObject_RichCompareBool(obj, zero.get(), Py_LT) : -1;
                if (negative < 0) return false;
                // The double becomes an infinity of the right sign while the digits stay in the
                // literal. For 10**400 the real value is HUGE_VAL, but data_to_python reads the
                // integer text and so does not use it.
                v = negative ? -HUGE_VAL : HUGE_VAL;
            }
            return number(obj, PyLong_Type.tp_repr, v, out);
        }
        if (PyFloat_Check(obj)) {
            const double v = PyFloat_AS_DOUBLE(obj);
            // JSON has no literal for NaN or the infinities, so they cannot be kept as numbers.
            if (!std::isfinite(v)) {
                PyErr_Format(PyExc_ValueError, msg::ext::kDataNotFinite, obj);
                return false;
            }
            return number(obj, PyFloat_Type.tp_repr, v, out);
        }
        if (PyUnicode_Check(obj)) {
            std::string_view s;
            if (!convert(obj, s)) return false;
            out = cm::Data::string_value(s);
            return true;
        }
        // Dict subclasses are accepted, and so are list and tuple subclasses; other containers,
        // such as sets, end in the TypeError.
        const bool is_dict = PyDict_Check(obj);
        if (!is_dict && !PyList_Check(obj) && !PyTuple_Check(obj)) {
            PyErr_Format(PyExc_TypeError, msg::ext::kDataType, type_name(obj));
            return false;
        }
        // The outermost container has depth 0, so containers may nest max_data_depth levels, and a
        // scalar may still sit inside the innermost. This test also ends the descent into a list
        // that contains itself.
        if (depth == cm::max_data_depth) {
            PyErr_Format(PyExc_ValueError, msg::ext::kDataTooDeep, cm::max_data_depth);
            return false;
        }
        // A container met before marks its contents as repeated, and so does a parent that is
        // itself repeated. The mark is passed down and not undone for anything below it.
        repeated = !seen_.insert(obj).second || repeated;
        return is_dict ? members(obj, out, depth + 1, repeated)
                       : elements(obj, out, depth + 1, repeated);
    }

    // Builds a compound in the order in which PyDict_Items lists the pairs. The caller has already
    // raised depth by one.
    bool members(PyObject* dict, cm::Data& out, std::size_t depth, bool repeated) {
        out = cm::Data::compound();
        // A list of its own: converting runs no Python code, but a collection may.
        const Ref items = Ref::steal(PyDict_Items(dict));
        if (!items) return false;
        const Py_ssize_t n = PyList_GET_SIZE(items.get());
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* pair = PyList_GET_ITEM(items.get(), i);
            PyObject* key = PyTuple_GET_ITEM(pair, 0);
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, msg::ext::kDataKey, type_name(key));
                return false;
            }
            // The view points into the key, which the items list keeps alive until the member has
            // been added.
            std::string_view k;
            if (!convert(key, k)) return false;
            cm::Data member;
            if (!value(PyTuple_GET_ITEM(pair, 1), member, depth, repeated)) return false;
            out.add(k, std::move(member));
        }
        return true;
    }

    bool elements(PyObject* sequence, cm::Data& out, std::size_t depth, bool repeated) {
        out = cm::Data::list();
        // A list is copied into a tuple, so a change to the list during the loop cannot move its
        // elements; the tuple also holds a reference to each of them.
        const Ref items = Ref::steal(PySequence_Tuple(sequence));
        if (!items) return false;
        const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
        out.items.reserve(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            cm::Data element;
            if (!value(PyTuple_GET_ITEM(items.get(), i), element, depth, repeated)) return false;
            out.items.push_back(std::move(element));
        }
        return true;
    }

    std::unordered_set<PyObject*> seen_;
    std::size_t unique_ = 0;
    std::size_t repeated_ = 0;
};

// Starts a new builder, so the budget is counted for each argument or dict member converted, not
// across a whole call.
bool data_from_python(PyObject* obj, cm::Data& out) {
    return DataBuilder().build(obj, out);
}

// ---- arguments ------------------------------------------------------------------------------

// A component, or a str as a text component without style.
bool to_component(PyObject* obj, Ptr& out) {
    // str is tried first and includes its subclasses; a component has to be of the exact class.
    if (PyUnicode_Check(obj)) {
        std::string_view s;
        if (!convert(obj, s)) return false;
        out = cm::text_leaf(text_of(s));
        return true;
    }
    if (is_a<Ptr>(obj)) return take_value(obj, out);
    // When is_a failed because the type could not be made, its exception is pending and must not
    // be replaced by the TypeError.
    if (!PyErr_Occurred()) PyErr_Format(PyExc_TypeError, msg::ext::kNotComponent, type_name(obj));
    return false;
}

// A component or str, or None for no component.
struct MaybeComponentArg {
    static constexpr const char* default_text = "None";
    Ptr value;
};
bool convert(PyObject* obj, MaybeComponentArg& out) {
    if (obj == Py_None) {
        // Empties the pointer, which the contents functions and Repr read as no separator.
        out.value.reset();
        return true;
    }
    return to_component(obj, out.value);
}

// Components or str from any iterable but a str.
struct ComponentsArg {
    static constexpr const char* default_text = "()";
    std::vector<Ptr> items;
};
bool convert(PyObject* obj, ComponentsArg& out) {
    // A str is itself an iterable of one-character strs, so "abc" would otherwise pass as three
    // components.
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, msg::ext::kComponentsStr);
        return false;
    }
    // PySequence_Fast returns a list or tuple as it is and collects other iterables into a new
    // list. A generator is therefore used up here, and an error it raises stops the conversion.
    const Ref items = Ref::steal(PySequence_Fast(obj, msg::ext::kNotComponents));
    if (!items) return false;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
    out.items.clear();
    out.items.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
        Ptr node;
        // to_component makes the same test, but here the index is known, so the message can say
        // which item is wrong.
        if (!PyUnicode_Check(item) && !is_a<Ptr>(item)) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_TypeError, msg::ext::kComponentItem, i, type_name(item));
            }
            return false;
        }
        if (!to_component(item, node)) return false;
        out.items.push_back(std::move(node));
    }
    return true;
}

// A colour name, "#rrggbb" or a vorlet.Color; None for none.
struct ColorArg {
    std::optional<TextColor> value;
};
// On success value holds a colour, or is empty for None. A str goes through TextColor::parse, and
// one that it does not know is a ValueError, while an object of another type is a TypeError.
bool convert(PyObject* obj, ColorArg& out) {
    if (obj == Py_None) {
        out.value.reset();
        return true;
    }
    if (PyUnicode_Check(obj)) {
        std::string_view s;
        if (!convert(obj, s)) return false;
        out.value = TextColor::parse(s);
        if (!out.value) PyErr_Format(PyExc_ValueError, msg::ext::kUnknownColor, obj);
        return out.value.has_value();
    }
    if (is_a<TextColor>(obj)) {
        // Just a starting value, since take_value assigns to an existing object.
        TextColor c = TextColor::rgb(0, 0, 0);
        if (!take_value(obj, c)) return false;
        out.value = c;
        return true;
    }
    if (!PyErr_Occurred()) PyErr_Format(PyExc_TypeError, msg::ext::kColorType, type_name(obj));
    return false;
}

// An ARGB int (as the game writes it, signed, or unsigned) or (r, g, b, a); None for none.
struct ShadowArg {
    std::optional<std::uint32_t> value;
};
// Shared by the wrong int, the wrong length and the wrong channel; obj is the whole argument, so
// the message shows what the caller passed and not one channel.
bool shadow_range_error(PyObject* obj) {
    PyErr_Format(PyExc_ValueError, msg::ext::kShadowRange, obj);
    return false;
}
bool convert(PyObject* obj, ShadowArg& out) {
    if (obj == Py_None) {
        out.value.reset();
        return true;
    }
    // An int is taken as the 32 bits of ARGB in either reading: -1 and 4294967295 both become
    // 0xFFFFFFFF.
    if (is_int(obj)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (v == -1 && PyErr_Occurred()) return false;
        // The allowed range runs from the smallest signed to the largest unsigned 32-bit value, so
        // the cast below loses nothing but the sign.
        if (overflow != 0 || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::uint32_t>::max()) {
            return shadow_range_error(obj);
        }
        out.value = static_cast<std::uint32_t>(v);
        return true;
    }
    // Only four items make a colour here; a tuple or list of another length goes on to the range
    // error further down.
    if ((PyTuple_Check(obj) || PyList_Check(obj)) && PySequence_Size(obj) == 4) {
        const Ref items = Ref::steal(PySequence_Tuple(obj));
        if (!items) return false;
        std::uint32_t channels[4];
        for (Py_ssize_t i = 0; i < 4; ++i) {
            PyObject* item = PyTuple_GET_ITEM(items.get(), i);
            if (!is_int(item)) return shadow_range_error(obj);
            const long v = PyLong_AsLong(item);
            // An item beyond long leaves -1 and an OverflowError. The error is dropped because the
            // range test below refuses -1 and raises the ValueError for the whole argument.
            if (v == -1 && PyErr_Occurred()) PyErr_Clear();
            if (v < 0 || v > 255) return shadow_range_error(obj);
            channels[i] = static_cast<std::uint32_t>(v);
        }
        // The argument has alpha last and the packed value has it first: (16, 32, 48, 255) becomes
        // 0xFF102030.
        out.value = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
        return true;
    }
    // A sequence of the right type but the wrong length is a ValueError; the TypeError below is
    // for other types.
    if (PyTuple_Check(obj) || PyList_Check(obj)) return shadow_range_error(obj);
    PyErr_Format(PyExc_TypeError, msg::ext::kShadowType, type_name(obj));
    return false;
}

// An event, or None.
template <class E>
struct EventArg {
    E value;
};
template <class E>
bool convert(PyObject* obj, EventArg<E>& out) {
    // None empties the pointer; anything else has to be an event of exactly the class that E
    // points to, so a hover event is refused where a click event is due.
    if (obj == Py_None) {
        out.value.reset();
        return true;
    }
    return take_value(obj, out.value);
}
using ClickArg = EventArg<ClickPtr>;
using HoverArg = EventArg<HoverPtr>;

// replace_text's count: how many replacements at most, 0 for all.
struct CountArg {
    std::size_t value = 0;
};
bool convert(PyObject* obj, CountArg& out) {
    // bool is refused here as well, so count=True is an error and does not mean 1.
    if (!is_int(obj)) {
        raise_cannot_convert(obj, "int");
        return false;
    }
    const Py_ssize_t v = PyLong_AsSsize_t(obj);
    if (v == -1 && PyErr_Occurred()) {
        // Only the overflow is turned into the ValueError below; any other exception is passed on.
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
    }
    // After an overflow v is still -1, so an int too large and a negative one reach the same
    // message.
    if (v < 0 || PyErr_Occurred()) {
        PyErr_Format(PyExc_ValueError, msg::ext::kCount, obj);
        return false;
    }
    out.value = static_cast<std::size_t>(v);
    return true;
}

// with_style's arguments: a change is given or not; None given clears.
template <class S>
struct Change {
    static constexpr const char* default_text = "...";
    // given is what separates a keyword left out from one passed as None, which arg alone could
    // not tell apart.
    bool given = false;
    S arg{};
};
template <class S>
bool convert(PyObject* obj, Change<S>& out) {
    // Set before the conversion, since the call itself shows that the keyword was passed, whatever
    // its value.
    out.given = true;
    return convert(obj, out.arg);
}

// The style keywords that every constructor takes after its own parameters, in the order of
// TextStyle's fields; the decorations by their table.
constexpr Callable kStyleKeywords = kComponentClass.static_method(
    "style",
    {keyword("color"), keyword("shadow_color"), keyword("bold"), keyword("italic"),
     keyword("underlined"), keyword("strikethrough"), keyword("obfuscated"), keyword("font"),
     keyword("insertion"), keyword("click_event"), keyword("hover_event"), keyword("children")});
// Positions in kStyleKeywords: color 0, shadow_color 1, the five decorations 2 to 6, font 7,
// insertion 8, click_event 9, hover_event 10 and children 11. StyleArgs::take reads by these
// numbers.
constexpr std::size_t kFirstFlag = 2;
constexpr std::size_t kChildren = 11;
// Fails the build when the decorations table and the keywords get out of step. Without it, a
// reordered table would set bold where the caller wrote italic.
static_assert([] {
    for (std::size_t i = 0; i < decorations.size(); ++i) {
        if (decorations[i].name != kStyleKeywords.params[kFirstFlag + i]) return false;
    }
    return std::string_view(kStyleKeywords.params[kChildren]) == "children";
}());

// Decides to which of its two argument lists styled_entry sends a keyword. A constructor's own
// parameter must not share a name with a style keyword, or its value would go to the style.
bool is_style_keyword(PyObject* name) {
    if (!PyUnicode_Check(name)) return false;
    for (std::size_t i = 0; i < kStyleKeywords.count; ++i) {
        if (PyUnicode_EqualToUTF8(name, kStyleKeywords.params[i])) return true;
    }
    return false;
}

// The converted style keywords of one constructor call. take fills the fields, style builds the
// TextStyle from them, and children are kept apart because they belong to the node and not to its
// style.
struct StyleArgs {
    ColorArg color;
    ShadowArg shadow;
    std::array<std::optional<bool>, decorations.size()> flags;
    // font and insertion are views into the caller's strs, good for the length of the call; style
    // makes strings of them.
    std::optional<std::string_view> font;
    std::optional<std::string_view> insertion;
    ClickArg click;
    HoverArg hover;
    ComponentsArg children;

    bool take(const Args& a) {
        if (!a.get(0, color) || !a.get(1, shadow)) return false;
        // The flags sit together from kFirstFlag on, so flags[0] is read from argument 2 and
        // flags[4] from argument 6.
        for (std::size_t i = 0; i < flags.size(); ++i) {
            if (!a.get(kFirstFlag + i, flags[i])) return false;
        }
        // The numbers follow the order of kStyleKeywords; a keyword inserted there moves them.
        return a.get(7, font) && a.get(8, insertion) && a.get(9, click) && a.get(10, hover) &&
               a.get(kChildren, children);
    }

    // An absent colour, flag or event is copied as empty, which leaves that field of the style
    // unset.
    cm::TextStyle style() const {
        cm::TextStyle s;
        s.color = color.value;
        s.shadow_color = shadow.value;
        s.flags = flags;
        if (font) s.font = text_of(*font);
        if (insertion) s.insertion = text_of(*insertion);
        s.click = click.value;
        s.hover = hover.value;
        return s;
    }
};

// ---- constructors ---------------------------------------------------------------------------

// Reads a constructor's own arguments into the contents of a node.
using ReadContents = bool (*)(const Args&, cm::Component&);

constexpr Callable kText =
    kComponentClass.static_method("text", {"text"})
        .documented("A text component: `text` as written, \"\u00a7\" codes included.");
constexpr Callable kTranslatable =
    kComponentClass.static_method("translatable", {"key", "args", keyword("fallback", "None")}, 1)
        .documented(
            "A translatable component: the language's pattern for `key` (else `fallback`, else\n"
            "the key), with `args` (components or str) in its placeholders.");
constexpr Callable kKeybind =
    kComponentClass.static_method("keybind", {"name"})
        .documented("The key bound to `name` (\"key.jump\"), as the player's client names it.");
constexpr Callable kScore =
    kComponentClass.static_method("score", {"name", "objective"})
        .documented("The score of `name` (a player name or a selector) in `objective`.");
constexpr Callable kSelector =
    kComponentClass.static_method("selector", {"pattern", keyword("separator", "None")})
        .documented(
            "The names of the entities `pattern` (\"@a[distance=..5]\") selects, with\n"
            "`separator` between them.");
constexpr Callable kNbt =
    kComponentClass
        .static_method("nbt", {"path", keyword("block", "None"), keyword("entity", "None"),
                               keyword("storage", "None"), keyword("interpret", "False"),
                               keyword("separator", "None")})
        .documented(
            "The NBT that `path` finds in one source: a block's coordinates, an entity selector\n"
            "or a storage id; `interpret` reads what it finds as a component.");
constexpr Callable kObject =
    kComponentClass
        .static_method("object", {keyword("sprite", "None"), keyword("atlas", "None"),
                                  keyword("player", "None"), keyword("hat", "True")})
        .documented(
            "An object (1.21.9 on): a sprite of an atlas (\"minecraft:blocks\" when None), or\n"
            "the head of `player`, a name or a profile dict, with its hat layer when `hat`.");

// Like the other contents functions, sets the kind and the fields that belong to it and leaves
// style and children to styled_entry. A false return may leave the node half filled, but the
// caller then drops it.
bool text_contents(const Args& a, cm::Component& c) {
    std::string_view text;
    if (!a.get(0, text)) return false;
    c.kind = cm::Kind::text;
    c.content = text;
    return true;
}

// The pattern's arguments are moved in, already turned from strs into text nodes by ComponentsArg.
bool translatable_contents(const Args& a, cm::Component& c) {
    std::string_view key;
    ComponentsArg args;
    std::optional<std::string_view> fallback;
    if (!a.get(0, key) || !a.get(1, args) || !a.get(2, fallback)) return false;
    c.kind = cm::Kind::translatable;
    c.key = key;
    c.args = std::move(args.items);
    // An empty fallback is still a fallback: "" sets the field, while None leaves it unset.
    if (fallback) c.fallback = text_of(*fallback);
    return true;
}

// The name is kept in key, the field that translatable components use too, so the key attribute
// serves both kinds.
bool keybind_contents(const Args& a, cm::Component& c) {
    std::string_view name;
    if (!a.get(0, name)) return false;
    c.kind = cm::Kind::keybind;
    c.key = name;
    return true;
}

bool score_contents(const Args& a, cm::Component& c) {
    std::string_view name, objective;
    if (!a.get(0, name) || !a.get(1, objective)) return false;
    c.kind = cm::Kind::score;
    c.name = name;
    c.objective = objective;
    return true;
}

bool selector_contents(const Args& a, cm::Component& c) {
    std::string_view pattern;
    MaybeComponentArg separator;
    if (!a.get(0, pattern) || !a.get(1, separator)) return false;
    c.kind = cm::Kind::selector;
    c.pattern = pattern;
    // A null pointer when no separator was given, which the getter shows as None.
    c.separator = std::move(separator.value);
    return true;
}

bool nbt_contents(const Args& a, cm::Component& c) {
    std::string_view path;
    // Arguments 1 to 3 are block, entity and storage, and their index here is cast to NbtSource
    // below, so the two orders have to agree.
    std::array<std::optional<std::string_view>, 3> sources;  // by NbtSource
    bool interpret = false;
    MaybeComponentArg separator;
    if (!a.get(0, path) || !a.get(1, sources[0]) || !a.get(2, sources[1]) ||
        !a.get(3, sources[2]) || !a.get(4, interpret) || !a.get(5, separator)) {
        return false;
    }
    // Counts the sources given. With two of them the later one overwrites the first, which does no
    // harm because the count test then refuses the call.
    std::size_t given = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i]) continue;
        ++given;
        c.source = static_cast<cm::NbtSource>(i);
        c.source_value = *sources[i];
    }
    // Zero sources and two or more are the same ValueError; an empty str counts as given.
    if (given != 1) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kNbtSource);
        return false;
    }
    c.kind = cm::Kind::nbt;
    c.path = path;
    c.interpret = interpret;
    c.separator = std::move(separator.value);
    return true;
}

// The atlas of a sprite that names none, as the readers take it.
constexpr std::string_view kDefaultAtlas = "minecraft:blocks";

bool object_contents(const Args& a, cm::Component& c) {
    std::optional<std::string_view> sprite, atlas;
    ObjectArg player;
    bool hat = true;
    if (!a.get(0, sprite) || !a.get(1, atlas) || !a.get(2, player) || !a.get(3, hat)) {
        return false;
    }
    // The player stays a raw object here because it may be a str or a dict, and None means it was
    // not given.
    const bool is_player = player.obj != Py_None;
    // The two flags are equal when both sprite and player are given or when neither is, and both
    // cases are refused.
    if (is_player == sprite.has_value()) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kObjectContents);
        return false;
    }
    c.kind = cm::Kind::object;
    c.hat = hat;
    if (!is_player) {
        c.object = cm::ObjectKind::atlas;
        c.sprite = *sprite;
        // The default atlas is stored in the node itself, so a sprite without an atlas equals one
        // that names "minecraft:blocks".
        c.atlas = atlas ? *atlas : kDefaultAtlas;
        return true;
    }
    c.object = cm::ObjectKind::player;
    // data_from_python would also take numbers and lists, so the narrower rule for a player is
    // applied first.
    if (!PyUnicode_Check(player.obj) && !PyDict_Check(player.obj)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kPlayerType, type_name(player.obj));
        Args::prefix_type_error("player");
        return false;
    }
    return data_from_python(player.obj, c.player);
}

// A constructor call: its own arguments go to C, the style keywords to kStyleKeywords.
template <const Callable& C, ReadContents Read>
PyObject* styled_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Splits one call into two: the positional values and unknown keywords go to the constructor's
    // own signature, the style keywords to theirs. In Component.translatable("k", fallback="x",
    // bold=True) own is ["k", "x"] with the names (fallback), and style is [True] with the names
    // (bold).
    return guard([&]() -> PyObject* {
        const Py_ssize_t positional = PyVectorcall_NARGS(nargs);
        // The vectors hold borrowed pointers, which the caller's argument array keeps alive for
        // the call.
        std::vector<PyObject*> own(args, args + positional);
        std::vector<PyObject*> own_names, style, style_names;
        const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            PyObject* name = PyTuple_GET_ITEM(kwnames, k);
            // Names and values go to the lists in step, so the k-th name still belongs to the k-th
            // keyword value. A misspelt style keyword ends up among the own ones and is refused
            // with them.
            const bool styled = is_style_keyword(name);
            (styled ? style_names : own_names).push_back(name);
            (styled ? style : own).push_back(args[positional + k]);
        }
        // Makes the tuple of keyword names in the form of a vectorcall. An empty list gives an
        // empty Ref, which passes as no keywords.
        const auto names = [](const std::vector<PyObject*>& list) {
            if (list.empty()) return Ref();
            Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(list.size())));
            if (!tuple) return tuple;
            for (std::size_t i = 0; i < list.size(); ++i) {
                // PyTuple_SET_ITEM takes over a reference, and the names in the list are borrowed,
                // so a new one is made for each.
                PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), Py_NewRef(list[i]));
            }
            return tuple;
        };
        const Ref own_kw = names(own_names);
        const Ref style_kw = names(style_names);
        // An empty Ref is an error only when there were names to put in; otherwise it just means
        // that there are none.
        if ((!own_names.empty() && !own_kw) || (!style_names.empty() && !style_kw)) {
            return nullptr;
        }
        // own holds the positional values followed by the keyword values, the layout that goes
        // with own_kw. The count passed is that of the positional ones alone.
        const Args bound(C, own.data(), positional, own_kw.get());
        if (!bound.ok()) return nullptr;
        // No positional values: style can be given by keyword only.
        const Args styled(kStyleKeywords, style.data(), 0, style_kw.get());
        if (!styled.ok()) return nullptr;
        cm::Component node;
        // The contents are read before the style, so when both are wrong the caller sees the error
        // about the constructor's own arguments.
        if (!Read(bound, node)) return nullptr;
        StyleArgs st;
        if (!st.take(styled)) return nullptr;
        node.style = st.style();
        // Moved after style() has run, which does not look at children.
        node.children = std::move(st.children.items);
        return built_result(cm::make(std::move(node)));
    });
}

// "text(text, *, color=None, ..., children=())\n--\n\n" and the documentation: the
// constructor's own parameters (an optional one without a default of its own is a sequence,
// empty by default), then the style keywords.
template <const Callable& C>
constexpr std::size_t write_styled_signature(char* out) {
    // Counts every character and writes it only when out is set, so one function gives both the
    // length and the text. For kTranslatable the text begins "translatable(key, args=(), *,
    // fallback=None, color=None".
    std::size_t n = 0;
    auto put = [&](const char* s) {
        for (; *s; ++s, ++n) {
            if (out) out[n] = *s;
        }
    };
    put(C.name);
    put("(");
    for (std::size_t i = 0; i < C.count; ++i) {
        if (i > 0) put(", ");
        // The first parameter past the positional ones gets the star before it, which makes it and
        // those after it keyword-only.
        if (i == C.positional) put("*, ");
        put(C.params[i]);
        if (i >= C.required) {
            put("=");
            put(C.defaults[i] ? C.defaults[i] : "()");
        }
    }
    // Puts in the star if the loop has not done so. When every own parameter is positional, as in
    // text(text), the style keywords need it; when the loop already wrote one, a second would be
    // invalid syntax.
    put(C.count == 0 ? "*, " : C.positional == C.count ? ", *, " : ", ");
    for (std::size_t i = 0; i < kStyleKeywords.count; ++i) {
        if (i > 0) put(", ");
        put(kStyleKeywords.params[i]);
        put(i == kChildren ? "=()" : "=None");
    }
    // The interpreter takes a docstring's first part as the signature when it ends with this
    // marker, and shows what follows as the documentation.
    put(")\n--\n\n");
    if (C.doc) put(C.doc);
    return n;
}

// The signature made at compile time, in two passes: the first measures and the second fills an
// array of just that size. The array is zeroed and one longer than the text, which gives the
// closing null.
template <const Callable& C>
struct StyledSignature {
    static constexpr std::size_t length = write_styled_signature<C>(nullptr);
    static constexpr std::array<char, length + 1> text = [] {
        std::array<char, length + 1> out{};
        write_styled_signature<C>(out.data());
        return out;
    }();
};

// Builds the method table entry. Its doc pointer refers to a static array, so it stays valid as
// long as the class. The cast goes through a plain function type because the entry's four
// parameters do not match PyCFunction; the flags tell the interpreter how to call it.
template <const Callable& C, ReadContents Read>
PyMethodDef styled_def() {
    return {C.name,
            reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&styled_entry<C, Read>)),
            METH_FASTCALL | METH_KEYWORDS | METH_STATIC, StyledSignature<C>::text.data()};
}

// ---- events ---------------------------------------------------------------------------------

using ClickAction = cm::ClickEvent::Action;
using HoverAction = cm::HoverEvent::Action;

// Read in both directions: action_of finds the action by name, and name_of finds the name by
// action.
constexpr std::array<std::pair<std::string_view, ClickAction>, 8> kClickActions{{
    {"open_url", ClickAction::open_url},
    {"open_file", ClickAction::open_file},
    {"run_command", ClickAction::run_command},
    {"suggest_command", ClickAction::suggest_command},
    {"change_page", ClickAction::change_page},
    {"copy_to_clipboard", ClickAction::copy_to_clipboard},
    {"show_dialog", ClickAction::show_dialog},
    {"custom", ClickAction::custom},
}};
constexpr std::array<std::pair<std::string_view, HoverAction>, 3> kHoverActions{{
    {"show_text", HoverAction::show_text},
    {"show_item", HoverAction::show_item},
    {"show_entity", HoverAction::show_entity},
}};

// A name outside the table is no error: it becomes A::other, and such an event takes a dict that
// is kept whole.
template <class A, std::size_t N>
A action_of(const std::array<std::pair<std::string_view, A>, N>& table, std::string_view name) {
    for (const auto& [n, a] : table) {
        if (n == name) return a;
    }
    return A::other;
}

template <class A, std::size_t N>
std::string_view name_of(const std::array<std::pair<std::string_view, A>, N>& table, A action,
                         std::string_view written) {
    // The name stored with the event comes first, which is how an event of action other keeps the
    // name it was made with. The table serves events whose name is empty.
    if (!written.empty()) return written;
    for (const auto& [n, a] : table) {
        if (a == action) return n;
    }
    // Reached with an empty name and an action that has no row, so the result is the empty string.
    return written;
}

// Sets the TypeError for a value of the wrong type and returns false, so that callers can return
// the call itself.
bool event_value_error(std::string_view action, const char* takes, PyObject* value) {
    // The format needs a null-terminated string, which a string_view does not promise.
    const std::string name(action);
    PyErr_Format(PyExc_TypeError, msg::ext::kEventValue, name.c_str(), takes, type_name(value));
    return false;
}

// As event_value_error, but for one member of the dict, whose key the message names.
bool event_member_error(std::string_view action, const char* key, const char* takes,
                        PyObject* value) {
    const std::string name(action);
    PyErr_Format(PyExc_TypeError, msg::ext::kEventMember, name.c_str(), key, takes,
                 type_name(value));
    return false;
}

// The members of an event's dict value: only the keys given, each at most once.
class Members {
  public:
    // Keeps a view of the action's name and a borrowed dict, so an object of this class must not
    // outlive the event or the value it was made from.
    Members(std::string_view action, PyObject* dict, std::vector<const char*> keys)
        : action_(action), dict_(dict), keys_(std::move(keys)) {}

    // Refuses the first key that is not in the list, so that a misspelt "paylod" is reported and
    // not passed over. A key that is not a str matches nothing and is refused the same way.
    bool check() const {
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(dict_, &pos, &key, &value)) {
            bool known = false;
            for (const char* k : keys_)
                known |= PyUnicode_Check(key) && PyUnicode_EqualToUTF8(key, k);
            if (!known) {
                const std::string name(action_);
                PyErr_Format(PyExc_ValueError, msg::ext::kEventKey, name.c_str(), key);
                return false;
            }
        }
        return true;
    }
    // The value of `key` (borrowed, the dict holds it), or null when it is missing.
    PyObject* get(const char* key) const { return PyDict_GetItemString(dict_, key); }
    // On success out is borrowed from the dict, as with get. A member that is present but None
    // counts as found, and its type is left to the next check.
    bool require(const char* key, PyObject*& out) const {
        out = get(key);
        if (out != nullptr) return true;
        const std::string name(action_);
        PyErr_Format(PyExc_ValueError, msg::ext::kEventNeeds, name.c_str(), key);
        return false;
    }
    // Copies the member's text into out. The error for a wrong type carries the key, but that for
    // a str without a UTF-8 form comes from convert.
    bool str(const char* key, PyObject* value, std::string& out) const {
        if (!PyUnicode_Check(value))
            return event_member_error(action_, key, msg::ext::kTakesStr, value);
        std::string_view s;
        if (!convert(value, s)) return false;
        out = s;
        return true;
    }

  private:
    std::string_view action_;
    PyObject* dict_;
    std::vector<const char*> keys_;
};

// Checks the value against the action and stores it in the field for that action: value for text,
// page for a number, data for a dict. e.action and e.name must be set before, since the first
// chooses the case and the second goes into the messages.
bool click_value(cm::ClickEvent& e, PyObject* value) {
    std::string_view s;
    switch (e.action) {
        case ClickAction::open_url:
        case ClickAction::open_file:
        case ClickAction::run_command:
        case ClickAction::suggest_command:
        case ClickAction::copy_to_clipboard:
            if (!PyUnicode_Check(value))
                return event_value_error(e.name, msg::ext::kTakesStr, value);
            if (!convert(value, s)) return false;
            e.value = s;
            return true;
        case ClickAction::change_page:
            if (!is_int(value)) return event_value_error(e.name, msg::ext::kTakesPage, value);
            // A page beyond 32 bits is a ValueError, unlike the TypeError for one that is not an
            // int.
            return int32_of(value, e.page);
        case ClickAction::show_dialog:
            // A str is a dialog's id and goes to value; a dict is the dialog itself and goes to
            // data. click_value_of tells them apart by whether data is null.
            if (PyUnicode_Check(value)) {
                if (!convert(value, s)) return false;
                e.value = s;
                return true;
            }
            if (!PyDict_Check(value)) {
                return event_value_error(e.name, msg::ext::kTakesDialog, value);
            }
            return data_from_python(value, e.data);
        case ClickAction::custom: {
            if (!PyDict_Check(value))
                return event_value_error(e.name, msg::ext::kTakesCustom, value);
            const Members m(e.name, value, {"id", "payload"});
            PyObject* id;
            // The order matters for the messages: unknown keys first, then a missing id, then an
            // id of the wrong type.
            if (!m.check() || !m.require("id", id) || !m.str("id", id, e.value)) return false;
            PyObject* payload = m.get("payload");
            // The payload may be any plain data. A payload of None becomes null data, which reads
            // back like a payload left out.
            return payload == nullptr || data_from_python(payload, e.data);
        }
        // The dict is stored as it stands and its keys are not checked, since nothing is known
        // about the members of such an action.
        case ClickAction::other:
            if (!PyDict_Check(value)) return event_value_error(e.name, msg::ext::kTakesData, value);
            return data_from_python(value, e.data);
    }
    return true;
}

// The reverse of click_value: builds a new object in the shape that the constructor takes, so a
// caller who changes a returned dict does not change the event.
PyObject* click_value_of(const cm::ClickEvent& e) {
    switch (e.action) {
        case ClickAction::change_page:
            return PyLong_FromLong(e.page);
        case ClickAction::show_dialog:
            return e.data.is(cm::Data::Type::null) ? to_py(e.value) : data_to_python(e.data);
        case ClickAction::custom: {
            Ref dict = Ref::steal(PyDict_New());
            const Ref id = Ref::steal(to_py(e.value));
            // dict and id are tested together because neither creation was checked on its own.
            if (!dict || !id || PyDict_SetItemString(dict.get(), "id", id.get()) < 0)
                return nullptr;
            // A null payload is left out, so the dict holds "payload" only when there is data.
            if (!e.data.is(cm::Data::Type::null)) {
                const Ref payload = Ref::steal(data_to_python(e.data));
                if (!payload || PyDict_SetItemString(dict.get(), "payload", payload.get()) < 0) {
                    return nullptr;
                }
            }
            return dict.release();
        }
        case ClickAction::other:
            return data_to_python(e.data);
        // The remaining actions are the ones that store plain text in value.
        default:
            return to_py(e.value);
    }
}

// Only id is required. A member left out keeps the default that the event was made with, and None
// counts as left out for components and tag, so the dict that hover_value_of builds can be passed
// back in.
bool item_value(cm::HoverEvent& e, PyObject* value) {
    if (!PyDict_Check(value)) return event_value_error(e.name, msg::ext::kTakesItem, value);
    const Members m(e.name, value, {"id", "count", "components", "tag"});
    PyObject* id;
    if (!m.check() || !m.require("id", id) || !m.str("id", id, e.id)) return false;
    if (PyObject* count = m.get("count")) {
        // Unlike the two members below, count has no None form: count=None is a TypeError.
        if (!is_int(count)) return event_member_error(e.name, "count", msg::ext::kTakesInt, count);
        if (!int32_of(count, e.count)) return false;
    }
    if (PyObject* components = m.get("components"); components && components != Py_None) {
        // Tested here because data_from_python would also accept a list or a number.
        if (!PyDict_Check(components)) {
            return event_member_error(e.name, "components", msg::ext::kTakesDict, components);
        }
        if (!data_from_python(components, e.components)) return false;
    }
    if (PyObject* tag = m.get("tag"); tag && tag != Py_None) {
        if (!PyUnicode_Check(tag)) {
            return event_member_error(e.name, "tag", msg::ext::kTakesStrOrNone, tag);
        }
        // A local string first, so e.tag is set only after the conversion has succeeded.
        std::string t;
        if (!m.str("tag", tag, t)) return false;
        e.tag = std::move(t);
    }
    return true;
}

// Stores the uuid in the form it was given: a str as string data, four ints as an int array. The
// str is not checked for the shape of a UUID.
bool uuid_value(cm::HoverEvent& e, PyObject* uuid) {
    if (uuid == Py_None) return true;
    if (PyUnicode_Check(uuid)) {
        std::string_view s;
        if (!convert(uuid, s)) return false;
        e.uuid = cm::Data::string_value(s);
        return true;
    }
    const auto bad = [&] { return event_member_error(e.name, "uuid", msg::ext::kTakesUuid, uuid); };
    // The length is tested before the items are copied, and a wrong length is reported as a
    // TypeError like a wrong type.
    if ((!PyTuple_Check(uuid) && !PyList_Check(uuid)) || PySequence_Size(uuid) != 4) return bad();
    const Ref items = Ref::steal(PySequence_Tuple(uuid));
    if (!items) return false;
    cm::Data ints;
    // The type is set by hand, since an int array is a kind of data that data_from_python does not
    // produce; from there four ints would become a plain list of numbers.
    ints.type = cm::Data::Type::int_array;
    for (Py_ssize_t i = 0; i < 4; ++i) {
        PyObject* item = PyTuple_GET_ITEM(items.get(), i);
        std::int32_t v = 0;
        if (!is_int(item)) return bad();
        // An int outside the signed 32 bits is a ValueError from int32_of: 4294967295 is refused,
        // -1 is accepted.
        if (!int32_of(item, v)) return false;
        ints.items.push_back(cm::Data::integer_value(cm::Data::Type::int_, v));
    }
    e.uuid = std::move(ints);
    return true;
}

// Takes id, and optionally uuid and name. As in item_value, None stands for an optional member
// that was left out.
bool entity_value(cm::HoverEvent& e, PyObject* value) {
    if (!PyDict_Check(value)) return event_value_error(e.name, msg::ext::kTakesEntity, value);
    const Members m(e.name, value, {"id", "uuid", "name"});
    PyObject* id;
    if (!m.check() || !m.require("id", id) || !m.str("id", id, e.entity_type)) return false;
    if (PyObject* uuid = m.get("uuid"); uuid && !uuid_value(e, uuid)) return false;
    if (PyObject* name = m.get("name"); name && name != Py_None) {
        // Tested ahead of to_component so that the message names the member "name" of the event.
        if (!PyUnicode_Check(name) && !is_a<Ptr>(name)) {
            return event_member_error(e.name, "name", msg::ext::kTakesComponentOrNone, name);
        }
        if (!to_component(name, e.entity_name)) return false;
    }
    return true;
}

// Chooses the check by action as click_value does; the two larger dict shapes have functions of
// their own.
bool hover_value(cm::HoverEvent& e, PyObject* value) {
    switch (e.action) {
        case HoverAction::show_text:
            // to_component raises its own TypeError, but this one names the action.
            if (!PyUnicode_Check(value) && !is_a<Ptr>(value)) {
                return event_value_error(e.name, msg::ext::kTakesComponent, value);
            }
            return to_component(value, e.text);
        case HoverAction::show_item:
            return item_value(e, value);
        case HoverAction::show_entity:
            return entity_value(e, value);
        case HoverAction::other:
            if (!PyDict_Check(value)) return event_value_error(e.name, msg::ext::kTakesData, value);
            return data_from_python(value, e.data);
    }
    return true;
}

// Takes over the reference to value, also when storing fails, and accepts null. The result of a
// conversion can therefore be passed in directly, and its failure shows here as false.
bool set_item(PyObject* dict, const char* key, PyObject* value) {
    const Ref held = Ref::steal(value);
    return held && PyDict_SetItemString(dict, key, held.get()) == 0;
}

PyObject* uuid_of(const cm::Data& uuid) {
    // Four ints come back as a tuple, where data_to_python would give a list; other forms go the
    // usual way, so a str stays a str and null becomes None.
    if (uuid.is(cm::Data::Type::int_array)) {
        Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(uuid.items.size())));
        if (!tuple) return nullptr;
        for (std::size_t i = 0; i < uuid.items.size(); ++i) {
            PyObject* v = PyLong_FromLongLong(uuid.items[i].integer);
            // The tuple may be partly filled at this point; its empty slots are null, which its
            // deallocation allows.
            if (v == nullptr) return nullptr;
            PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), v);
        }
        return tuple.release();
    }
    return data_to_python(uuid);
}

// The reverse of hover_value, again with new dicts. Optional members show as None except tag,
// which is left out when it is not set.
PyObject* hover_value_of(const cm::HoverEvent& e) {
    switch (e.action) {
        case HoverAction::show_text:
            return component_or_none(e.text);
        case HoverAction::show_item: {
            Ref dict = Ref::steal(PyDict_New());
            // The chain stops at the first failure, with that step's exception set, and the dict
            // is released by its Ref.
            if (!dict || !set_item(dict.get(), "id", to_py(e.id)) ||
                !set_item(dict.get(), "count", PyLong_FromLong(e.count)) ||
                !set_item(dict.get(), "components", data_to_python(e.components)) ||
                (e.tag && !set_item(dict.get(), "tag", to_py(*e.tag)))) {
                return nullptr;
            }
            return dict.release();
        }
        case HoverAction::show_entity: {
            Ref dict = Ref::steal(PyDict_New());
            if (!dict || !set_item(dict.get(), "id", to_py(e.entity_type)) ||
                !set_item(dict.get(), "uuid", uuid_of(e.uuid)) ||
                !set_item(dict.get(), "name", component_or_none(e.entity_name))) {
                return nullptr;
            }
            return dict.release();
        }
        case HoverAction::other:
            return data_to_python(e.data);
    }
    return none();
}

constexpr Callable kClickNew =
    kClickClass.constructor({"action", "value"})
        .documented(
            "A click event, immutable. `value` by action: open_url, open_file, run_command,\n"
            "suggest_command and copy_to_clipboard take a str; change_page an int; show_dialog\n"
            "a dialog's id (str) or the dialog (dict); custom a dict with \"id\" and, optionally,\n"
            "\"payload\"; any other action the whole event as a dict, kept as it is.");
constexpr Callable kHoverNew =
    kHoverClass.constructor({"action", "value"})
        .documented(
            "A hover event, immutable. `value` by action: show_text takes a Component or str;\n"
            "show_item a dict with \"id\" and, optionally, \"count\", \"components\" and \"tag\"\n"
            "(an SNBT string, as before 1.20.5); show_entity a dict with \"id\" (the entity\n"
            "type) and, optionally, \"uuid\" (a str or four ints) and \"name\"; any other action\n"
            "the whole event as a dict, kept as it is.");

// action and name are filled before click_value, which relies on both. The event can be changed
// until it is wrapped as a pointer to const, and not through that pointer afterwards.
PyObject* new_click(std::string_view action, ObjectArg value) {
    auto e = std::make_shared<cm::ClickEvent>();
    e->action = action_of(kClickActions, action);
    e->name = action;
    if (!click_value(*e, value.obj)) {
        Args::prefix_type_error("value");
        return nullptr;
    }
    return wrap<ClickPtr>(ClickPtr(std::move(e)));
}

PyObject* new_hover(std::string_view action, ObjectArg value) {
    auto e = std::make_shared<cm::HoverEvent>();
    e->action = action_of(kHoverActions, action);
    e->name = action;
    if (!hover_value(*e, value.obj)) {
        Args::prefix_type_error("value");
        return nullptr;
    }
    // A hover text counts towards the depth of the trees that hold the event.
    cm::Component holder;
    // The limit is measured on a node that exists just for this, because height_of takes a
    // component and not an event. Without the check, an event could hold a text that is too deep
    // before it ever reaches a tree.
    holder.style.hover = e;
    if (cm::height_of(holder) > cm::max_depth) {
        PyErr_Format(PyExc_ValueError, msg::ext::kTooDeep, cm::max_depth);
        return nullptr;
    }
    return wrap<HoverPtr>(HoverPtr(std::move(e)));
}

// Shows the name the event was made with, also for an action that the table does not know.
PyObject* click_action(const ClickPtr& e) {
    return to_py(name_of(kClickActions, e->action, e->name));
}
PyObject* click_value_getter(const ClickPtr& e) {
    return click_value_of(*e);
}
PyObject* hover_action(const HoverPtr& e) {
    return to_py(name_of(kHoverActions, e->action, e->name));
}
PyObject* hover_value_getter(const HoverPtr& e) {
    return hover_value_of(*e);
}

// ---- representations ------------------------------------------------------------------------

// Appends Python's repr of objects made on the way; false with an exception set.
class Repr {
  public:
    // Takes over the reference to obj and accepts null, so a failed conversion can be passed
    // straight in and comes out as false with its exception kept.
    bool object(PyObject* obj) {
        const Ref owned = Ref::steal(obj);
        if (!owned) return false;
        const Ref shown = Ref::steal(PyObject_Repr(owned.get()));
        std::string_view s;
        if (!shown || !convert(shown.get(), s)) return false;
        out_ += s;
        return true;
    }
    // Goes through a Python str, so quotes, escapes and line breaks come out as Python itself
    // writes them.
    bool str(std::string_view s) { return object(to_py(s)); }
    void raw(std::string_view s) { out_ += s; }

    // ", name=" (or "name=" first).
    void keyword(const char* name) {
        separate();
        out_ += name;
        out_ += '=';
    }
    // Writes the comma before an argument and not after it, so an argument that is left out leaves
    // no stray comma. first_ is true until the first argument of the current call.
    void separate() {
        if (!first_) out_ += ", ";
        first_ = false;
    }

    // A component as the constructor call that makes it; a plain text child as its str.
    bool item(const Ptr& node) {
        // A node equal to a bare text node with the same content has no style, children or other
        // fields. It can be written as a str, because the constructors turn a str into just such a
        // node.
        cm::Component plain;
        plain.content = node->content;
        if (*node == plain) return str(node->content);
        return component(*node);
    }

    // Writes a tuple. Its commas go by index and leave first_ alone, since that belongs to the
    // enclosing call.
    bool items(const std::vector<Ptr>& list) {
        out_ += '(';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out_ += ", ";
            if (!item(list[i])) return false;
        }
        // A tuple of one needs the trailing comma; without it ('b') would read as a plain str.
        if (list.size() == 1) out_ += ',';
        out_ += ')';
        return true;
    }

    // Nested calls each start their own argument list, so first_ is saved, set and put back. A
    // bold text "a" with the plain child "b" gives Component.text('a', bold=True,
    // children=('b',)).
    bool component(const cm::Component& c) {
        const bool outer = first_;
        first_ = true;
        out_ += "Component.";
        // contents writes the name and the opening bracket and leaves the closing one to this
        // function, so the style keywords can follow within the same call.
        const bool ok = contents(c) && style(c);
        out_ += ')';
        first_ = outer;
        return ok;
    }

    PyObject* result() const { return to_py(out_); }

  private:
    // Writes the constructor's name and its own arguments in the order of its signature. Optional
    // ones that hold their default are left out.
    bool contents(const cm::Component& c) {
        switch (c.kind) {
            case cm::Kind::text:
                raw("text(");
                separate();
                return str(c.content);
            case cm::Kind::translatable:
                raw("translatable(");
                separate();
                if (!str(c.key)) return false;
                if (!c.args.empty()) {
                    separate();
                    if (!items(c.args)) return false;
                }
                if (c.fallback) {
                    keyword("fallback");
                    return str(*c.fallback);
                }
                return true;
            case cm::Kind::keybind:
                raw("keybind(");
                separate();
                return str(c.key);
            case cm::Kind::score:
                raw("score(");
                separate();
                if (!str(c.name)) return false;
                separate();
                return str(c.objective);
            case cm::Kind::selector:
                raw("selector(");
                separate();
                return str(c.pattern) && separator(c);
            case cm::Kind::nbt: {
                raw("nbt(");
                separate();
                static constexpr const char* sources[] = {"block", "entity", "storage"};
                if (!str(c.path)) return false;
                // The names stand in the order of NbtSource, the same order that nbt_contents
                // relies on.
                keyword(sources[static_cast<std::size_t>(c.source)]);
                if (!str(c.source_value)) return false;
                if (c.interpret) {
                    keyword("interpret");
                    raw("True");
                }
                return separator(c);
            }
            case cm::Kind::object:
                raw("object(");
                if (c.object == cm::ObjectKind::atlas) {
                    keyword("sprite");
                    if (!str(c.sprite)) return false;
                    // An atlas equal to the default is not written, since object_contents fills it
                    // in again.
                    if (c.atlas != kDefaultAtlas) {
                        keyword("atlas");
                        if (!str(c.atlas)) return false;
                    }
                } else {
                    keyword("player");
                    if (!object(data_to_python(c.player))) return false;
                }
                if (!c.hat) {
                    keyword("hat");
                    raw("False");
                }
                return true;
        }
        return true;
    }

    // Writes nothing when there is no separator; otherwise a plain text separator is shown as a
    // str, like a child.
    bool separator(const cm::Component& c) {
        if (!c.separator) return true;
        keyword("separator");
        return item(c.separator);
    }

    // Writes the fields that are set, in the order of the style keywords, with children last.
    bool style(const cm::Component& c) {
        const cm::TextStyle& s = c.style;
        if (s.color) {
            keyword("color");
            if (!str(s.color->is_named() ? std::string(s.color->named_color().name())
                                         : s.color->to_hex())) {
                return false;
            }
        }
        if (s.shadow_color) {
            keyword("shadow_color");
            // Alpha is in the top byte but comes last in the tuple: 0xFF102030 is written as (16,
            // 32, 48, 255), which ShadowArg packs back into the same value.
            const std::uint32_t v = *s.shadow_color;
            raw("(" + std::to_string(v >> 16 & 0xFF) + ", " + std::to_string(v >> 8 & 0xFF) + ", " +
                std::to_string(v & 0xFF) + ", " + std::to_string(v >> 24) + ")");
        }
        for (std::size_t i = 0; i < decorations.size(); ++i) {
            // An unset flag is inherited and is not written; one set to False is, because it
            // overrides an ancestor.
            if (!s.flags[i]) continue;
            keyword(kStyleKeywords.params[kFirstFlag + i]);
            raw(*s.flags[i] ? "True" : "False");
        }
        if (s.font) {
            keyword("font");
            if (!str(*s.font)) return false;
        }
        if (s.insertion) {
            keyword("insertion");
            if (!str(*s.insertion)) return false;
        }
        if (s.click) {
            keyword("click_event");
            // The event is wrapped as a Python object so that its own repr writes it.
            if (!object(wrap<ClickPtr>(s.click))) return false;
        }
        if (s.hover) {
            keyword("hover_event");
            if (!object(wrap<HoverPtr>(s.hover))) return false;
        }
        if (!c.children.empty()) {
            keyword("children");
            return items(c.children);
        }
        return true;
    }

    std::string out_;
    bool first_ = true;
};

PyObject* component_repr(const Ptr& node) {
    Repr r;
    return r.component(*node) ? r.result() : nullptr;
}

// Writes Class('action', value) with the stored name of the action. The value comes from the same
// function as the value attribute, so the repr shows what that attribute gives.
template <class E, class A, std::size_t N>
PyObject* event_repr(const char* cls, const std::array<std::pair<std::string_view, A>, N>& table,
                     const E& e, PyObject* (*value)(const E&)) {
    Repr r;
    r.raw(cls);
    r.raw("(");
    if (!r.str(name_of(table, e.action, e.name))) return nullptr;
    r.raw(", ");
    if (!r.object(value(e))) return nullptr;
    r.raw(")");
    return r.result();
}

PyObject* click_repr(const ClickPtr& e) {
    return event_repr(kClickClass.name, kClickActions, *e, &click_value_of);
}
PyObject* hover_repr(const HoverPtr& e) {
    return event_repr(kHoverClass.name, kHoverActions, *e, &hover_value_of);
}

// ---- value semantics ------------------------------------------------------------------------

template <class T>
bool same(const T& a, const T& b) {
    // Two handles on one object are equal without a look inside. The contents are compared only
    // when both pointers are set, so null equals null and nothing else.
    return a == b || (a && b && *a == *b);
}

template <class T>
PyObject* value_compare(PyObject* a, PyObject* b, int op) {
    return guard([&]() -> PyObject* {
        PyTypeObject* type = type_of<T>();
        if (type == nullptr) return nullptr;
        // Ordering and comparisons with other types are left to the interpreter, which then tries
        // the other operand. component == "a" thus ends as False and component < component as a
        // TypeError.
        if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != type || Py_TYPE(b) != type) {
            Py_RETURN_NOTIMPLEMENTED;
        }
        T x, y;
        if (!take_value(a, x) || !take_value(b, y)) return nullptr;
        // Turns one equality into both answers: for two equal values == gives true and != gives
        // false.
        return to_py(same(x, y) == (op == Py_EQ));
    });
}

// -1 is the interpreter's error value.
template <class T>
Py_hash_t python_hash(const T& value) {
    // Hashes the contents and not the pointer, since equal values in separate objects have to hash
    // alike. This relies on hash_value agreeing with the operator== that same uses.
    const auto h = static_cast<Py_hash_t>(cm::hash_value(*value));
    return h == -1 ? -2 : h;
}

// The hash slot of the type. Here -1 is the error return, which python_hash keeps out of the valid
// results.
template <class T>
Py_hash_t value_hash(PyObject* self) {
    return guard([&]() -> Py_hash_t {
        T value;
        if (!take_value(self, value)) return -1;
        return python_hash(value);
    });
}

// The __hash__ method in the class dictionary. It uses the same python_hash as the slot, so a
// direct call and hash() give one number.
template <class T>
PyObject* hash_method(const T& value) {
    return PyLong_FromSsize_t(python_hash(value));
}

// Serves __copy__: the value cannot change, so the result shares it and no node is copied.
template <class T>
PyObject* same_object(const T& value) {
    return wrap<T>(value);
}
// Serves __deepcopy__ in the same way. The memo is accepted because the protocol passes it, and is
// not used.
template <class T>
PyObject* same_object_memo(const T& value, ObjectArg) {
    return wrap<T>(value);
}

// Pickles hold the state of a component (or of one that carries the event) behind a tag, and
// are restored by vorlet_ext._restore.
constexpr char kComponentTag = 'C', kClickTag = 'K', kHoverTag = 'H';
// Holds a reference of its own from register_components on; reduce_to puts it into every pickle
// result.
PyObject* restore_function = nullptr;  // made once, at registration

// The bytes are one tag character followed by the saved state, so restore can tell which of the
// three classes to make from the first byte alone.
PyObject* reduce_to(char tag, const Ptr& node) {
    std::string state(1, tag);
    state += cm::save_state(node);
    const Ref bytes =
        Ref::steal(PyBytes_FromStringAndSize(state.data(), static_cast<Py_ssize_t>(state.size())));
    if (!bytes) return nullptr;
    // Builds (function, (bytes,)), the form in which pickle calls function(bytes) on loading. Each
    // O takes a new reference, so the Ref may drop its own.
    return Py_BuildValue("(O(O))", restore_function, bytes.get());
}

// Wraps a style in an otherwise default node, because save_state works on components and not on
// events.
Ptr carrier(cm::TextStyle style) {
    cm::Component c;
    c.style = std::move(style);
    return std::make_shared<const cm::Component>(std::move(c));
}

PyObject* reduce_component(const Ptr& node) {
    return reduce_to(kComponentTag, node);
}
// The event travels as the click field of a carrier node; restore takes it out of the same field
// under the same tag.
PyObject* reduce_click(const ClickPtr& e) {
    cm::TextStyle s;
    s.click = e;
    return reduce_to(kClickTag, carrier(std::move(s)));
}
PyObject* reduce_hover(const HoverPtr& e) {
    cm::TextStyle s;
    s.hover = e;
    return reduce_to(kHoverTag, carrier(std::move(s)));
}

constexpr Callable kRestore = function("_restore", {"state"});

// Undoes reduce_to. Empty input, a state that does not load, an unknown tag and an event tag
// without its event all end in the same ValueError.
PyObject* restore(Bytes state) {
    const std::string_view bytes = state.data;
    const auto bad = [] {
        PyErr_SetString(PyExc_ValueError, msg::ext::kBadState);
        return nullptr;
    };
    // Tested before substr(1) and front(), which both need at least one byte.
    if (bytes.empty()) return bad();
    auto loaded = cm::load_state(bytes.substr(1));
    Ptr* node = std::get_if<Ptr>(&loaded);
    if (node == nullptr) return bad();
    // s refers into the node, so the node is moved from only in the branch that does not use s.
    const cm::TextStyle& s = (*node)->style;
    switch (bytes.front()) {
        case kComponentTag:
            return wrap_component(std::move(*node));
        case kClickTag:
            // The carrier holds an event when the tag and the state belong together; a null here
            // means that they do not.
            return s.click ? wrap<ClickPtr>(s.click) : bad();
        case kHoverTag:
            return s.hover ? wrap<HoverPtr>(s.hover) : bad();
        default:
            return bad();
    }
}

// ---- Component: attributes ------------------------------------------------------------------

constexpr std::array<const char*, 7> kKindNames = {"text",     "translatable", "keybind", "score",
                                                   "selector", "nbt",          "object"};

PyObject* kind(const Ptr& c) {
    // The enumerator's number is the index, so kKindNames has to follow the order of cm::Kind from
    // 0 on.
    return to_py(std::string_view(kKindNames[static_cast<std::size_t>(c->kind)]));
}

// A field of the kinds that have it, None for the others.
template <class F>
PyObject* field_of(const Ptr& c, std::initializer_list<cm::Kind> kinds, F&& get) {
    // Calls get for a matching kind only, so a field that means nothing for the node's kind reads
    // as None and not as an empty str.
    for (const cm::Kind k : kinds) {
        if (c->kind == k) return get(*c);
    }
    return none();
}

PyObject* content(const Ptr& c) {
    return field_of(c, {cm::Kind::text}, [](const cm::Component& n) { return to_py(n.content); });
}
// key is shared by two kinds, as both store their name in that field.
PyObject* key(const Ptr& c) {
    return field_of(c, {cm::Kind::translatable, cm::Kind::keybind},
                    [](const cm::Component& n) { return to_py(n.key); });
}
// Builds a new tuple with a wrapper for each node; the nodes themselves are shared and not copied.
PyObject* tuple_of(const std::vector<Ptr>& list) {
    Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(list.size())));
    if (!tuple) return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
        PyObject* item = wrap_component(list[i]);
        // Returning here releases the partly filled tuple through its Ref, and the slots not yet
        // set are null.
        if (item == nullptr) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
    }
    return tuple.release();
}
PyObject* args(const Ptr& c) {
    return field_of(c, {cm::Kind::translatable},
                    [](const cm::Component& n) { return tuple_of(n.args); });
}
PyObject* fallback(const Ptr& c) {
    return field_of(c, {cm::Kind::translatable},
                    [](const cm::Component& n) { return str_or_none(n.fallback); });
}
PyObject* name(const Ptr& c) {
    return field_of(c, {cm::Kind::score}, [](const cm::Component& n) { return to_py(n.name); });
}
PyObject* objective(const Ptr& c) {
    return field_of(c, {cm::Kind::score},
                    [](const cm::Component& n) { return to_py(n.objective); });
}
PyObject* pattern(const Ptr& c) {
    return field_of(c, {cm::Kind::selector},
                    [](const cm::Component& n) { return to_py(n.pattern); });
}
PyObject* separator(const Ptr& c) {
    return field_of(c, {cm::Kind::selector, cm::Kind::nbt},
                    [](const cm::Component& n) { return component_or_none(n.separator); });
}
PyObject* path(const Ptr& c) {
    return field_of(c, {cm::Kind::nbt}, [](const cm::Component& n) { return to_py(n.path); });
}
template <cm::NbtSource S>
PyObject* source(const Ptr& c) {
    // Three attributes are made from this one template. The one that matches the node's source
    // gives its value, the other two give None.
    return field_of(c, {cm::Kind::nbt}, [](const cm::Component& n) {
        return n.source == S ? to_py(n.source_value) : none();
    });
}
PyObject* interpret(const Ptr& c) {
    return field_of(c, {cm::Kind::nbt}, [](const cm::Component& n) { return to_py(n.interpret); });
}
template <cm::ObjectKind K, class F>
PyObject* object_field(const Ptr& c, F&& get) {
    // Two tests in turn: the node must be an object, and of the kind K. A text node and a player's
    // head both give None for sprite.
    return field_of(c, {cm::Kind::object},
                    [&](const cm::Component& n) { return n.object == K ? get(n) : none(); });
}
PyObject* atlas(const Ptr& c) {
    return object_field<cm::ObjectKind::atlas>(
        c, [](const cm::Component& n) { return to_py(n.atlas); });
}
PyObject* sprite(const Ptr& c) {
    return object_field<cm::ObjectKind::atlas>(
        c, [](const cm::Component& n) { return to_py(n.sprite); });
}
PyObject* player(const Ptr& c) {
    return object_field<cm::ObjectKind::player>(
        c, [](const cm::Component& n) { return data_to_python(n.player); });
}
PyObject* hat(const Ptr& c) {
    return object_field<cm::ObjectKind::player>(
        c, [](const cm::Component& n) { return to_py(n.hat); });
}

PyObject* color(const Ptr& c) {
    return c->style.color ? wrap<TextColor>(*c->style.color) : none();
}
PyObject* shadow_color(const Ptr& c) {
    if (!c->style.shadow_color) return none();
    const std::uint32_t v = *c->style.shadow_color;
    // Unpacks the stored ARGB into (r, g, b, a), the order that the shadow_color argument takes,
    // so the attribute can be passed back in.
    return Py_BuildValue("(iiii)", v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24);
}
template <std::size_t Row>
PyObject* flag(const Ptr& c) {
    const std::optional<bool>& f = c->style.flags[Row];
    // Three states: None for inherited, otherwise True or False.
    return f ? to_py(*f) : none();
}
PyObject* font(const Ptr& c) {
    return str_or_none(c->style.font);
}
PyObject* insertion(const Ptr& c) {
    return str_or_none(c->style.insertion);
}
PyObject* click_event(const Ptr& c) {
    return c->style.click ? wrap<ClickPtr>(c->style.click) : none();
}
PyObject* hover_event(const Ptr& c) {
    return c->style.hover ? wrap<HoverPtr>(c->style.hover) : none();
}
PyObject* children(const Ptr& c) {
    return tuple_of(c->children);
}

// Guards the five flag getters in the table below and the five entries in with_style; a sixth
// decoration must be added in both places.
static_assert(decorations.size() == 5);
// The flags take their names from kStyleKeywords, so an attribute is called the same as the
// keyword that sets it. The empty last entry ends the table.
PyGetSetDef component_getset[] = {
    getter_def<kind>("kind"),
    getter_def<content>("content"),
    getter_def<key>("key"),
    getter_def<args>("args"),
    getter_def<fallback>("fallback"),
    getter_def<name>("name"),
    getter_def<objective>("objective"),
    getter_def<pattern>("pattern"),
    getter_def<separator>("separator"),
    getter_def<path>("path"),
    getter_def<source<cm::NbtSource::block>>("block"),
    getter_def<source<cm::NbtSource::entity>>("entity"),
    getter_def<source<cm::NbtSource::storage>>("storage"),
    getter_def<interpret>("interpret"),
    getter_def<atlas>("atlas"),
    getter_def<sprite>("sprite"),
    getter_def<player>("player"),
    getter_def<hat>("hat"),
    getter_def<color>("color"),
    getter_def<shadow_color>("shadow_color"),
    getter_def<flag<0>>(kStyleKeywords.params[kFirstFlag + 0]),
    getter_def<flag<1>>(kStyleKeywords.params[kFirstFlag + 1]),
    getter_def<flag<2>>(kStyleKeywords.params[kFirstFlag + 2]),
    getter_def<flag<3>>(kStyleKeywords.params[kFirstFlag + 3]),
    getter_def<flag<4>>(kStyleKeywords.params[kFirstFlag + 4]),
    getter_def<font>("font"),
    getter_def<insertion>("insertion"),
    getter_def<click_event>("click_event"),
    getter_def<hover_event>("hover_event"),
    getter_def<children>("children"),
    {},
};

// ---- Component: edits -----------------------------------------------------------------------

constexpr Callable kWithStyle =
    kComponentClass
        .method("with_style", {keyword("color"), keyword("shadow_color"), keyword("bold"),
                               keyword("italic"), keyword("underlined"), keyword("strikethrough"),
                               keyword("obfuscated"), keyword("font"), keyword("insertion"),
                               keyword("click_event"), keyword("hover_event")})
        .documented(
            "The component with the style fields given changed: each to its new value, or\n"
            "cleared (inherited again) by None. Fields not given stay.");
// with_style has to take the constructors' style keywords in the same order, without children. The
// count equals kChildren, which is 11, because children is the last of them.
static_assert([] {
    for (std::size_t i = 0; i < kWithStyle.count; ++i) {
        if (std::string_view(kWithStyle.params[i]) != kStyleKeywords.params[i]) return false;
    }
    return kWithStyle.count == kChildren;
}());

using FlagChange = Change<std::optional<bool>>;

// Collects the changes as a mask of fields and a style with their new values. For
// with_style(color="red", bold=None) the mask has color_field and flag_field(0), values.color is
// red and values.flags[0] is empty, which clears bold.
PyObject* with_style(const Ptr& node, Change<ColorArg> color, Change<ShadowArg> shadow,
                     FlagChange bold, FlagChange italic, FlagChange underlined,
                     FlagChange strikethrough, FlagChange obfuscated,
                     Change<std::optional<std::string_view>> font,
                     Change<std::optional<std::string_view>> insertion, Change<ClickArg> click,
                     Change<HoverArg> hover) {
    cm::StyleChanges changes;
    cm::TextStyle& v = changes.values;
    // Marks the field and reports whether it was given. Fields that are not marked keep what the
    // node has, so a value must not be set without its mark.
    const auto take = [&](bool given, std::uint32_t field) {
        if (given) changes.fields |= field;
        return given;
    };
    if (take(color.given, cm::color_field)) v.color = color.arg.value;
    if (take(shadow.given, cm::shadow_color_field)) v.shadow_color = shadow.arg.value;
    // In the order of the decorations table, since the index chooses both flag_field and the flag.
    const std::array<const FlagChange*, 5> flags = {&bold, &italic, &underlined, &strikethrough,
                                                    &obfuscated};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (take(flags[i]->given, cm::flag_field(i))) v.flags[i] = flags[i]->arg;
    }
    // take has to stand first: font=None must still mark the field, and the empty value then
    // clears it. With the operands swapped, None would change nothing.
    if (take(font.given, cm::font_field) && font.arg) v.font = text_of(*font.arg);
    if (take(insertion.given, cm::insertion_field) && insertion.arg) {
        v.insertion = text_of(*insertion.arg);
    }
    if (take(click.given, cm::click_field)) v.click = click.arg.value;
    if (take(hover.given, cm::hover_field)) v.hover = hover.arg.value;
    return built_result(cm::with_style(node, changes));
}

// append(*children): the binder has no variable arguments, so this entry takes them itself.
PyObject* append_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        // An empty tuple of names is the same as none, so its size is looked at and not just the
        // pointer.
        if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) > 0) {
            PyErr_SetString(PyExc_TypeError, msg::ext::kNoKeywords);
            return nullptr;
        }
        Ptr node;
        if (!take_value(self, node)) return nullptr;
        const Py_ssize_t n = PyVectorcall_NARGS(nargs);
        // All arguments are converted before the edit, so a wrong one raises without any new node
        // being built.
        std::vector<Ptr> children(static_cast<std::size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!to_component(args[i], children[static_cast<std::size_t>(i)])) return nullptr;
        }
        return built_result(cm::append(node, children));
    });
}

constexpr const char* kAppendDoc =
    "append($self, *children)\n--\n\n"
    "The component with `children` (components or str) added after its own.";

constexpr Callable kCompact = kComponentClass.method("compact").documented(
    "The same display and the same events with fewer nodes: empty texts go, style that an\n"
    "ancestor already sets goes, texts of one style join, and wrappers without style give\n"
    "way to what they hold.");
constexpr Callable kWalk = kComponentClass.method("walk").documented(
    "The component and every component it shows, in reading order: each node, then its\n"
    "arguments, then its children (separators and hover texts are not visited).");
constexpr Callable kJoin =
    kComponentClass.static_method("join", {"separator", "items"})
        .documented(
            "A text component \"\" holding `items` (components or str) with `separator` (a\n"
            "component, a str or None) between each two.");
constexpr Callable kReplaceText =
    kComponentClass.method("replace_text", {"pattern", "replacement", keyword("count", "0")})
        .documented(
            "The component with matches of `pattern` (a str, matched literally, or a compiled\n"
            "regular expression) in the text it shows replaced, also where a match spans\n"
            "children: by `replacement`, a str, a Component or a callable taking the match and\n"
            "returning either. A replacement takes the look of the text where its match starts;\n"
            "every character left keeps its look and its events. Texts are matched run by run:\n"
            "other contents (translations, keybinds, scores ...) end a run. `count` limits the\n"
            "replacements (0: all).");

PyObject* compact(const Ptr& node) {
    return wrap_component(cm::compact(node));
}

PyObject* walk(const Ptr& node) {
    // The vector holds a shared pointer to each node while the list is made from it.
    const std::vector<Ptr> nodes = cm::walk(node);
    return list_of(nodes.size(), [&](std::size_t i) { return wrap_component(nodes[i]); });
}

PyObject* join(ObjectArg separator, ComponentsArg items) {
    // Stays null when the separator is None, which means that nothing goes between the items.
    Ptr sep;
    if (separator.obj != Py_None && !to_component(separator.obj, sep)) {
        Args::prefix_type_error("separator");
        return nullptr;
    }
    // The result is a new tree and may be too deep even when its items are not, hence the
    // conversion through built_result.
    return built_result(cm::join(sep, items.items));
}

// The compiled pattern: a str is matched literally.
Ref compiled_pattern(PyObject* pattern) {
    if (PyUnicode_Check(pattern)) {
        const Ref re = Ref::steal(PyImport_ImportModule("re"));
        if (!re) return {};
        // Escaping makes the characters special to regular expressions literal, so the pattern
        // "a.b" matches "a.b" but not "axb".
        const Ref escaped = Ref::steal(PyObject_CallMethod(re.get(), "escape", "O", pattern));
        if (!escaped) return {};
        return Ref::steal(PyObject_CallMethod(re.get(), "compile", "O", escaped.get()));
    }
    // Any object with a finditer method will do, so compiled patterns from other libraries work
    // too. What its matches return is checked in replace_text for that reason.
    const int has = PyObject_HasAttrStringWithError(pattern, "finditer");
    if (has < 0) return {};
    if (has == 0) {
        PyErr_Format(PyExc_TypeError, msg::ext::kPatternType, type_name(pattern));
        Args::prefix_type_error("pattern");
        return {};
    }
    // Takes a reference of its own, so both branches return a Ref that the caller owns.
    return Ref::borrow(pattern);
}

// Reads match.span() as two integers. They are offsets in characters of the Python str, and the
// caller checks their range.
bool match_span(PyObject* match, Py_ssize_t& start, Py_ssize_t& end) {
    const Ref span = Ref::steal(PyObject_CallMethod(match, "span", nullptr));
    if (!span) return false;
    return PyArg_ParseTuple(span.get(), "nn", &start, &end) != 0;
}

// Works in three steps: take the shown text apart into runs, search each run for matches and
// collect the edits, then apply them in one go. The node is immutable, so Python code that runs
// during the search cannot shift the offsets already collected.
PyObject* replace_text(const Ptr& node, ObjectArg pattern, ObjectArg replacement, CountArg limit) {
    const std::size_t count = limit.value;
    const Ref compiled = compiled_pattern(pattern.obj);
    if (!compiled) return nullptr;
    Ptr fixed;
    // A str or a component is a fixed replacement; anything else has to be callable. The check
    // comes before the search, so a wrong replacement raises even when nothing matches.
    const bool call = !PyUnicode_Check(replacement.obj) && !is_a<Ptr>(replacement.obj);
    if (call && !PyCallable_Check(replacement.obj)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kReplacementType, type_name(replacement.obj));
        Args::prefix_type_error("replacement");
        return nullptr;
    }
    if (!call && !to_component(replacement.obj, fixed)) return nullptr;

    const cm::DisplayedText text = cm::displayed_text(node);
    std::vector<cm::TextEdit> edits;
    for (std::size_t run = 0; run < text.runs.size(); ++run) {
        const std::string& utf8 = text.runs[run];
        // The search runs on a Python str, so the offsets count characters and not UTF-8 bytes: in
        // "é1" the digit starts at 1, though it is the third byte.
        const Ref str = Ref::steal(
            PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr));
        if (!str) return nullptr;
        const Py_ssize_t length = PyUnicode_GET_LENGTH(str.get());
        const Ref matches =
            Ref::steal(PyObject_CallMethod(compiled.get(), "finditer", "O", str.get()));
        const Ref it = matches ? Ref::steal(PyObject_GetIter(matches.get())) : Ref();
        if (!it) return nullptr;
        // Starts again at 0 for each run, since offsets are counted within the run.
        Py_ssize_t last_end = 0;
        // edits grows over all runs, so the limit holds for the whole component. With count 2 and
        // two matches in the first run, later runs add nothing.
        while (count == 0 || edits.size() < count) {
            const Ref match = Ref::steal(PyIter_Next(it.get()));
            if (!match) {
                // PyIter_Next returns null both at the end and on an error, and the pending
                // exception tells them apart.
                if (PyErr_Occurred()) return nullptr;
                break;
            }
            Py_ssize_t start = 0, end = 0;
            if (!match_span(match.get(), start, end)) return nullptr;
            // Matches have to come in order, inside the run and without overlap; starting last_end
            // at 0 also refuses a negative start. A start equal to last_end is allowed because of
            // empty matches: x* on "axb" gives (0,0), (1,2), (2,2) and (3,3).
            if (start < last_end || end < start || end > length) {
                PyErr_Format(PyExc_ValueError, msg::ext::kBadMatch, start, end, length);
                return nullptr;
            }
            last_end = end;
            // A fixed replacement is one node shared by all edits. With a callable, fixed is null
            // and the pointer is set from the result below.
            Ptr with = fixed;
            if (call) {
                const Ref result = Ref::steal(PyObject_CallOneArg(replacement.obj, match.get()));
                if (!result) return nullptr;
                // The result gets the same two types as a fixed replacement, so a callable that
                // returns None is an error and not a deletion; an empty str deletes.
                if (!PyUnicode_Check(result.get()) && !is_a<Ptr>(result.get())) {
                    if (!PyErr_Occurred()) {
                        PyErr_Format(PyExc_TypeError, msg::ext::kReplacementResult,
                                     type_name(result.get()));
                    }
                    return nullptr;
                }
                if (!to_component(result.get(), with)) return nullptr;
            }
            // Pushed in order of run and then of position, with no overlaps, as the test above
            // ensures.
            edits.push_back({run, static_cast<std::size_t>(start), static_cast<std::size_t>(end),
                             std::move(with)});
        }
    }
    // Offsets refer to the text as it was taken apart, so the edits go in together with that text
    // and not one by one.
    return built_result(cm::replace_text(node, text, edits));
}

constexpr Callable kReduce = kComponentClass.method("__reduce__");
constexpr Callable kCopy = kComponentClass.method("__copy__");
constexpr Callable kDeepCopy = kComponentClass.method("__deepcopy__", {"memo"});
constexpr Callable kHash = kComponentClass.method("__hash__");
constexpr Callable kClickReduce = kClickClass.method("__reduce__");
constexpr Callable kClickCopy = kClickClass.method("__copy__");
constexpr Callable kClickDeepCopy = kClickClass.method("__deepcopy__", {"memo"});
constexpr Callable kClickHash = kClickClass.method("__hash__");
constexpr Callable kHoverReduce = kHoverClass.method("__reduce__");
constexpr Callable kHoverCopy = kHoverClass.method("__copy__");
constexpr Callable kHoverDeepCopy = kHoverClass.method("__deepcopy__", {"memo"});
constexpr Callable kHoverHash = kHoverClass.method("__hash__");

// The class's own entries; the files beside this one add theirs (component_shared.h).
PyMethodDef own_methods[] = {
    styled_def<kText, text_contents>(),
    styled_def<kTranslatable, translatable_contents>(),
    styled_def<kKeybind, keybind_contents>(),
    styled_def<kScore, score_contents>(),
    styled_def<kSelector, selector_contents>(),
    styled_def<kNbt, nbt_contents>(),
    styled_def<kObject, object_contents>(),
    method_def<kJoin, join>(),
    {"append", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&append_entry)),
     METH_FASTCALL | METH_KEYWORDS, kAppendDoc},
    method_def<kWithStyle, with_style>(),
    method_def<kReplaceText, replace_text>(),
    method_def<kCompact, compact>(),
    method_def<kWalk, walk>(),
    method_def<kReduce, reduce_component>(),
    method_def<kCopy, same_object<Ptr>>(),
    method_def<kDeepCopy, same_object_memo<Ptr>>(),
    method_def<kHash, hash_method<Ptr>>(),
    {},
};

PyGetSetDef click_getset[] = {
    getter_def<click_action>("action"),
    getter_def<click_value_getter>("value"),
    {},
};
PyMethodDef click_methods[] = {
    method_def<kClickReduce, reduce_click>(),
    method_def<kClickCopy, same_object<ClickPtr>>(),
    method_def<kClickDeepCopy, same_object_memo<ClickPtr>>(),
    method_def<kClickHash, hash_method<ClickPtr>>(),
    {},
};
PyGetSetDef hover_getset[] = {
    getter_def<hover_action>("action"),
    getter_def<hover_value_getter>("value"),
    {},
};
PyMethodDef hover_methods[] = {
    method_def<kHoverReduce, reduce_hover>(),
    method_def<kHoverCopy, same_object<HoverPtr>>(),
    method_def<kHoverDeepCopy, same_object_memo<HoverPtr>>(),
    method_def<kHoverHash, hash_method<HoverPtr>>(),
    {},
};

// Static, because the function object made in register_components keeps a pointer to this entry.
PyMethodDef restore_def = method_def<kRestore, restore>();

// A class of values: the frame's class with the hash slot set, which the frame leaves unset
// for classes with an equality. The class dictionary holds __hash__ as a method (see the method
// tables), so the interpreter keeps the class hashable.
template <class T>
PyTypeObject* value_class(const ClassSpec& spec) {
    // The instance size and the deallocator both go by T, so the type must be used with that same
    // T in take_value and wrap.
    PyTypeObject* type = make_class(spec, sizeof(Instance<T>), &dealloc<T>);
    if (type == nullptr) return nullptr;
    type->tp_hash = &value_hash<T>;
    // Tells the interpreter to drop what it has cached about the type, which is needed after a
    // slot is changed directly.
    PyType_Modified(type);
    return type;
}

}  // namespace

PyObject* wrap_component(Ptr node) {
    return wrap<Ptr>(std::move(node));
}

// Builds a new tree of Python objects, or returns null with an exception set. Kinds that Python
// does not tell apart fall together: the four integer widths become int, and the number arrays
// become lists.
PyObject* data_to_python(const cm::Data& d) {
    using T = cm::Data::Type;
    switch (d.type) {
        case T::null:
            return none();
        case T::boolean:
            return to_py(d.flag);
        case T::byte:
        case T::short_:
        case T::int_:
        case T::long_:
            return PyLong_FromLongLong(d.integer);
        case T::float_:
        case T::double_:
            return to_py_float(d.real);
        case T::number:
            // The text decides the type: "12" becomes an int with all its digits, while "1.0" and
            // "1e3" become floats from the stored real value.
            if (is_integer_literal(d.text)) return PyLong_FromString(d.text.c_str(), nullptr, 10);
            return to_py_float(d.real);
        case T::string:
            return to_py(d.text);
        case T::list:
            return list_of(d.items.size(),
                           [&](std::size_t i) { return data_to_python(d.items[i]); });
        case T::byte_array:
        case T::int_array:
        case T::long_array:
            // The elements of these arrays are plain integers, so they are read directly and not
            // through another call of this function.
            return list_of(d.items.size(),
                           [&](std::size_t i) { return PyLong_FromLongLong(d.items[i].integer); });
        case T::compound: {
            Ref dict = Ref::steal(PyDict_New());
            if (!dict) return nullptr;
            // Keys and values stand in two vectors with matching indices; the loop stops at the
            // shorter one. When a key occurs twice, the later value stays.
            for (std::size_t i = 0; i < d.items.size() && i < d.keys.size(); ++i) {
                const Ref key = Ref::steal(to_py(d.keys[i]));
                const Ref value = Ref::steal(data_to_python(d.items[i]));
                if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) {
                    return nullptr;
                }
            }
            return dict.release();
        }
    }
    return none();
}

namespace {

// Every entry of the class, null-terminated, made once.
PyMethodDef* component_methods() {
    // Built on the first call and not changed after that, so the data pointer stays valid. It has
    // to, because the interpreter's method objects refer to these entries.
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> all;
        // Stops at the empty last entry without copying it; an end mark in the middle would hide
        // the reading and writing methods added next.
        for (const PyMethodDef* m = own_methods; m->ml_name != nullptr; ++m) all.push_back(*m);
        add_reading_methods(all);
        add_writing_methods(all);
        all.push_back({});
        return all;
    }();
    return methods.data();
}

}  // namespace

template <>
PyTypeObject* type_of<Ptr>() {
    // Keeps the type after the first success. After a failure it stays null, and the next call
    // tries again.
    static PyTypeObject* type = nullptr;
    if (type == nullptr) {
        type = value_class<Ptr>({.name = kComponentClass.name,
                                 .constructor = {nullptr,
                                                 "A text component, immutable: its contents, its "
                                                 "style and its children, as the game models "
                                                 "them. Made by Component.text(), "
                                                 ".translatable(), .keybind(), .score(), "
                                                 ".selector(), .nbt() and .object()."},
                                 .methods = component_methods(),
                                 .getset = component_getset,
                                 .repr = special_entry<component_repr>,
                                 .richcompare = value_compare<Ptr>});
    }
    return type;
}

template <>
PyTypeObject* type_of<ClickPtr>() {
    static PyTypeObject* type = nullptr;
    if (type == nullptr) {
        type = value_class<ClickPtr>({.name = kClickClass.name,
                                      .constructor = constructor_def<kClickNew, new_click>(),
                                      .methods = click_methods,
                                      .getset = click_getset,
                                      .repr = special_entry<click_repr>,
                                      .richcompare = value_compare<ClickPtr>});
    }
    return type;
}

template <>
PyTypeObject* type_of<HoverPtr>() {
    static PyTypeObject* type = nullptr;
    if (type == nullptr) {
        type = value_class<HoverPtr>({.name = kHoverClass.name,
                                      .constructor = constructor_def<kHoverNew, new_hover>(),
                                      .methods = hover_methods,
                                      .getset = hover_getset,
                                      .repr = special_entry<hover_repr>,
                                      .richcompare = value_compare<HoverPtr>});
    }
    return type;
}

bool register_components(PyObject* module) {
    // Adding a class also makes its type through type_of, so a failure there stops the
    // registration with the exception set.
    if (!add_class<Ptr>(module) || !add_class<ClickPtr>(module) || !add_class<HoverPtr>(module)) {
        return false;
    }
    // Private: pickles name it, users do not.
    const Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return false;
    Ref function = Ref::steal(PyCMethod_New(&restore_def, module, module_name.get(), nullptr));
    if (!function || PyObject_SetAttrString(module, restore_def.ml_name, function.get()) < 0) {
        return false;
    }
    // Gives up the Ref without releasing the reference, so the pointer that reduce_to uses stays
    // valid even if the attribute is deleted from the module.
    restore_function = function.release();
    return register_component_writers(module);
}

}  // namespace vorlet::py
