// Column functions: Arrow arrays of chat text in, through the PyCapsule interface
// (__arrow_c_array__ or __arrow_c_stream__), read in place, and a new Arrow column out, made
// with the interpreter's lock released and the rows shared over threads (columns/). Also the
// pickling of Language, so that a table can be broadcast to the processes of a cluster.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "columns/arrow_export.h"
#include "columns/arrow_owned.h"
#include "columns/column_run.h"
#include "columns/text_input.h"
#include "ext/areas.h"
#include "ext/common.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"

namespace vorlet::py {

// A finished column, shared by the exports made of it.
struct ColumnHandle {
    // The array and stream exports are given this shared pointer, so the buffers can outlive the
    // Python ArrowColumn.
    std::shared_ptr<const columns::ResultColumn> column;
};

namespace {

namespace col = vorlet::columns;

// The Arrow PyCapsule interface fixes these names, and PyCapsule calls compare them: a changed
// letter makes consumers refuse the capsule and the checks below refuse theirs.
constexpr const char* kSchemaCapsule = "arrow_schema";
constexpr const char* kArrayCapsule = "arrow_array";
constexpr const char* kStreamCapsule = "arrow_array_stream";
// More threads than this are taken as this many.
constexpr unsigned kMaxThreads = 256;

// ---- arguments ------------------------------------------------------------------------------

// form=: how the rows are written.
struct FormArg {
    static constexpr const char* default_text = "'json'";
    col::TextForm value = col::TextForm::json;
};
// Matches the names exactly, case included. Any other object, whether a str or not, gets the same
// ValueError rather than a TypeError, and out keeps its value.
bool convert(PyObject* obj, FormArg& out) {
    static constexpr std::pair<const char*, col::TextForm> names[] = {
        {"json", col::TextForm::json},
        {"legacy", col::TextForm::legacy},
        {"nbt", col::TextForm::nbt},
        {"snbt", col::TextForm::snbt},
    };
    if (PyUnicode_Check(obj)) {
        for (const auto& [name, form] : names) {
            if (PyUnicode_EqualToUTF8(obj, name)) {
                out.value = form;
                return true;
            }
        }
    }
    PyErr_Format(PyExc_ValueError, msg::ext::kBadForm, obj);
    return false;
}

// errors=: "raise" (the first row that cannot be read ends the call) or "null".
struct ErrorsArg {
    static constexpr const char* default_text = "'raise'";
    bool as_nulls = false;
};
// Once either word is accepted, the second comparison with "null" only tells which of the two it
// was.
bool convert(PyObject* obj, ErrorsArg& out) {
    if (PyUnicode_Check(obj)) {
        if (PyUnicode_EqualToUTF8(obj, "raise") || PyUnicode_EqualToUTF8(obj, "null")) {
            out.as_nulls = PyUnicode_EqualToUTF8(obj, "null");
            return true;
        }
    }
    PyErr_Format(PyExc_ValueError, msg::ext::kBadErrors, obj);
    return false;
}

// threads=: a positive int, or None for every hardware thread.
struct ThreadsArg {
    static constexpr const char* default_text = "None";
    // Evaluated whenever a ThreadsArg is made, so convert can leave it alone for None.
    unsigned value = col::default_threads();
};
// bool is a subclass of int, so True is refused explicitly instead of being read as one thread.
// Large numbers are clamped: 1000 gives 256, and so does an int too big for long long, which shows
// as overflow > 0. Zero and negatives fall to the ValueError, including those below long long,
// where n is -1 with no exception set.
bool convert(PyObject* obj, ThreadsArg& out) {
    if (obj == Py_None) return true;
    if (PyLong_Check(obj) && !PyBool_Check(obj)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(obj, &overflow);
        if (n == -1 && PyErr_Occurred()) return false;
        if (overflow > 0 || n > 0) {
            out.value = overflow > 0 ? kMaxThreads
                                     : static_cast<unsigned>(std::min<long long>(n, kMaxThreads));
            return true;
        }
    }
    PyErr_Format(PyExc_ValueError, msg::ext::kBadThreads, obj);
    return false;
}

// version=: only None, today's writer, for now.
bool check_version(ObjectArg version) {
    if (version.obj == Py_None) return true;
    PyErr_Format(PyExc_ValueError, msg::ext::kColumnVersion, version.obj);
    return false;
}

// ---- input ----------------------------------------------------------------------------------

// A name made once and kept for the process, as the interpreter's type cache keeps it.
PyObject* interned(const char* text) {
    return PyUnicode_InternFromString(text);
}

// The arrays of an object that speaks the PyCapsule interface, taken over from their producer
// and checked for shape; released (exactly once) when this goes, with the interpreter's lock
// held and any exception of the call put aside meanwhile: a producer's release may run Python.
class ArrowInput {
  public:
    ArrowInput() = default;
    ArrowInput(const ArrowInput&) = delete;
    ArrowInput& operator=(const ArrowInput&) = delete;
    ~ArrowInput() {
        PyObject* raised = PyErr_GetRaisedException();
        // The views look into the owned arrays, so they go before the arrays are released.
        views_.clear();
        owned_.clear();
        schema_.reset();
        stream_.reset();
        PyErr_SetRaisedException(raised);
    }

    // False with an exception set. Strings are wanted, or bytes when `bytes`.
    bool take(PyObject* obj, bool bytes);

    col::TextType type() const { return type_; }
    std::span<const col::TextArray> arrays() const { return views_; }

  private:
    bool take_array(PyObject* obj, PyObject* name);
    bool take_stream(PyObject* obj, PyObject* name);
    bool check_type(const ArrowSchema& schema);
    bool add(col::OwnedArray array);

    // Set by take before anything is checked; check_type compares the format with it and picks the
    // wording of its errors by it.
    bool bytes_ = false;
    // Meaningful only after check_type has succeeded; add needs it to view an array.
    col::TextType type_{};
    col::OwnedStream stream_;
    col::OwnedSchema schema_;
    // After a successful take, views_ has one view for each array here, in the same order. An
    // array whose view failed stays here too, and the destructor releases it.
    std::vector<col::OwnedArray> owned_;
    std::vector<col::TextArray> views_;
};

// An object with both methods is read through the array one. A lookup that itself raises (a
// negative result) is passed on, not taken for a missing method, so the producer's exception
// reaches the caller.
bool ArrowInput::take(PyObject* obj, bool bytes) {
    bytes_ = bytes;
    static PyObject* const array_name = interned("__arrow_c_array__");
    static PyObject* const stream_name = interned("__arrow_c_stream__");
    if (array_name == nullptr || stream_name == nullptr) return false;
    const int has_array = PyObject_HasAttrWithError(obj, array_name);
    if (has_array < 0) return false;
    if (has_array) return take_array(obj, array_name);
    const int has_stream = PyObject_HasAttrWithError(obj, stream_name);
    if (has_stream < 0) return false;
    if (has_stream) return take_stream(obj, stream_name);
    PyErr_Format(PyExc_TypeError, msg::ext::kNotArrow, Py_TYPE(obj)->tp_name);
    return false;
}

// Accepts a schema only if it is live, has no dictionary and names a text format of the wanted
// kind, binary or string as bytes_ says. type_ is written last, so a refused schema leaves it
// alone.
bool ArrowInput::check_type(const ArrowSchema& schema) {
    if (schema.release == nullptr || schema.format == nullptr) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kReleasedSchema);
        return false;
    }
    const char* wanted = bytes_ ? msg::ext::kWantBytes : msg::ext::kWantStrings;
    // For a dictionary-encoded array the format names the type of the indices, not of the values,
    // so this case is caught before the format is looked up.
    if (schema.dictionary != nullptr) {
        PyErr_Format(PyExc_TypeError, msg::ext::kDictionary, wanted, schema.format);
        return false;
    }
    const std::optional<col::TextType> type = col::text_type(schema.format);
    if (!type || type->binary != bytes_) {
        PyErr_Format(PyExc_TypeError, msg::ext::kNotText, wanted, schema.format);
        return false;
    }
    type_ = *type;
    return true;
}

bool ArrowInput::add(col::OwnedArray array) {
    // Owned before it is examined, so a malformed array is still released with the others.
    owned_.push_back(std::move(array));
    auto view = col::TextArray::view(owned_.back().get(), type_);
    if (auto* problem = std::get_if<std::string>(&view)) {
        PyErr_Format(PyExc_ValueError, msg::ext::kMalformed, problem->c_str());
        return false;
    }
    views_.push_back(std::get<col::TextArray>(view));
    return true;
}

bool ArrowInput::take_array(PyObject* obj, PyObject* name) {
    // The tuple keeps both capsules alive, and with them the structs behind the two pointers
    // below, until the array has been moved out.
    const Ref pair = Ref::steal(PyObject_CallMethodNoArgs(obj, name));
    if (!pair) return false;
    // PyCapsule_IsValid checks the name and that the pointer is not null, so the
    // PyCapsule_GetPointer calls that follow cannot fail.
    if (!PyTuple_Check(pair.get()) || PyTuple_GET_SIZE(pair.get()) != 2 ||
        !PyCapsule_IsValid(PyTuple_GET_ITEM(pair.get(), 0), kSchemaCapsule) ||
        !PyCapsule_IsValid(PyTuple_GET_ITEM(pair.get(), 1), kArrayCapsule)) {
        PyErr_SetString(PyExc_TypeError, msg::ext::kBadArrayCapsules);
        return false;
    }
    const auto* schema = static_cast<const ArrowSchema*>(
        PyCapsule_GetPointer(PyTuple_GET_ITEM(pair.get(), 0), kSchemaCapsule));
    auto* array = static_cast<ArrowArray*>(
        PyCapsule_GetPointer(PyTuple_GET_ITEM(pair.get(), 1), kArrayCapsule));
    // Checked before the array is taken: when the type is refused, the capsule still owns the
    // array and its destructor releases it.
    if (!check_type(*schema)) return false;
    if (array->release == nullptr) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kReleasedArray);
        return false;
    }
    // Moved out of the capsule: its destructor then finds it released, and the array is ours to
    // release once the call is done with it.
    return add(col::OwnedArray::take(array));
}

bool ArrowInput::take_stream(PyObject* obj, PyObject* name) {
    const Ref capsule = Ref::steal(PyObject_CallMethodNoArgs(obj, name));
    if (!capsule) return false;
    if (!PyCapsule_IsValid(capsule.get(), kStreamCapsule)) {
        PyErr_SetString(PyExc_TypeError, msg::ext::kBadStreamCapsule);
        return false;
    }
    auto* source =
        static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule.get(), kStreamCapsule));
    if (source->release == nullptr) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kReleasedArray);
        return false;
    }
    // Taking the stream moves it out of the capsule, so from here on stream_ has to release it, on
    // the error paths as well.
    stream_ = col::OwnedStream::take(source);
    ArrowArrayStream* s = stream_.pointer();
    // The producer's own message comes first. It is valid only until the next call on the stream,
    // so it is formatted at once. Without a message, the code is read as an errno value.
    const auto failed = [s](int code) {
        const char* text = s->get_last_error != nullptr ? s->get_last_error(s) : nullptr;
        PyErr_Format(PyExc_ValueError, msg::ext::kStreamFailed,
                     text != nullptr ? text : std::strerror(code));
        return false;
    };
    ArrowSchema raw{};
    // raw is handed to OwnedSchema only after get_schema has reported success; a failed call
    // leaves nothing in it to release.
    if (const int code = s->get_schema(s, &raw); code != 0) return failed(code);
    schema_ = col::OwnedSchema::take(&raw);
    if (!check_type(schema_.get())) return false;
    // Every chunk is taken before any is read; each stays valid after the stream is released.
    for (;;) {
        ArrowArray chunk{};
        if (const int code = s->get_next(s, &chunk); code != 0) return failed(code);
        // A chunk without a release callback marks the end of the stream. A stream that ends at
        // once is accepted and leaves arrays() empty.
        if (chunk.release == nullptr) return true;
        if (!add(col::OwnedArray::take(&chunk))) return false;
    }
}

// ---- running --------------------------------------------------------------------------------

// Runs the column with the interpreter's lock released; the calling thread takes it back now
// and then to look for signals (Ctrl-C), which stop the run.
col::RunOutcome run_unlocked(const ArrowInput& input, const col::RowOperation& op,
                             const col::RunSettings& settings) {
    // Python objects may not be touched between the save and the matching restore, so row failures
    // travel back in the RunOutcome and become exceptions only in column_result.
    PyThreadState* state = PyEval_SaveThread();
    // Captures state by reference, because each PyEval_SaveThread returns the pointer that the
    // next restore must use, the final one below included. It has to run on the calling thread,
    // whose thread state this is. Returning false asks for a stop and leaves the signal's
    // exception set.
    const std::function<bool()> poll = [&state] {
        PyEval_RestoreThread(state);
        const bool go_on = PyErr_CheckSignals() == 0;
        state = PyEval_SaveThread();
        return go_on;
    };
    try {
        col::RunOutcome outcome = col::run_column(input.arrays(), input.type(), op, settings, poll);
        PyEval_RestoreThread(state);
        return outcome;
    } catch (...) {
        // The lock must be back before the exception unwinds into code that uses the interpreter,
        // such as ~ArrowInput.
        PyEval_RestoreThread(state);
        throw;
    }
}

// Needs the interpreter's lock. Only a finished run has a column to move out; the failures become
// a ValueError, with the row index in the message where one row is to blame. The index is widened
// to long long to give the variadic PyErr_Format one fixed type.
PyObject* column_result(col::RunOutcome outcome) {
    using Kind = col::RunOutcome::Kind;
    const auto row = static_cast<long long>(outcome.row);
    switch (outcome.kind) {
        case Kind::done:
            return wrap<ColumnHandle>(ColumnHandle{
                std::make_shared<const col::ResultColumn>(std::move(*outcome.column))});
        case Kind::row_failed:
            PyErr_Format(PyExc_ValueError, msg::ext::kRowFailed, row, outcome.message.c_str());
            return nullptr;
        case Kind::not_utf8:
            PyErr_Format(PyExc_ValueError, msg::ext::kRowNotUtf8, row);
            return nullptr;
        case Kind::outside_buffers:
            PyErr_Format(PyExc_ValueError, msg::ext::kRowOutside, row);
            return nullptr;
        case Kind::too_large:
            PyErr_SetString(PyExc_ValueError, msg::ext::kColumnTooLarge);
            return nullptr;
        default:
            return nullptr;  // stopped: the signal's exception is set
    }
}

// The common path of all the column functions: take and check the input, run without the lock,
// turn the outcome into an object or an exception. input has to live until the run ends, because
// the rows are read in place from its buffers. Its destructor runs after column_result and keeps
// the exception set there.
PyObject* run(ObjectArg array, const col::RowOperation& op, ErrorsArg errors, ThreadsArg threads) {
    ArrowInput input;
    if (!input.take(array.obj, op.reads_bytes())) return nullptr;
    return column_result(run_unlocked(input, op, {threads.value, errors.as_nulls}));
}

// Fills the fields shared by the functions that have a form. The caller then adds its own, such as
// classes, colors or code_char, before it passes the operation to run.
col::RowOperation reading(col::Operation operation, FormArg form, const Language* language,
                          KeybindsTable keybinds) {
    col::RowOperation op;
    op.operation = operation;
    op.form = form.value;
    op.read = read_options(language, keybinds);
    return op;
}

// ---- the functions --------------------------------------------------------------------------

#define VORLET_COLUMN_DOC_TAIL                                                                 \
    "\n`array` is any Arrow array of strings (string, large_string, string_view; for\n"        \
    "form='nbt' binary) through the Arrow PyCapsule interface (__arrow_c_array__ or\n"         \
    "__arrow_c_stream__: pyarrow, Polars, DuckDB, nanoarrow), read in place. Returns an\n"     \
    "ArrowColumn, which pyarrow.array() and polars.Series() take without a copy. Null rows\n"  \
    "stay null. A row that cannot be read raises ValueError naming its index, or with\n"       \
    "errors='null' becomes null. The rows are shared over `threads` threads (default: every\n" \
    "hardware thread; 1 runs in the calling thread) with the interpreter's lock released;\n"   \
    "the result is the same for any number."

// The names line up one for one with the arguments of strip_codes_column, the function that
// method_def pairs with this signature in column_defs. A parameter added or moved here needs the
// same change there, and likewise for the signatures below.
constexpr Callable kStripCodesColumn =
    function("strip_codes_column",
             {"array", keyword("code_char"), keyword("errors"), keyword("threads")})
        .documented(
            "vorlet.strip_codes of every row: the text without its codes. With code_char='&',\n"
            "the text read_legacy(row, code_char='&') shows instead: '&' codes, hex forms and\n"
            "'\u00a7' codes left out." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kCountVisibleColumn =
    function("count_visible_column",
             {"array", keyword("code_char"), keyword("errors"), keyword("threads")})
        .documented(
            "vorlet.count_visible_chars of every row (an int64 column): the characters that\n"
            "strip_codes_column keeps." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kPlainTextColumn =
    function("plain_text_column", {"array", keyword("form"), keyword("language"),
                                   keyword("keybinds"), keyword("errors"), keyword("threads")})
        .documented(
            "The plain text of every row, read as `form` says: 'json' (read_json), 'legacy'\n"
            "(read_legacy), 'nbt' (read_nbt, binary rows) or 'snbt' (read_snbt), with\n"
            "`language` and `keybinds` as those readers take them." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kToHtmlColumn =
    function("to_html_column", {"array", keyword("form"), keyword("language"), keyword("keybinds"),
                                keyword("classes"), keyword("errors"), keyword("threads")})
        .documented(
            "to_html of every row, read as plain_text_column reads it." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kToAnsiColumn =
    function("to_ansi_column", {"array", keyword("form"), keyword("language"), keyword("keybinds"),
                                keyword("colors"), keyword("errors"), keyword("threads")})
        .documented(
            "to_ansi of every row, read as plain_text_column reads it." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kToLegacyColumn =
    function("to_legacy_column",
             {"array", keyword("form"), keyword("language"), keyword("keybinds"),
              keyword("code_char"), keyword("version"), keyword("errors"), keyword("threads")})
        .documented(
            "to_legacy of every row, read as plain_text_column reads it. `version` must be None:\n"
            "the one writer there is." VORLET_COLUMN_DOC_TAIL);
constexpr Callable kToJsonColumn =
    function("to_json_column", {"array", keyword("form"), keyword("language"), keyword("keybinds"),
                                keyword("version"), keyword("errors"), keyword("threads")})
        .documented(
            "Vorlet.to_json of every row, read as plain_text_column reads it. `version` must be\n"
            "None: the one writer there is." VORLET_COLUMN_DOC_TAIL);

// There is no form argument here, so the operation is filled directly instead of through
// reading().
PyObject* strip_codes_column(ObjectArg array, CodeCharArg code_char, ErrorsArg errors,
                             ThreadsArg threads) {
    col::RowOperation op;
    op.operation = col::Operation::strip_codes;
    op.code_char = code_char.value;
    return run(array, op, errors, threads);
}

PyObject* count_visible_column(ObjectArg array, CodeCharArg code_char, ErrorsArg errors,
                               ThreadsArg threads) {
    col::RowOperation op;
    op.operation = col::Operation::count_visible;
    op.code_char = code_char.value;
    return run(array, op, errors, threads);
}

PyObject* plain_text_column(ObjectArg array, FormArg form, const Language* language,
                            KeybindsTable keybinds, ErrorsArg errors, ThreadsArg threads) {
    return run(array, reading(col::Operation::plain_text, form, language, keybinds), errors,
               threads);
}

PyObject* to_html_column(ObjectArg array, FormArg form, const Language* language,
                         KeybindsTable keybinds, bool classes, ErrorsArg errors,
                         ThreadsArg threads) {
    col::RowOperation op = reading(col::Operation::html, form, language, keybinds);
    op.classes = classes;
    return run(array, op, errors, threads);
}

PyObject* to_ansi_column(ObjectArg array, FormArg form, const Language* language,
                         KeybindsTable keybinds, AnsiColorsArg colors, ErrorsArg errors,
                         ThreadsArg threads) {
    col::RowOperation op = reading(col::Operation::ansi, form, language, keybinds);
    op.colors = colors.value;
    return run(array, op, errors, threads);
}

PyObject* to_legacy_column(ObjectArg array, FormArg form, const Language* language,
                           KeybindsTable keybinds, CodeCharArg code_char, ObjectArg version,
                           ErrorsArg errors, ThreadsArg threads) {
    // The version is refused before any input is taken, so a bad value leaves the caller's array
    // or stream unconsumed.
    if (!check_version(version)) return nullptr;
    col::RowOperation op = reading(col::Operation::legacy, form, language, keybinds);
    op.code_char = code_char.value;
    return run(array, op, errors, threads);
}

PyObject* to_json_column(ObjectArg array, FormArg form, const Language* language,
                         KeybindsTable keybinds, ObjectArg version, ErrorsArg errors,
                         ThreadsArg threads) {
    if (!check_version(version)) return nullptr;
    return run(array, reading(col::Operation::json, form, language, keybinds), errors, threads);
}

// Has no empty entry at the end, because register_columns walks it by its size; column_methods, by
// contrast, ends with one as Python's method tables do.
PyMethodDef column_defs[] = {
    method_def<kStripCodesColumn, strip_codes_column>(),
    method_def<kCountVisibleColumn, count_visible_column>(),
    method_def<kPlainTextColumn, plain_text_column>(),
    method_def<kToHtmlColumn, to_html_column>(),
    method_def<kToAnsiColumn, to_ansi_column>(),
    method_def<kToLegacyColumn, to_legacy_column>(),
    method_def<kToJsonColumn, to_json_column>(),
};

// ---- ArrowColumn ----------------------------------------------------------------------------

constexpr Owner kColumnClass{"ArrowColumn"};
constexpr const char* kColumnDoc =
    "A column that a column function made: Arrow buffers of its own, exported without a copy\n"
    "through __arrow_c_array__ and __arrow_c_stream__ (pyarrow.array(column),\n"
    "pyarrow.chunked_array(column), polars.Series(column)) for as long as any export holds\n"
    "them. len() is its length; to_pylist() gives its rows as Python objects.";

constexpr Callable kArrowSchema =
    kColumnClass.method("__arrow_c_schema__")
        .documented("The column's type as an 'arrow_schema' capsule.");
constexpr Callable kArrowArray =
    kColumnClass.method("__arrow_c_array__", {"requested_schema"}, 0)
        .documented(
            "The column as 'arrow_schema' and 'arrow_array' capsules, sharing its buffers\n"
            "(a requested schema is not followed: the column has one type).");
constexpr Callable kArrowStream =
    kColumnClass.method("__arrow_c_stream__", {"requested_schema"}, 0)
        .documented("The column as an 'arrow_array_stream' capsule of one array.");
constexpr Callable kToPylist =
    kColumnClass.method("to_pylist").documented("The rows as a list of str (or int) and None.");

// A consumer that moves the schema out sets release to null, and then only the heap struct is left
// to delete; otherwise the contents are released first. A null pointer means that the capsule no
// longer carries this name; the error is cleared, because a destructor has no caller to raise to.
// The array and stream versions below work alike.
void schema_capsule_gone(PyObject* capsule) {
    auto* s = static_cast<ArrowSchema*>(PyCapsule_GetPointer(capsule, kSchemaCapsule));
    if (s == nullptr) return PyErr_Clear();
    if (s->release != nullptr) s->release(s);
    delete s;
}
void array_capsule_gone(PyObject* capsule) {
    auto* a = static_cast<ArrowArray*>(PyCapsule_GetPointer(capsule, kArrayCapsule));
    if (a == nullptr) return PyErr_Clear();
    if (a->release != nullptr) a->release(a);
    delete a;
}
void stream_capsule_gone(PyObject* capsule) {
    auto* s = static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(capsule, kStreamCapsule));
    if (s == nullptr) return PyErr_Clear();
    if (s->release != nullptr) s->release(s);
    delete s;
}

// A capsule owning a struct that `fill` makes.
template <class T, class Fill>
PyObject* capsule_of(const char* name, PyCapsule_Destructor gone, Fill&& fill) {
    // Frees the struct itself if fill throws or PyCapsule_New fails. In the second case what fill
    // put inside must first go through its own release callback.
    auto holder = std::make_unique<T>();
    fill(holder.get());
    PyObject* capsule = PyCapsule_New(holder.get(), name, gone);
    if (capsule == nullptr) {
        if (holder->release != nullptr) holder->release(holder.get());
        return nullptr;
    }
    // Ownership passes to the capsule, whose destructor now deletes the struct.
    holder.release();
    return capsule;
}

PyObject* schema_capsule(const ColumnHandle& c) {
    return capsule_of<ArrowSchema>(kSchemaCapsule, schema_capsule_gone,
                                   [&](ArrowSchema* s) { col::export_schema(*c.column, s); });
}

PyObject* arrow_schema(const ColumnHandle& c) {
    return schema_capsule(c);
}

PyObject* arrow_array(const ColumnHandle& c, ObjectArg) {
    // Both capsules are held in a Ref: if the array fails, the schema capsule is dropped and its
    // destructor releases the schema. PyTuple_Pack takes references of its own.
    const Ref schema = Ref::steal(schema_capsule(c));
    if (!schema) return nullptr;
    // Passes the shared pointer rather than the column, so that the export can hold on to the
    // buffers; the schema describes only the type and gets a plain reference.
    const Ref array = Ref::steal(capsule_of<ArrowArray>(
        kArrayCapsule, array_capsule_gone, [&](ArrowArray* a) { col::export_array(c.column, a); }));
    if (!array) return nullptr;
    return PyTuple_Pack(2, schema.get(), array.get());
}

PyObject* arrow_stream(const ColumnHandle& c, ObjectArg) {
    return capsule_of<ArrowArrayStream>(
        kStreamCapsule, stream_capsule_gone,
        [&](ArrowArrayStream* s) { col::export_stream(c.column, s); });
}

// Arrow counts validity bits from the lowest bit of each byte, and a set bit means that the row
// has a value. Row 10 is in byte 10 >> 3 = 1, at bit 10 & 7 = 2. Without nulls the bitmap is not
// read at all, so it may be empty.
bool row_is_null(const col::ResultColumn& c, std::int64_t i) {
    if (c.null_count == 0) return false;
    const auto* bits = reinterpret_cast<const std::uint8_t*>(c.validity.data());
    return ((bits[i >> 3] >> (i & 7)) & 1) == 0;
}

PyObject* to_pylist(const ColumnHandle& handle) {
    const col::ResultColumn& c = *handle.column;
    return list_of(static_cast<std::size_t>(c.length), [&](std::size_t index) -> PyObject* {
        const auto i = static_cast<std::int64_t>(index);
        if (row_is_null(c, i)) return Py_NewRef(Py_None);
        // What this buffer holds depends on the type: for int64 the values themselves, one for
        // each row, and for text the byte offsets into data, one more than there are rows.
        const char* offsets = c.offsets.data();
        switch (c.type) {
            case col::ResultColumn::Type::int64:
                return PyLong_FromLongLong(reinterpret_cast<const std::int64_t*>(offsets)[i]);
            case col::ResultColumn::Type::utf8: {
                // Row i spans the bytes from o[i] up to o[i + 1]: with offsets 0, 3, 3, 8, row 1
                // is an empty string and row 2 has five bytes.
                const auto* o = reinterpret_cast<const std::int32_t*>(offsets);
                return PyUnicode_DecodeUTF8(c.data.data() + o[i], o[i + 1] - o[i], nullptr);
            }
            // Text with 64-bit offsets; apart from their width the rows are found as above.
            default: {
                const auto* o = reinterpret_cast<const std::int64_t*>(offsets);
                return PyUnicode_DecodeUTF8(c.data.data() + o[i],
                                            static_cast<Py_ssize_t>(o[i + 1] - o[i]), nullptr);
            }
        }
    });
}

PyObject* column_repr(const ColumnHandle& c) {
    return PyUnicode_FromFormat(msg::ext::kColumnRepr, c.column->format(),
                                static_cast<long long>(c.column->length),
                                static_cast<long long>(c.column->null_count));
}

Py_ssize_t column_len(const ColumnHandle& c) {
    return static_cast<Py_ssize_t>(c.column->length);
}

PyMethodDef column_methods[] = {
    method_def<kArrowSchema, arrow_schema>(),
    method_def<kArrowArray, arrow_array>(),
    method_def<kArrowStream, arrow_stream>(),
    method_def<kToPylist, to_pylist>(),
    {},
};

// ---- pickling Language ----------------------------------------------------------------------

// Pickles name vorlet_ext._language, which makes the table again from its entries; users do not.
constexpr Callable kRestoreLanguage = function("_language", {"entries"});
constexpr Callable kLanguageReduce = Owner{"Language"}.method("__reduce__");

PyObject* restore_language(Entries entries) {
    return wrap<Language>(Language(*entries.entries));
}

PyMethodDef restore_language_def = method_def<kRestoreLanguage, restore_language>();
// Stays null unless add_language_pickling installs reduce_language, its one reader, so a Language
// with a __reduce__ of its own does not need it. The reference is kept for the life of the
// process.
PyObject* restore_language_function = nullptr;  // made once, at registration

// Copies the table into a new dict, because pickle can store a dict of str but not the C++ table.
// A failed conversion or insertion returns null with its exception set, and the Refs drop what was
// built.
PyObject* reduce_language(const Language& language) {
    const Ref entries = Ref::steal(PyDict_New());
    if (!entries) return nullptr;
    for (std::size_t i = 0; i < language.size(); ++i) {
        const StringTable::Entry e = language.entry(i);
        const Ref key = Ref::steal(to_py(e.key));
        const Ref value = Ref::steal(to_py(e.value));
        if (!key || !value || PyDict_SetItem(entries.get(), key.get(), value.get()) < 0) {
            return nullptr;
        }
    }
    // Gives pickle the pair (function, (entries,)): the inner tuple is the argument list, so
    // loading calls _language(entries). O adds references, so the global function keeps its own.
    return Py_BuildValue("(O(O))", restore_language_function, entries.get());
}

PyMethodDef language_reduce_def = method_def<kLanguageReduce, reduce_language>();

// Gives Language a __reduce__ unless its own class already has one.
bool add_language_pickling(PyObject* module) {
    PyTypeObject* type = type_of<Language>();
    if (type == nullptr) return false;
    const Ref name = Ref::steal(PyUnicode_FromString("__reduce__"));
    if (!name) return false;
    // Looks only in the type's own dict: an ordinary attribute lookup would find the __reduce__
    // inherited from object and stop here every time. The result is borrowed, and null without an
    // exception means that there is none.
    PyObject* own = PyDict_GetItemWithError(type->tp_dict, name.get());
    if (own != nullptr || PyErr_Occurred()) return !PyErr_Occurred();
    const Ref module_name = Ref::steal(PyModule_GetNameObject(module));
    if (!module_name) return false;
    // Pickle stores a function by its module and name, so this one needs the module name and must
    // also be found under its own name as an attribute of the module.
    Ref function =
        Ref::steal(PyCMethod_New(&restore_language_def, module, module_name.get(), nullptr));
    if (!function ||
        PyObject_SetAttrString(module, restore_language_def.ml_name, function.get()) < 0) {
        return false;
    }
    // The descriptor binds self like a method declared in the class and refuses a receiver that is
    // not a Language.
    const Ref reduce = Ref::steal(PyDescr_NewMethod(type, &language_reduce_def));
    if (!reduce ||
        PyObject_SetAttr(reinterpret_cast<PyObject*>(type), name.get(), reduce.get()) < 0) {
        return false;
    }
    restore_language_function = function.release();
    return true;
}

}  // namespace

// The constructor entry has no function, only the doc text: columns are made by column_result
// through wrap.
VORLET_DEFINE_CLASS(ColumnHandle, {.name = kColumnClass.name,
                                   .constructor = {nullptr, kColumnDoc},
                                   .methods = column_methods,
                                   .repr = special_entry<column_repr>,
                                   .len = special_entry<column_len>})

bool register_columns(PyObject* module) {
    // Stops at the first step that fails and leaves its exception set for the importer.
    if (!add_class<ColumnHandle>(module)) return false;
    for (PyMethodDef& def : column_defs) {
        if (!add_function(module, &def)) return false;
    }
    return add_language_pickling(module);
}

}  // namespace vorlet::py
