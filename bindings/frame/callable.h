// Entry points made from one declaration per callable: a Callable (kind, owner, name,
// parameters) and the C++ function that does the work. The function's parameter types say how
// each argument converts; a method's first parameter is its receiver. A reference parameter is
// one of the module's objects, held shared when const and exclusively otherwise; a pointer
// parameter is the same or None (a null pointer). A parameter past the required ones takes its
// type's empty value (None for an optional or a pointer, False for a bool, or what a type with
// a `default_text` member starts as), which is also the default its text signature shows.
//
//   constexpr Callable kMeasure = kFontSystemClass.method("measure", {"text", "size"});
//   PyObject* measure(const FontSystem& fonts, std::string_view text, float size);
//   ... method_def<kMeasure, measure>() ...   // "measure($self, text, size)\n--\n\n"
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/binder.h"

namespace vorlet::py {
namespace detail {

template <class F>
struct FunctionTraits;
template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
};

// Where a converted parameter lives during the call.
template <class P>
struct StorageOf {
    using type = std::remove_cvref_t<P>;
};
template <class T>
struct StorageOf<T&> {
    using type = Held<T>;
};
template <class T>
struct StorageOf<T*> {
    using type = MaybeHeld<T>;
};
// A parameter type may name the storage it is converted into and made from, e.g. a view of a
// buffer that the storage exports for the call.
template <class P>
requires requires {
    typename P::Storage;
}
struct StorageOf<P> {
    using type = typename P::Storage;
};
template <class P>
using Storage = typename StorageOf<P>::type;

template <class S>
decltype(auto) value_of(S& stored) {
    return stored;
}
template <class T>
T& value_of(Held<T>& held) {
    return *held;
}
template <class T>
T* value_of(MaybeHeld<T>& held) {
    return held.get();
}

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// How a text signature shows the default of a parameter of this type; null for none.
template <class P>
constexpr const char* default_text() {
    using S = Storage<P>;
    if constexpr (std::is_same_v<S, bool>) {
        return "False";
    } else if constexpr (is_optional<S> || std::is_pointer_v<P>) {
        return "None";
    } else if constexpr (requires { S::default_text; }) {
        return S::default_text;
    } else {
        return nullptr;
    }
}

// Storage whose conversion runs no Python code: it cannot drop the caller's references, so its
// argument needs none of the call's own.
template <class S>
inline constexpr bool converts_without_python =
    std::is_same_v<S, StrUnits> || std::is_same_v<S, std::string_view>;

// The parameter types of Impl after its receiver, if it has one.
template <const Callable& C, auto Impl>
struct ParamsOf {
    using All = typename FunctionTraits<decltype(Impl)>::Params;
    static constexpr std::size_t receivers = C.kind == Kind::Method ? 1 : 0;
    static_assert(std::tuple_size_v<All> == C.count + receivers,
                  "the function's parameters differ from the callable's");

    template <std::size_t... I>
    static constexpr bool all_convert_without_python(std::index_sequence<I...>) {
        return (converts_without_python<Storage<std::tuple_element_t<I + receivers, All>>> && ...);
    }
    // A call of exactly its positional parameters, all converted without Python code, can take
    // them as the caller passed them and the keyword-only rest from their defaults.
    static constexpr bool takes_arguments_as_passed =
        C.positional > 0 && all_convert_without_python(std::make_index_sequence<C.positional>{});

    template <std::size_t... I>
    static constexpr std::array<const char*, C.count> defaults(std::index_sequence<I...>) {
        return {default_text<std::tuple_element_t<I + receivers, All>>()...};
    }
    static constexpr std::array<const char*, C.count> default_texts =
        defaults(std::make_index_sequence<C.count>{});
};

// Writes "name($self, a, *, b=None)\n--\n\n" and the documentation to out (when not null);
// returns its length.
template <const Callable& C, auto Impl>
constexpr std::size_t write_text_signature(char* out) {
    std::size_t n = 0;
    auto put = [&](const char* s) {
        for (; *s; ++s, ++n) {
            if (out) out[n] = *s;
        }
    };
    const auto& defaults = ParamsOf<C, Impl>::default_texts;
    put(C.kind == Kind::Constructor ? C.owner : C.name);
    put("(");
    if (C.kind == Kind::Method) put(C.count ? "$self, " : "$self");
    for (std::size_t i = 0; i < C.count; ++i) {
        if (i > 0) put(", ");
        if (i == C.positional) put("*, ");
        put(C.params[i]);
        if (C.defaults[i] != nullptr) {
            put("=");
            put(C.defaults[i]);
        } else if (i >= C.required) {
            if (defaults[i] == nullptr) throw "an optional parameter without an empty value";
            put("=");
            put(defaults[i]);
        }
    }
    put(")\n--\n\n");
    if (C.doc) put(C.doc);
    return n;
}

template <const Callable& C, auto Impl>
struct TextSignature {
    static constexpr std::size_t length = write_text_signature<C, Impl>(nullptr);
    static constexpr std::array<char, length + 1> text = [] {
        std::array<char, length + 1> out{};
        write_text_signature<C, Impl>(out.data());
        return out;
    }();
};

// The object of parameter I's default, made once and kept for the process (a constant, as a
// function's __defaults__ are); null for a parameter whose default is its type's empty value,
// and null with an exception set when it cannot be made.
template <const Callable& C, std::size_t I>
PyObject* default_object() {
    if (C.defaults[I] == nullptr) return nullptr;
    static PyObject* object = nullptr;
    if (object == nullptr) object = Args::default_object(C.defaults[I]).release();
    return object;
}

// Converts self (for a method) and every argument in parameter order, then runs Impl. `args`
// is an Args, or the caller's array when it holds exactly the positional parameters and
// takes_arguments_as_passed (the keyword-only rest then take their defaults).
template <const Callable& C, auto Impl, class Arguments>
auto call(PyObject* self, Arguments args) {
    using Traits = FunctionTraits<decltype(Impl)>;
    using R = typename Traits::Result;
    constexpr std::size_t receivers = ParamsOf<C, Impl>::receivers;
    return [&]<class... P, std::size_t... I>(std::tuple<P...>*, std::index_sequence<I...>)
               -> R {
        std::tuple<Storage<P>...> values;
        [[maybe_unused]] auto take = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
            if constexpr (K < receivers) {
                return convert(self, std::get<K>(values));  // errors name no argument
            } else if constexpr (std::is_same_v<Arguments, PyObject* const*>) {
                constexpr std::size_t param = K - receivers;
                PyObject* arg = param < C.positional ? args[param] : default_object<C, param>();
                if (arg == nullptr) return param >= C.positional && C.defaults[param] == nullptr;
                if (convert(arg, std::get<K>(values))) return true;
                Args::prefix_type_error(C.params[param]);
                return false;
            } else {
                return args->get(K - receivers, std::get<K>(values));
            }
        };
        if (!(take(std::integral_constant<std::size_t, I>{}) && ...)) return error_result<R>();
        return Impl(value_of(std::get<I>(values))...);
    }(static_cast<typename Traits::Params*>(nullptr),
               std::make_index_sequence<std::tuple_size_v<typename Traits::Params>>{});
}

// A call of exactly the positional parameters, each passed as a str (a chat line at a time),
// goes straight to the conversions: the caller holds its arguments until the call returns,
// keyword-only parameters take their defaults, and nothing is left to match or find missing.
// Any other call is matched by Args, which also makes every argument error.
template <const Callable& C, auto Impl>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        if constexpr (ParamsOf<C, Impl>::takes_arguments_as_passed) {
            if (kwnames == nullptr && PyVectorcall_NARGS(nargs) == C.positional) {
                return call<C, Impl>(self, args);
            }
        }
        const Args bound(C, args, nargs, kwnames);
        return bound.ok() ? call<C, Impl>(self, &bound) : nullptr;
    });
}

// The interpreter itself refuses arguments to METH_NOARGS entries.
template <const Callable& C, auto Impl>
PyObject* noargs_entry(PyObject* self, PyObject*) {
    return guard(
        [&]() -> PyObject* { return call<C, Impl>(self, static_cast<const Args*>(nullptr)); });
}

template <const Callable& C, auto Impl>
PyObject* constructor_entry(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guard([&]() -> PyObject* {
        const Args bound(C, args, kwargs);
        return bound.ok() ? call<C, Impl>(nullptr, &bound) : nullptr;
    });
}

// Getters and special methods: Impl takes only the receiver.
inline constexpr Callable kReceiverOnly{Kind::Method, nullptr, nullptr, {}, 0};

template <auto Impl>
auto receiver_entry(PyObject* self) {
    return guard(
        [&] { return call<kReceiverOnly, Impl>(self, static_cast<const Args*>(nullptr)); });
}

template <auto Impl>
PyObject* getter_entry(PyObject* self, void*) {
    return receiver_entry<Impl>(self);
}

}  // namespace detail

template <const Callable& C, auto Impl>
inline constexpr const char* text_signature = detail::TextSignature<C, Impl>::text.data();

// The method-table entry of a function, method or static method.
template <const Callable& C, auto Impl>
PyMethodDef method_def() {
    static_assert(C.kind != Kind::Constructor);
    const int is_static = C.kind == Kind::Static ? METH_STATIC : 0;
    if constexpr (C.count == 0) {
        return {C.name, &detail::noargs_entry<C, Impl>, METH_NOARGS | is_static,
                text_signature<C, Impl>};
    } else {
        return {C.name,
                reinterpret_cast<PyCFunction>(
                    reinterpret_cast<void (*)()>(&detail::fastcall_entry<C, Impl>)),
                METH_FASTCALL | METH_KEYWORDS | is_static, text_signature<C, Impl>};
    }
}

// A class's constructor slot; its text signature is the class documentation.
template <const Callable& C, auto Impl>
constexpr ConstructorDef constructor_def() {
    static_assert(C.kind == Kind::Constructor);
    return {&detail::constructor_entry<C, Impl>, text_signature<C, Impl>};
}

// An attribute getter; attributes carry the documentation "".
template <auto Impl>
PyGetSetDef getter_def(const char* name) {
    return {name, &detail::getter_entry<Impl>, nullptr, "", nullptr};
}

// __repr__, __str__ and __len__.
template <auto Impl>
constexpr auto special_entry = &detail::receiver_entry<Impl>;

}  // namespace vorlet::py
