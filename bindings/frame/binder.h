// The one argument binder: matches a call's arguments to a callable's parameter list, converts
// them, and formats every argument error of the module.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/frame.h"

namespace vorlet::py {

// ---- callables ------------------------------------------------------------------------------

enum class Kind { Function, Method, Static, Constructor };

// One parameter as a callable declares it: a bare name (positional-or-keyword), or
// keyword(name) / keyword(name, default) for a keyword-only one. A default is written as the
// Python literal that the text signature shows ("12.0", "True", "'left'", "None"); the binder
// makes that literal's object and converts it as if the caller had passed it, so the default
// has one home. Without one, a parameter past the required ones takes its type's empty value
// (see callable.h).
struct Param {
    const char* name = nullptr;
    const char* default_text = nullptr;
    bool keyword_only = false;

    constexpr Param(const char* param_name) : name(param_name) {}  // NOLINT: names convert
    constexpr Param(const char* param_name, const char* text, bool keyword)
        : name(param_name), default_text(text), keyword_only(keyword) {}
};

constexpr Param keyword(const char* name, const char* default_text = nullptr) {
    return {name, default_text, true};
}

// The positional-or-keyword parameters of a list: a count of required parameters never
// reaches past them.
constexpr std::size_t count_positional(std::initializer_list<Param> list) {
    std::size_t n = 0;
    for (const Param& p : list) n += !p.keyword_only;
    return n;
}

// One callable as Python sees it: its kind, where it lives, its name and its parameters (the
// first `positional` positional-or-keyword, the first `required` of them without a default;
// the rest keyword-only). Its text signature, its method-table entry and its name in argument
// errors all come from here (see callable.h).
struct Callable {
    static constexpr std::size_t kMaxParams = 16;

    Kind kind = Kind::Function;
    const char* owner = nullptr;  // the class; null for a module function
    const char* name = nullptr;   // "__new__" for a constructor
    std::array<const char*, kMaxParams> params{};
    std::array<const char*, kMaxParams> defaults{};  // null: the type's empty value
    std::size_t count = 0;
    std::size_t positional = 0;
    std::size_t required = 0;
    const char* doc = nullptr;  // the documentation after the text signature, if any

    constexpr Callable(Kind k, const char* owner_name, const char* callable_name,
                       std::initializer_list<Param> list, std::size_t required_count)
        : kind(k), owner(owner_name), name(callable_name), count(list.size()) {
        std::size_t i = 0;
        for (const Param& p : list) {
            if (!p.keyword_only && i > positional) throw "a positional parameter after keywords";
            if (!p.keyword_only) ++positional;
            defaults.at(i) = p.default_text;
            params.at(i++) = p.name;  // at(): too many fails to compile
        }
        required = required_count;
        if (required > positional) throw "a required parameter after the optional ones";
    }

    // The same callable with documentation.
    constexpr Callable documented(const char* text) const {
        Callable c = *this;
        c.doc = text;
        return c;
    }
};

constexpr Callable function(const char* name, std::initializer_list<Param> params = {}) {
    return {Kind::Function, nullptr, name, params, count_positional(params)};
}
// Parameters after the first `required` take their defaults.
constexpr Callable function(const char* name, std::initializer_list<Param> params,
                            std::size_t required) {
    return {Kind::Function, nullptr, name, params, required};
}

// The callables of one class.
struct Owner {
    const char* name;

    constexpr Callable method(const char* method_name,
                              std::initializer_list<Param> params = {}) const {
        return method(method_name, params, count_positional(params));
    }
    constexpr Callable method(const char* method_name, std::initializer_list<Param> params,
                              std::size_t required) const {
        return {Kind::Method, name, method_name, params, required};
    }
    constexpr Callable static_method(const char* method_name,
                                     std::initializer_list<Param> params = {}) const {
        return static_method(method_name, params, count_positional(params));
    }
    constexpr Callable static_method(const char* method_name, std::initializer_list<Param> params,
                                     std::size_t required) const {
        return {Kind::Static, name, method_name, params, required};
    }
    constexpr Callable constructor(std::initializer_list<Param> params = {}) const {
        return constructor(params, count_positional(params));
    }
    // Parameters after the first `required` take their defaults.
    constexpr Callable constructor(std::initializer_list<Param> params,
                                   std::size_t required) const {
        return {Kind::Constructor, name, "__new__", params, required};
    }
};

// "Vorlet.parse()" or "strip_codes()", as argument errors name a callable.
std::string display_name(const Callable& c);

// ---- conversions: each returns false with an exception set ----------------------------------

// Raises TypeError "'{T}' object cannot be converted to '{target}'".
void raise_cannot_convert(PyObject* obj, const char* target);

bool convert(PyObject* obj, std::string_view& out);  // str and subclasses, zero-copy UTF-8

// A str in the interpreter's own storage (1, 2 or 4 bytes per code point), for scans that need
// no UTF-8. Lone surrogates (2- and 4-byte kinds only) are not looked for here, so that a scan
// can find them in its own pass; it must then refuse the str by raise_surrogate_error().
struct StrUnits {
    PyObject* str = nullptr;  // borrowed: the call holds its arguments
    int kind = PyUnicode_1BYTE_KIND;
    const void* data = nullptr;
    std::size_t length = 0;

    // What the UTF-8 conversion raises for a lone surrogate: the interpreter's UnicodeEncodeError.
    void raise_surrogate_error() const;
};
bool convert(PyObject* obj, StrUnits& out);
bool convert(PyObject* obj, std::uint32_t& out);
bool convert(PyObject* obj, float& out);
bool convert(PyObject* obj, bool& out);

template <class T>
bool convert(PyObject* obj, std::optional<T>& out) {
    if (obj == Py_None) {
        out.reset();
        return true;
    }
    T value{};
    if (!convert(obj, value)) return false;
    out = value;
    return true;
}

// One of the module's own objects for the duration of a call: a reference of its own (a
// receiver or an argument may lose its other references while the call runs Python code) and
// a hold, shared for `const T`, exclusive for `T`.
template <class T>
class Held {
  public:
    using Value = std::remove_const_t<T>;

    bool take(PyObject* obj);
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

  private:
    Ref ref_;  // declared first: the hold inside the object is released before the object
    Hold hold_;
    T* value_ = nullptr;
};

// Raises TypeError for an instance that no constructor of the module made.
void raise_not_initialised(PyTypeObject* type);

template <class T>
bool Held<T>::take(PyObject* obj) {
    PyTypeObject* type = type_of<Value>();
    if (type == nullptr) return false;
    if (Py_TYPE(obj) != type) {
        raise_cannot_convert(obj, class_name(type));
        return false;
    }
    Instance<Value>* inst = instance_of<Value>(obj);
    if (!inst->made) {
        raise_not_initialised(type);
        return false;
    }
    const bool held =
        std::is_const_v<T> ? hold_.acquire_shared(inst->hold) : hold_.acquire_exclusive(inst->hold);
    if (!held) return false;
    ref_ = Ref::borrow(obj);
    value_ = &inst->value;
    return true;
}

template <class T>
bool convert(PyObject* obj, Held<T>& out) {
    return out.take(obj);
}

// One of the module's objects, held as Held does, or nothing for None.
template <class T>
class MaybeHeld {
  public:
    bool take(PyObject* obj) {
        if (obj == Py_None || held_.emplace().take(obj)) return true;
        held_.reset();
        return false;
    }
    T* get() const { return held_ ? &**held_ : nullptr; }

  private:
    std::optional<Held<T>> held_;
};

template <class T>
bool convert(PyObject* obj, MaybeHeld<T>& out) {
    return out.take(obj);
}

// ---- binding --------------------------------------------------------------------------------

// A call's arguments matched to the parameters of one callable. Each slot owns a reference to
// its argument until the call ends: conversions run Python code (__index__, __float__, a numpy
// __bool__) that may drop the caller's references, for example by clearing the keyword dict
// of a constructor call or the argument tuple of a functools.partial.
class Args {
  public:
    // A vector call: positional arguments, then the values of the keyword names.
    Args(const Callable& c, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    // A constructor call: an argument tuple and an optional keyword dictionary.
    Args(const Callable& c, PyObject* args, PyObject* kwargs);

    bool ok() const { return ok_; }

    // Converts parameter i into out, leaving out as it is when the parameter was not given.
    // An exactly-TypeError failure is re-raised as "argument '<name>': <message>".
    // A parameter with a default of its own converts that default instead, which its slot
    // then holds: what a conversion gives (a str's text) may point into it until the call ends.
    template <class T>
    bool get(std::size_t i, T& out) const {
        if (!slots_[i]) {
            if (!callable_.defaults[i]) return true;
            slots_[i] = default_object(callable_.defaults[i]);
            if (!slots_[i]) return false;
        }
        if (convert(slots_[i].get(), out)) return true;
        prefix_type_error(callable_.params[i]);
        return false;
    }

    // The object of a default's literal: None, True, False, a quoted str, an int or a float.
    static Ref default_object(const char* text);

    // Re-raises an exactly-TypeError failure of parameter `name`'s conversion as
    // "argument '<name>': <message>".
    static void prefix_type_error(const char* name);

  private:
    bool place_positional(Py_ssize_t nargs);
    bool place_keyword(PyObject* name, PyObject* value);
    bool check_required();
    const Callable& callable_;
    mutable std::array<Ref, Callable::kMaxParams> slots_{};
    bool ok_ = false;
};

}  // namespace vorlet::py
