// Every fixed text the module shows to Python: error messages (as printf-style templates for
// PyErr_Format and PyUnicode_FromFormat), their fixed words and the internal error's documentation.
#pragma once

namespace vorlet::py::msg {

// ---- the frame ------------------------------------------------------------------------------

inline constexpr const char* kSubInterpreter =
    "vorlet does not yet support sub-interpreters: it can be imported in one interpreter per "
    "process only";
inline constexpr const char* kInternalErrorName = "vorlet.InternalError";
inline constexpr const char* kInternalErrorDoc =
    "Marks an internal failure of vorlet: a broken invariant, never a consequence of the\n"
    "input. Like SystemExit it derives from BaseException, so that it normally ends the\n"
    "program instead of being caught by `except Exception`.";
inline constexpr const char* kInternalError = "internal error in vorlet";

inline constexpr const char* kNoConstructor = "No constructor defined for %s";  // class name
inline constexpr const char* kUnknownClass = "<unknown>";
// An instance without a value: object.__new__ on a class whose __new__ was replaced (the
// classes are mutable); class name.
inline constexpr const char* kNotInitialised = "'%s' object is not initialised";

inline constexpr const char* kSharedHoldRefused = "Already mutably borrowed";
inline constexpr const char* kExclusiveHoldRefused = "Already borrowed";

// ---- binding: display name, counts, "was"/"were" --------------------------------------------

inline constexpr const char* kTooManyPositional =
    "%s takes %zd positional arguments but %zd %s given";
inline constexpr const char* kTooManyPositionalRange =
    "%s takes from %zu to %zd positional arguments but %zd %s given";
inline constexpr const char* kWas = "was";
inline constexpr const char* kWere = "were";
inline constexpr const char* kUnexpectedKeyword = "%s got an unexpected keyword argument '%S'";
inline constexpr const char* kMultipleValues = "%s got multiple values for argument '%s'";
// Display name, count, "argument"/"arguments", the quoted names.
inline constexpr const char* kMissing = "%s missing %zu required positional %s: %s";
inline constexpr const char* kArgument = "argument";
inline constexpr const char* kArguments = "arguments";
inline constexpr const char* kTwoNames = " and ";
inline constexpr const char* kNextName = ", ";
inline constexpr const char* kLastName = ", and ";

// ---- conversion -----------------------------------------------------------------------------

inline constexpr const char* kArgumentPrefix = "argument '%s': %S";  // name, replaced error
inline constexpr const char* kCannotConvert = "'%U' object cannot be converted to '%s'";
inline constexpr const char* kStrTarget = "str";
inline constexpr const char* kBoolTarget = "bool";
inline constexpr const char* kNoBoolConversion =
    "object of type '%S' does not define a '__bool__' conversion";
inline constexpr const char* kOutOfRange = "out of range integral type conversion attempted";

}  // namespace vorlet::py::msg
