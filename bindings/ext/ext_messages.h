// Every fixed text vorlet_ext shows to Python beyond the frame's own (bindings/messages.h): its
// error messages, as printf-style templates for PyErr_Format.
#pragma once

namespace vorlet::py::msg::ext {

// ---- arguments ------------------------------------------------------------------------------

// "§" (as UTF-8: format strings are ASCII), then the value given.
inline constexpr const char* kSectionSign = "\xc2\xa7";
inline constexpr const char* kBadCodeChar = "code_char must be '%s' or '&', not %R";
inline constexpr const char* kBadColors =
    "colors must be 'truecolor', '256', '16' or 'none', not %R";
inline constexpr const char* kNotBytes = "expected bytes, bytearray or memoryview, not '%s'";

// A mapping of str to str, for Language and keybinds.
inline constexpr const char* kNotMapping = "expected a mapping of str to str, not '%s'";
inline constexpr const char* kKeyNotStr = "keys must be str, not '%s'";
inline constexpr const char* kValueNotStr = "the value of %U must be str, not '%s'";  // key repr
inline constexpr const char* kNotPair = "items() must give (key, value) pairs, not '%s'";

// ---- Language -------------------------------------------------------------------------------

inline constexpr const char* kLanguageRepr = "Language(%zu entries)";
inline constexpr const char* kNeedsMinecraftData =
    "Language.from_minecraft_data() needs the package minecraft-data: "
    "pip install 'vorlet[lang]'";
// Version asked for, count of versions, first and last.
inline constexpr const char* kUnknownVersion =
    "minecraft-data has no English table for version %R; it has %zu, from '%s' to '%s'";
inline constexpr const char* kNoVersions = "minecraft-data lists no English table";
// File, then the reader's message.
inline constexpr const char* kBadDataFile = "minecraft-data's %s is not readable: %s";

// ---- Python objects -------------------------------------------------------------------------

// Where (a path such as extra[2].color, or kRoot), then a type name.
inline constexpr const char* kRoot = "the component";
inline constexpr const char* kObjectType =
    "%s is of type '%s'; a component holds only dict, list, str, int, float, bool and None";
inline constexpr const char* kObjectKey = "%s has a key of type '%s'; keys must be str";
inline constexpr const char* kObjectTooDeep = "%s is nested deeper than %zu levels";
inline constexpr const char* kObjectsRepeated =
    "component too large: objects it holds more than once expand it past its limit";

// ---- pictures -------------------------------------------------------------------------------

inline constexpr const char* kSize = "size must be a positive finite number, not %R";
inline constexpr const char* kMaxWidth = "max_width must be a number or None, not %R";
inline constexpr const char* kLineSpacing = "line_spacing must be a finite number, not %R";
inline constexpr const char* kScale = "scale must be at least 1, not %u";
inline constexpr const char* kAlign = "align must be 'left', 'center' or 'right', not %R";
inline constexpr const char* kBackgroundType =
    "expected a colour name, '#RRGGBB', an (r, g, b, a) tuple or None, not '%T'";
inline constexpr const char* kBackgroundName =
    "background must be a colour name or '#RRGGBB', not %R";
inline constexpr const char* kBackgroundTuple =
    "background must hold four integers from 0 to 255 (r, g, b, a), not %R";
inline constexpr const char* kReadOnly = "Picture is read-only";
inline constexpr const char* kPath = "expected a str or os.PathLike path, not '%T'";
inline constexpr const char* kNoPillow =
    "Picture.to_pillow() needs Pillow: pip install 'vorlet[cli]' (or pillow itself)";
inline constexpr const char* kRepr = "<Picture %zux%zu>";
inline constexpr const char* kMaxPixels = "max_pixels must be an int of at least 0 or None, not %R";
inline constexpr const char* kTooltipLines =
    "lines must be a Vorlet or a list of Vorlets, not '%T'";
inline constexpr const char* kTooltipLine = "lines[%zd] must be a Vorlet, not '%T'";
inline constexpr const char* kNoLines = "lines is empty: a tooltip has at least one line";
inline constexpr const char* kNotFortran =
    "Picture is C-contiguous (rows of RGBA pixels); it has no Fortran-ordered view";
// Width and height, then the path.
inline constexpr const char* kEmptyPicture =
    "a %zux%zu picture has no pixels to save: %R is left as it was";
// The suffix.
inline constexpr const char* kSaveNeedsPillow =
    "Picture.save() writes %R files through Pillow: pip install 'vorlet[cli]' (or pillow "
    "itself), or save as .png, which needs nothing";
inline constexpr const char* kUnknownSuffix =
    "Picture.save() cannot tell the format from %R: name a .png file, or a suffix Pillow "
    "knows (.jpg, .webp, .gif, ...)";

}  // namespace vorlet::py::msg::ext
