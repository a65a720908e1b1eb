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
inline constexpr const char* kBadMaxChars = "max_chars must be an int >= 0 or None, not %R";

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

// ---- writers --------------------------------------------------------------------------------

// Span index, kSectionSign, the index of that "§" in the span's text.
inline constexpr const char* kUncarried =
    "span %zu holds '%s' (at index %zu of its text), which legacy text cannot carry: it reads "
    "as a code";

// ---- the front door: read, read_status ---------------------------------------------------

// The value given (its type's name).
inline constexpr const char* kReadType =
    "read() takes a str, a decoded component (dict, list, int, float, bool or None) or NBT "
    "bytes (bytes, bytearray or memoryview), not '%T'";
inline constexpr const char* kStatusType =
    "read_status() takes a server list ping response, a dict or its JSON text, not '%T'";
// Where (a path such as players.online, or kStatusRoot), what it must be, what it is.
inline constexpr const char* kStatusMember = "invalid status response: %s must be %s, not %s";
inline constexpr const char* kStatusRoot = "the response";
// Where, then the member's key.
inline constexpr const char* kStatusMissing = "invalid status response: %s has no '%s'";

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

// ---- components -----------------------------------------------------------------------------

// A type name.
inline constexpr const char* kNotComponent = "expected a Component or str, not '%s'";
inline constexpr const char* kComponentsStr =
    "expected an iterable of Component or str, not a str (wrap it: (text,))";
inline constexpr const char* kNotComponents = "expected an iterable of Component or str";
// An index, then a type name.
inline constexpr const char* kComponentItem =
    "item %zd is of type '%s'; expected a Component or str";
inline constexpr const char* kTooDeep = "component too deep: a tree nests at most %zu components";
// The value given.
inline constexpr const char* kUnknownColor =
    "unknown colour %R: expected one of the 16 names, '#rrggbb' or a vorlet.Color";
inline constexpr const char* kColorType =
    "expected a colour name, '#rrggbb', a vorlet.Color or None, not '%s'";
inline constexpr const char* kShadowRange =
    "shadow_color must be an ARGB int from -2147483648 to 4294967295 or four ints from 0 to 255 "
    "(r, g, b, a), not %R";
inline constexpr const char* kShadowType =
    "expected an ARGB int, an (r, g, b, a) tuple or None, not '%s'";
inline constexpr const char* kNbtSource =
    "Component.nbt() needs exactly one of block, entity and storage";
inline constexpr const char* kObjectContents =
    "Component.object() needs exactly one of sprite and player";
inline constexpr const char* kPlayerType =
    "expected a player name (str) or a profile (dict), not '%s'";
inline constexpr const char* kNoKeywords = "Component.append() takes no keyword arguments";
inline constexpr const char* kPatternType =
    "expected a str or a compiled regular expression, not '%s'";
inline constexpr const char* kReplacementType =
    "expected a str, a Component or a callable taking the match, not '%s'";
inline constexpr const char* kReplacementResult =
    "the replacement returned '%s'; it must return a str or a Component";
inline constexpr const char* kCount = "count must be an int from 0 (all) to sys.maxsize, not %R";
// Start, end, then the run's length.
inline constexpr const char* kBadMatch =
    "the pattern matched %zd..%zd, which is not in order inside a text of %zd characters";
inline constexpr const char* kBadState =
    "not a component state: the bytes are cut off, malformed or from another version";
// The oldest and newest release names, then the value given.
inline constexpr const char* kBadVersion =
    "version must be a release name from '%s' to '%s' (two or three numbers: '1.20.3', "
    "'26.1') or None, not %R";

// Events: the action, then what its value is, then the type name given.
inline constexpr const char* kEventValue = "the %s event takes %s as its value, not '%s'";
inline constexpr const char* kTakesStr = "a str";
inline constexpr const char* kTakesPage = "an int (the page)";
inline constexpr const char* kTakesDialog = "a dialog's id (str) or the dialog itself (dict)";
inline constexpr const char* kTakesCustom = "a dict with 'id' (str) and, optionally, 'payload'";
inline constexpr const char* kTakesData = "a dict (the whole event, kept as it is)";
inline constexpr const char* kTakesComponent = "a Component or str";
inline constexpr const char* kTakesItem =
    "a dict with 'id' (str) and, optionally, 'count' (int), 'components' (dict) and 'tag' (str)";
inline constexpr const char* kTakesEntity =
    "a dict with 'id' (the entity type, str) and, optionally, 'uuid' (a str or four ints) and "
    "'name' (a Component or str)";
// The action, then the key.
inline constexpr const char* kEventKey = "the %s event's value has no key %R";
inline constexpr const char* kEventNeeds = "the %s event's value needs the key '%s'";
// The action, the key, what it takes, the type name given.
inline constexpr const char* kEventMember = "the %s event's '%s' must be %s, not '%s'";
inline constexpr const char* kTakesInt = "an int";
inline constexpr const char* kTakesUuid = "a str or four ints";
inline constexpr const char* kTakesDict = "a dict or None";
inline constexpr const char* kTakesStrOrNone = "a str or None";
inline constexpr const char* kTakesComponentOrNone = "a Component, a str or None";
inline constexpr const char* kIntRange = "%R does not fit in 32 bits";

// Kept data (the payload of an event, a player profile): a type name.
inline constexpr const char* kDataType =
    "kept data holds a value of type '%s'; it holds only dict, list, tuple, str, int, float, "
    "bool and None";
inline constexpr const char* kDataKey = "kept data holds a key of type '%s'; keys must be str";
inline constexpr const char* kDataTooDeep = "kept data nests deeper than %zu levels";
inline constexpr const char* kDataRepeated =
    "kept data too large: objects it holds more than once expand it past its limit";
inline constexpr const char* kDataNotFinite = "kept data holds %R; its numbers must be finite";

// ---- columns --------------------------------------------------------------------------------

// A type name.
inline constexpr const char* kNotArrow =
    "expected an Arrow array (an object with __arrow_c_array__ or __arrow_c_stream__), not '%s'";
inline constexpr const char* kBadArrayCapsules =
    "__arrow_c_array__() must return a pair of 'arrow_schema' and 'arrow_array' capsules";
inline constexpr const char* kBadStreamCapsule =
    "__arrow_c_stream__() must return an 'arrow_array_stream' capsule";
inline constexpr const char* kReleasedSchema = "the Arrow producer gave a released or empty schema";
inline constexpr const char* kReleasedArray = "the Arrow producer gave a released array";
// What the call reads (kWantStrings or kWantBytes), then the format string given.
inline constexpr const char* kNotText = "expected an Arrow array of %s, not one of format '%s'";
inline constexpr const char* kDictionary =
    "expected an Arrow array of %s, not a dictionary-encoded one (indices of format '%s')";
inline constexpr const char* kWantStrings = "strings (format 'u', 'U' or 'vu')";
inline constexpr const char* kWantBytes = "bytes for form='nbt' (format 'z', 'Z' or 'vz')";
// The producer's message.
inline constexpr const char* kStreamFailed = "the Arrow stream failed: %s";
// What is wrong with the array's shape.
inline constexpr const char* kMalformed = "malformed Arrow array: %s";
// A row index, then (for kRowFailed) the reader's message.
inline constexpr const char* kRowFailed = "row %lld: %s";
inline constexpr const char* kRowNotUtf8 = "row %lld: not valid UTF-8";
inline constexpr const char* kRowOutside =
    "malformed Arrow array: row %lld reaches outside its buffers";
inline constexpr const char* kColumnTooLarge =
    "the result holds more than 2 GiB of text, past what the 32-bit offsets of a string array "
    "reach: pass a large_string array";
// The value given.
inline constexpr const char* kBadForm = "form must be 'json', 'legacy', 'nbt' or 'snbt', not %R";
inline constexpr const char* kBadErrors = "errors must be 'raise' or 'null', not %R";
inline constexpr const char* kBadThreads = "threads must be a positive int or None, not %R";
inline constexpr const char* kColumnVersion =
    "version must be None, today's writer (no writer of another version exists yet), not %R";
// Format string, length, null count.
inline constexpr const char* kColumnRepr = "<ArrowColumn format='%s' length=%lld nulls=%lld>";

}  // namespace vorlet::py::msg::ext
