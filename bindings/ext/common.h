// What the areas of vorlet_ext share: their argument types beyond the binder's own, the
// Language class, and the conversion of a read's result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/binder.h"
#include "read/dialect.h"
#include "read/game_reading.h"
#include "read/language.h"
#include "write/writers.h"

namespace vorlet::py {

template <>
PyTypeObject* type_of<Language>();

// ---- argument types -------------------------------------------------------------------------

// "§" (the default) or "&".
struct CodeCharArg {
    // Text signatures are ASCII: "§" as a Python escape.
    static constexpr const char* default_text = "'\\xa7'";
    CodeChar value = CodeChar::section;
};
bool convert(PyObject* obj, CodeCharArg& out);

// "truecolor" (the default), "256", "16" or "none".
struct AnsiColorsArg {
    static constexpr const char* default_text = "'truecolor'";
    AnsiColors value = AnsiColors::truecolor;
};
bool convert(PyObject* obj, AnsiColorsArg& out);

// Any object, borrowed: the binder's slot owns a reference for the whole call.
struct ObjectArg {
    static constexpr const char* default_text = "None";
    PyObject* obj = Py_None;
};
bool convert(PyObject* obj, ObjectArg& out);

// The bytes of a contiguous buffer (bytes, bytearray, memoryview, mmap, ...). A bytes object
// cannot change and is read in place; any other buffer is copied first, since another thread or
// process may write it while it is read, and a reader must see each byte it checked unchanged.
class BufferArg;
struct Bytes {
    using Storage = BufferArg;
    std::string_view data;
};
class BufferArg {
  public:
    bool take(PyObject* obj);
    operator Bytes() const { return {data_}; }

  private:
    std::string_view data_;
    std::string copy_;
};
bool convert(PyObject* obj, BufferArg& out);

// max_chars=: the most characters a read may give (ReadOptions::max_chars), a non-negative int,
// or None for no limit.
struct MaxCharsArg {
    static constexpr const char* default_text = "67108864";
    static_assert(default_max_chars == 67108864);
    std::size_t value = default_max_chars;
};
bool convert(PyObject* obj, MaxCharsArg& out);

// The entries of a Mapping[str, str], with the references that keep their text alive.
class MappingEntries {
  public:
    // Reads a dict through its own storage and any other mapping through items(), which may
    // run Python code; afterwards nothing does. Raises TypeError for anything else, and for
    // keys or values that are not str.
    bool take(PyObject* obj);
    const std::vector<StringTable::Entry>& entries() const { return entries_; }

  private:
    bool add(PyObject* key, PyObject* value);

    std::vector<Ref> keep_;
    std::vector<StringTable::Entry> entries_;
};

class EntriesArg;
// A Language's entries as the constructor takes them.
struct Entries {
    using Storage = EntriesArg;
    const std::vector<StringTable::Entry>* entries;
};
class EntriesArg {
  public:
    bool take(PyObject* obj) { return mapping_.take(obj); }
    operator Entries() const { return {&mapping_.entries()}; }

  private:
    MappingEntries mapping_;
};
bool convert(PyObject* obj, EntriesArg& out);

class KeybindsArg;
// keybinds=: a Mapping[str, str] of keybind names to the text of their keys, or None.
struct KeybindsTable {
    using Storage = KeybindsArg;
    const Keybinds* table;
};
class KeybindsArg {
  public:
    static constexpr const char* default_text = "None";
    bool take(PyObject* obj);
    operator KeybindsTable() const { return {table_ ? &*table_ : nullptr}; }

  private:
    std::optional<Keybinds> table_;
};
bool convert(PyObject* obj, KeybindsArg& out);

// ---- results --------------------------------------------------------------------------------

inline ReadOptions read_options(const Language* language, KeybindsTable keybinds,
                                MaxCharsArg max_chars = {}) {
    return {language, keybinds.table, max_chars.value};
}

// A new vorlet.Vorlet, or ValueError with the reader's message.
PyObject* read_result(std::variant<Vorlet, ReadError> result);

}  // namespace vorlet::py
