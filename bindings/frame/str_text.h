// Reading a str's text for the core without the interpreter's UTF-8 conversion: chat arrives as
// a new str per line (and documents fresh from the network), whose UTF-8 form would cost a
// conversion and stay cached in the str.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

#include "frame/binder.h"
#include "units/unit_ascii.h"
#include "units/units_to_utf8.h"

namespace vorlet::py {

// Calls f with the str's own code points (std::uint8_t, char16_t or char32_t units): the readers
// of legacy text work on them, as legacy text holds "§" and so is never ASCII.
template <class F>
PyObject* on_code_points(const StrUnits& text, F&& f) {
    switch (text.kind) {
        case PyUnicode_1BYTE_KIND:
            return f(static_cast<const std::uint8_t*>(text.data));
        case PyUnicode_2BYTE_KIND:
            return f(static_cast<const char16_t*>(text.data));
        default:
            return f(static_cast<const char32_t*>(text.data));
    }
}

// The UTF-8 the interpreter keeps in a str once asked for it; nullptr when it has none yet.
inline const char* cached_utf8(PyObject* str, std::size_t& size) {
    if (PyUnicode_IS_ASCII(str)) {
        size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
        return static_cast<const char*>(PyUnicode_DATA(str));
    }
    const auto* compact = reinterpret_cast<const PyCompactUnicodeObject*>(str);
    size = static_cast<std::size_t>(compact->utf8_length);
    return compact->utf8;
}

// Calls read with the str's text as UTF-8, valid for the call: the UTF-8 the interpreter keeps,
// or else transcoded here by the vector kernels into a buffer of the call's own (on the stack
// for a chat line), which is faster than the interpreter's conversion and leaves no copy behind
// in the str. A lone surrogate raises what the conversion raises.
template <class F>
PyObject* with_utf8(const StrUnits& text, F&& read) {
    std::size_t size = 0;
    if (const char* utf8 = cached_utf8(text.str, size)) return read(std::string_view(utf8, size));
    return on_code_points(text, [&](const auto* in) -> PyObject* {
        using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(in)>>;
        const std::size_t room = vorlet::detail::utf8_room<Unit>(text.length) + kEncodeSlack;
        char small[2048];
        std::unique_ptr<char[]> large;
        char* utf8 = small;
        if (room > sizeof small) {
            large.reset(new (std::nothrow) char[room]);
            if (!large) return PyErr_NoMemory();
            utf8 = large.get();
        }
        const EncodedUtf8 encoded = encode_utf8(in, text.length, utf8);
        if (encoded.surrogate) {
            text.raise_surrogate_error();
            return nullptr;
        }
        return read(std::string_view(utf8, encoded.written));
    });
}

}  // namespace vorlet::py
