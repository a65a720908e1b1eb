// What the areas of vorlet_ext share: their argument types beyond the binder's own, the
// Language class, and the conversion of a read's result.
#pragma once

#include <optional>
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

// The bytes of a contiguous buffer (bytes, bytearray, memoryview, ...), not copied: the
// storage exports the buffer for the call and releases it when the call ends.
class BufferArg;
struct Bytes {
    using Storage = BufferArg;
    std::string_view data;
};
class BufferArg {
  public:
    BufferArg() = default;
    BufferArg(const BufferArg&) = delete;
    BufferArg& operator=(const BufferArg&) = delete;
    ~BufferArg();

    bool take(PyObject* obj);
    operator Bytes() const;

  private:
    Py_buffer view_{};
    bool exported_ = false;
};
bool convert(PyObject* obj, BufferArg& out);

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

inline ReadOptions read_options(const Language* language, KeybindsTable keybinds) {
    return {language, keybinds.table};
}

// A new vorlet.Vorlet, or ValueError with the reader's message.
PyObject* read_result(std::variant<Vorlet, ReadError> result);

}  // namespace vorlet::py
