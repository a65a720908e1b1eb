// vorlet_ext's pictures: measure(), render() and the Picture they make, over vorlet's own
// FontSystem and Vorlet objects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "draw/picture.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"

namespace vorlet::py {

// A finished picture: RGBA rows, exported to Python as a (height, width, 4) array of bytes.
struct Picture {
    // Declared first because members are initialised in declaration order: shape and strides read
    // the size from this member, after the constructor's argument has been moved from.
    Canvas canvas;
    // The two arrays live in the picture because picture_getbuffer() hands out pointers to them,
    // so they must last as long as a view does.
    Py_ssize_t shape[3];
    Py_ssize_t strides[3];

    // Strides count bytes and rows have no padding: a picture 3 wide and 2 high gets shape {2, 3,
    // 4} and strides {12, 4, 1}.
    explicit Picture(Canvas c)
        : canvas(std::move(c)),
          shape{static_cast<Py_ssize_t>(canvas.height()), static_cast<Py_ssize_t>(canvas.width()),
                4},
          strides{static_cast<Py_ssize_t>(canvas.width() * 4), 4, 1} {}
};

// An explicit specialisation has to be declared before its first use, and the functions below call
// this one long before the class is defined at the end.
template <>
PyTypeObject* type_of<Picture>();

namespace {

constexpr Owner kPictureClass{"Picture"};

constexpr Callable kMeasure =
    function("measure", {"fonts", "text", keyword("size", "12.0"), keyword("max_width", "None"),
                         keyword("shadow", "True"), keyword("line_spacing", "0.0")})
        .documented(
            "The (width, height) in pixels of the text as render() lays it out: lines broken at\n"
            "`max_width`, bold and italic overhang and the shadow included, padding not.");
constexpr Callable kRender =
    function("render",
             {"fonts", "text", keyword("size", "12.0"), keyword("scale", "1"),
              keyword("max_width", "None"), keyword("align", "'left'"), keyword("shadow", "True"),
              keyword("decorations", "True"), keyword("obfuscated_seed", "0"),
              keyword("padding", "1"), keyword("background", "None"),
              keyword("line_spacing", "0.0"), keyword("max_pixels", "67108864")})
        .documented(
            "The text drawn as the game draws it, on a Picture sized to it plus `padding` pixels\n"
            "on every side: one design pixel is size / 12 pixels, lines 9 design pixels apart\n"
            "(plus `line_spacing` pixels) and wrapped at spaces to `max_width` pixels, with\n"
            "shadows, bold and italic, decorations and obfuscation (from `obfuscated_seed`,\n"
            "None for a fresh one), aligned per `align`, enlarged `scale` times without\n"
            "smoothing, on `background` (\"#RRGGBB\", a colour name or an RGBA tuple) or\n"
            "transparent. A picture of more than `max_pixels` pixels is refused (None: no cap).");
// There is no line_spacing, align, padding or background here, unlike render(): the layout of a
// tooltip is fixed by draw_tooltip() apart from size, scale and wrapping.
constexpr Callable kRenderTooltip =
    function("render_tooltip", {"fonts", "lines", keyword("size", "12.0"), keyword("scale", "1"),
                                keyword("max_width", "None"), keyword("obfuscated_seed", "0"),
                                keyword("max_pixels", "67108864")})
        .documented(
            "The tooltip the game draws for hover text and item lore: `lines` (a Vorlet, or a\n"
            "list of them, one or more lines each) drawn as render() draws text, 10 design\n"
            "pixels apart and 2 more below the first, in the game's dark box with its purple\n"
            "frame, transparent outside it; enlarged `scale` times, refused beyond `max_pixels`.");
constexpr Callable kToPillow = kPictureClass.method("to_pillow");
constexpr Callable kSave =
    kPictureClass.method("save", {"path"})
        .documented(
            "Writes the picture in the format its suffix names: .png always, other suffixes\n"
            "through Pillow (formats without alpha get the colours alone). The file is written\n"
            "beside the target and renamed over it once complete.");

// ---- arguments ------------------------------------------------------------------------------

// A file system path: a str, or an os.PathLike that gives one; the storage owns the str that
// os.fspath() made for the call.
class PathArg;
// What the bound function receives; Storage names the type that convert() fills and that then
// turns into this one.
struct Path {
    using Storage = PathArg;
    // Borrowed from the PathArg, so it is good only while that object lives.
    PyObject* str;
};
class PathArg {
  public:
    // PyOS_FSPath() may also give bytes, for a bytes path or a path object whose __fspath__
    // returns them; the check after it refuses those with TypeError. An exception from __fspath__
    // itself is passed on.
    bool take(PyObject* obj) {
        str_ = Ref::steal(PyOS_FSPath(obj));
        if (!str_) return false;
        if (PyUnicode_Check(str_.get())) return true;
        PyErr_Format(PyExc_TypeError, msg::ext::kPath, obj);
        return false;
    }
    operator Path() const { return {str_.get()}; }

  private:
    Ref str_;
};
bool convert(PyObject* obj, PathArg& out) {
    return out.take(obj);
}

// An int of any size; only its low 64 bits choose the stand-ins.
struct Seed {
    std::uint64_t value = 0;
};
// The mask call wraps instead of overflowing: 2**64 + 5 gives 5, and -1 gives 2**64 - 1. That last
// value is also the error return, so only PyErr_Occurred() tells the Python int -1 from an object
// that is no int.
bool convert(PyObject* obj, Seed& out) {
    const unsigned long long v = PyLong_AsUnsignedLongLongMask(obj);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out.value = v;
    return true;
}

// A cap on a picture's pixels: an int of at least 0, or None for no cap.
struct MaxPixels {
    std::optional<std::uint64_t> value;
};
// The result is empty for None and a number otherwise, so 0 stays a real cap and is not mistaken
// for "no cap". A bool passes as the int it is.
bool convert(PyObject* obj, MaxPixels& out) {
    if (obj == Py_None) {
        out.value.reset();
        return true;
    }
    if (!PyLong_Check(obj)) {
        raise_cannot_convert(obj, "int");
        return false;
    }
    int overflow = 0;
    // An int out of range sets overflow to 1 or -1 and returns -1 without an exception, so the
    // sign has to come from overflow and not from v.
    const long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow < 0 || (overflow == 0 && v < 0)) {
        PyErr_Format(PyExc_ValueError, msg::ext::kMaxPixels, obj);
        return false;
    }
    // A cap too large for long long is kept as the largest value instead of being refused: 2**70
    // becomes UINT64_MAX.
    out.value = overflow > 0 ? UINT64_MAX : static_cast<std::uint64_t>(v);
    return true;
}

// A tooltip's lines: one Vorlet, or a list (or tuple) of them, each held for the call.
class TooltipLinesArg;
// A view of the pointers in TooltipLinesArg, valid while that object lives and is not added to.
struct TooltipLines {
    using Storage = TooltipLinesArg;
    std::span<const Vorlet* const> lines;
};
class TooltipLinesArg {
  public:
    // The type must match exactly, so an instance of a subclass is refused. An empty list passes
    // here with no lines and is refused by render_tooltip(). The error for a wrong item names its
    // index.
    bool take(PyObject* obj) {
        PyTypeObject* type = type_of<Vorlet>();
        if (type == nullptr) return false;
        if (Py_TYPE(obj) == type) return add(obj);
        if (!PyList_Check(obj) && !PyTuple_Check(obj)) {
            PyErr_Format(PyExc_TypeError, msg::ext::kTooltipLines, obj);
            return false;
        }
        // Holding an item runs no Python code, so the list cannot change on the way.
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(obj);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PySequence_Fast_GET_ITEM(obj, i);
            if (Py_TYPE(item) != type) {
                PyErr_Format(PyExc_TypeError, msg::ext::kTooltipLine, i, item);
                return false;
            }
            if (!add(item)) return false;
        }
        return true;
    }
    operator TooltipLines() const { return {lines_}; }

  private:
    // The holder is stored before it takes the object, and the pointer is recorded only once that
    // has worked, so lines_ never points to something that is not held.
    bool add(PyObject* obj) {
        held_.push_back(std::make_unique<Held<const Vorlet>>());
        if (!held_.back()->take(obj)) return false;
        lines_.push_back(&**held_.back());
        return true;
    }
    // Each holder has its own allocation, so it stays at its address when the vector grows and a
    // pointer obtained through it is not upset.
    std::vector<std::unique_ptr<Held<const Vorlet>>> held_;
    std::vector<const Vorlet*> lines_;
};
bool convert(PyObject* obj, TooltipLinesArg& out) {
    return out.take(obj);
}

// A background: a named colour or "#RRGGBB" (opaque), or an (r, g, b, a) tuple.
struct Background {
    Rgba color;
};
// Strings and tuples are the two accepted forms: another type is a TypeError, a string or tuple
// with bad contents a ValueError.
bool convert(PyObject* obj, Background& out) {
    if (PyUnicode_Check(obj)) {
        std::string_view text;
        if (!py::convert(obj, text)) return false;
        const std::optional<TextColor> color = TextColor::parse(text);
        if (!color) {
            PyErr_Format(PyExc_ValueError, msg::ext::kBackgroundName, obj);
            return false;
        }
        const Rgb c = color->rgb();
        // A parsed colour has no alpha of its own, so it is made fully opaque; a see-through
        // background needs the tuple.
        out.color = {c.r, c.g, c.b, 255};
        return true;
    }
    if (!PyTuple_Check(obj)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kBackgroundType, obj);
        return false;
    }
    std::uint8_t channels[4];
    // ok carries the verdict through the loop: a wrong length skips it and the first bad channel
    // ends it, so channels is read only when all four entries were written from values in 0..255.
    bool ok = PyTuple_GET_SIZE(obj) == 4;
    for (Py_ssize_t i = 0; ok && i < 4; ++i) {
        PyObject* item = PyTuple_GET_ITEM(obj, i);
        if (!PyLong_Check(item)) {
            ok = false;
            break;
        }
        const long v = PyLong_AsLong(item);
        // The pending OverflowError must be cleared, or it would stand in the way of the
        // ValueError raised below; v is then -1, which fails the range check.
        if (v == -1 && PyErr_Occurred()) PyErr_Clear();  // too large: refused below
        ok = v >= 0 && v <= 255;
        channels[i] = static_cast<std::uint8_t>(v);
    }
    if (!ok) {
        PyErr_Format(PyExc_ValueError, msg::ext::kBackgroundTuple, obj);
        return false;
    }
    out.color = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// The receiver itself, for calls that hand it to Python.
struct PictureObject {
    PyObject* obj = nullptr;
    const Picture* value = nullptr;
};
// Declared here because the buffer and comparison functions and the method table use it; the
// definition follows further down, next to the class.
bool convert(PyObject* obj, PictureObject& out);

// Raises ValueError with `format` and the float; returns false.
bool refuse(const char* format, float value) {
    const Ref number = Ref::steal(PyFloat_FromDouble(value));
    if (number) PyErr_Format(PyExc_ValueError, format, number.get());
    return false;
}

// Shared by the three drawing functions and called before any other work, so that layout never
// sees a NaN or a size of 0 or less. The limits differ on purpose of use: an infinite max_width
// passes, an infinite size or line_spacing does not, and line_spacing may be negative.
bool check_layout(float size, std::optional<float> max_width, float line_spacing) {
    // Written as a negated conjunction so that NaN is refused together with infinities, zero and
    // negative sizes.
    if (!(std::isfinite(size) && size > 0.0f)) return refuse(msg::ext::kSize, size);
    if (max_width && std::isnan(*max_width)) return refuse(msg::ext::kMaxWidth, *max_width);
    if (!std::isfinite(line_spacing)) return refuse(msg::ext::kLineSpacing, line_spacing);
    return true;
}

// Names match exactly, with case: "Left" gives nullopt, which render() turns into a ValueError.
std::optional<TextAlign> align_of(std::string_view name) {
    constexpr std::pair<std::string_view, TextAlign> names[] = {
        {"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}};
    for (const auto& [n, align] : names) {
        if (n == name) return align;
    }
    return std::nullopt;
}

// A seed nobody chose: fresh for every picture.
std::uint64_t fresh_seed() {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        // Each draw gives 32 bits, one for the upper and one for the lower half. They are mixed
        // into the clock value with XOR, so the clock still counts if the device throws.
        seed ^= std::uint64_t{device()} << 32 | device();
    } catch (const std::exception&) {
        // No entropy source: the clock alone still differs from call to call.
    }
    return seed;
}

// ---- measure and render ---------------------------------------------------------------------

// A refused picture: ValueError for one over max_pixels, MemoryError for memory.
std::nullptr_t raise_canvas_error(const CanvasError& error) {
    PyErr_SetString(
        error.kind == CanvasErrorKind::ExceedsMaxPixels ? PyExc_ValueError : PyExc_MemoryError,
        error.message.c_str());
    return nullptr;
}

// Takes the variant by value and moves the canvas out of it, so the pixels pass into the Python
// object without a copy here.
PyObject* picture_of(std::variant<Canvas, CanvasError> drawn) {
    if (auto* error = std::get_if<CanvasError>(&drawn)) return raise_canvas_error(*error);
    return wrap<Picture>(Picture(std::get<Canvas>(std::move(drawn))));
}

// Fills only the settings that measuring exposes; alignment, scale and padding stay at the
// defaults of PictureSettings. No picture is made, so there is no pixel cap to pass.
PyObject* measure(const FontSystem& fonts, const Vorlet& text, float size,
                  std::optional<float> max_width, bool shadow, float line_spacing) {
    if (!check_layout(size, max_width, line_spacing)) return nullptr;
    PictureSettings settings;
    settings.layout.size = size;
    settings.layout.max_width = max_width;
    settings.layout.line_spacing = line_spacing;
    settings.shadow = shadow;
    const PictureBox box = measure_picture(fonts, text, settings);
    return Py_BuildValue("(dd)", static_cast<double>(box.width()),
                         static_cast<double>(box.height()));
}

// Each argument is checked before draw_picture() runs, so a bad one costs no drawing. The cap
// travels in the settings and comes back as a CanvasError, which picture_of() turns into the
// exception.
PyObject* render(const FontSystem& fonts, const Vorlet& text, float size, std::uint32_t scale,
                 std::optional<float> max_width, std::string_view align, bool shadow,
                 bool decorations, std::optional<Seed> seed, std::uint32_t padding,
                 std::optional<Background> background, float line_spacing, MaxPixels max_pixels) {
    if (!check_layout(size, max_width, line_spacing)) return nullptr;
    // scale is unsigned here, so 0 is the only value this refuses. PyErr_Format() returns null,
    // which is the function's own failure value.
    if (scale < 1) return PyErr_Format(PyExc_ValueError, msg::ext::kScale, scale);
    const std::optional<TextAlign> aligned = align_of(align);
    if (!aligned) {
        // The name becomes a Python object for the message because a string_view need not end in a
        // null byte, which a %s conversion would rely on.
        const Ref name = Ref::steal(to_py(align));
        if (name) PyErr_Format(PyExc_ValueError, msg::ext::kAlign, name.get());
        return nullptr;
    }
    PictureSettings settings;
    settings.layout.size = size;
    settings.layout.max_width = max_width;
    settings.layout.line_spacing = line_spacing;
    settings.layout.align = *aligned;
    settings.shadow = shadow;
    settings.decorations = decorations;
    settings.obfuscation_seed = seed ? seed->value : fresh_seed();
    settings.scale = scale;
    settings.padding = padding;
    if (background) settings.background = background->color;
    settings.max_pixels = max_pixels.value;
    return picture_of(draw_picture(fonts, text, settings));
}

// Each Vorlet is turned into its draw spans first, and draw_tooltip() then gets one paragraph per
// Vorlet, in the order given.
PyObject* render_tooltip(const FontSystem& fonts, TooltipLines lines, float size,
                         std::uint32_t scale, std::optional<float> max_width,
                         std::optional<Seed> seed, MaxPixels max_pixels) {
    // A tooltip takes no line spacing, so a valid 0 stands in for it.
    if (!check_layout(size, max_width, 0.0f)) return nullptr;
    if (scale < 1) return PyErr_Format(PyExc_ValueError, msg::ext::kScale, scale);
    if (lines.lines.empty()) {
        PyErr_SetString(PyExc_ValueError, msg::ext::kNoLines);
        return nullptr;
    }
    // Owns the spans that paragraphs only views, so it has to outlive the draw_tooltip() call.
    std::vector<std::vector<DrawSpan>> spans;
    std::vector<std::span<const DrawSpan>> paragraphs;
    // Reserved in full so that adding a line does not move the vectors that paragraphs already
    // refers to.
    spans.reserve(lines.lines.size());
    for (const Vorlet* line : lines.lines)
        paragraphs.emplace_back(spans.emplace_back(draw_spans(*line)));
    TooltipSettings settings;
    settings.size = size;
    settings.max_width = max_width;
    settings.obfuscation_seed = seed ? seed->value : fresh_seed();
    settings.scale = scale;
    settings.max_pixels = max_pixels.value;
    return picture_of(draw_tooltip(fonts, paragraphs, settings));
}

// Python function objects keep a pointer to their PyMethodDef, so these three need static storage
// and must not be built inside register_pictures().
PyMethodDef measure_def = method_def<kMeasure, measure>();
PyMethodDef render_def = method_def<kRender, render>();
PyMethodDef render_tooltip_def = method_def<kRenderTooltip, render_tooltip>();

// ---- Picture --------------------------------------------------------------------------------

PyObject* picture_width(const Picture& p) {
    return to_py_size(p.canvas.width());
}
PyObject* picture_height(const Picture& p) {
    return to_py_size(p.canvas.height());
}

PyObject* picture_repr(const Picture& p) {
    return PyUnicode_FromFormat(msg::ext::kRepr, p.canvas.width(), p.canvas.height());
}

// A Pillow image over the picture's own bytes: Pillow copies them only when the image is
// changed.
PyObject* to_pillow(PictureObject self) {
    Ref image_module = Ref::steal(PyImport_ImportModule("PIL.Image"));
    if (!image_module) {
        // Only an ImportError means that Pillow is absent and gets the friendlier message; another
        // exception raised while the module loads passes through unchanged.
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) return nullptr;
        Ref cause = Ref::steal(PyErr_GetRaisedException());
        PyErr_SetString(PyExc_ImportError, msg::ext::kNoPillow);
        Ref error = Ref::steal(PyErr_GetRaisedException());
        // PyException_SetCause() and PyErr_SetRaisedException() both steal their reference, hence
        // release() on the two Refs; the original ImportError stays visible as the cause.
        PyException_SetCause(error.get(), cause.release());
        PyErr_SetRaisedException(error.release());
        return nullptr;
    }
    const Canvas& c = self.value->canvas;
    // The last two numbers tell the raw decoder that rows follow each other without gaps (0) and
    // run from top to bottom (1), which is how Canvas data is exported.
    return PyObject_CallMethod(image_module.get(), "frombuffer", "s(nn)Ossii", "RGBA",
                               static_cast<Py_ssize_t>(c.width()),
                               static_cast<Py_ssize_t>(c.height()), self.obj, "raw", "RGBA", 0, 1);
}

// ---- save -----------------------------------------------------------------------------------

// A file written beside its target under a name of its own, renamed over the target once it
// is complete: a failure on the way leaves the target as it was, and removes the new file.
class Replacement {
  public:
    // Opens the new file; false with OSError set.
    bool open(PyObject* path) {
        path_ = path;
        Ref encoded = Ref::steal(PyUnicode_EncodeFSDefault(path));
        if (!encoded) return false;
        target_.assign(PyBytes_AS_STRING(encoded.get()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
        // The C calls below would stop at the null byte and so work on a different, shorter name.
        if (target_.find('\0') != std::string::npos) {
            PyErr_SetString(PyExc_ValueError, "embedded null byte");
            return false;
        }
        // A link's target is replaced, not the link.
        struct stat st;
        if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = realpath(target_.c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        }
        const std::size_t slash = target_.rfind('/');
        // The new file goes into the target's own directory because rename() cannot cross file
        // systems. The target "out/a.png" gives "out/.a.png.", then 16 hex digits, then ".tmp"; a
        // bare name gives an empty dir and so the working directory.
        const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Holds the 16 hex digits of a 64-bit number and the closing null.
            char tag[24];
            std::snprintf(tag, sizeof tag, "%016llx",
                          static_cast<unsigned long long>(fresh_seed()));
            temp_ = dir + "." + base + "." + tag + ".tmp";
            // O_EXCL makes the call fail with EEXIST on a name already there instead of opening
            // that file. Only this error leads to another tag; others, such as a missing
            // directory, end the loop at once.
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) return fail_with(path);
        // A file replaced keeps its permissions.
        if (stat(target_.c_str(), &st) == 0) (void)fchmod(fd_, st.st_mode & 07777);
        return true;
    }
    // save() just returns when something fails and leaves closing and removal to this destructor.
    // After commit() the temporary name is gone, and committed_ keeps it from being unlinked.
    ~Replacement() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    }

    // A single write() may take only part of the data, as with 4096 of 10000 bytes, so the loop
    // moves on by what was taken until nothing is left. An interrupted call is simply repeated.
    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail_with(path_);
            data += n, size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // The new file's name, for a writer that opens it itself; the file is closed first.
    PyObject* temp_name() {
        close_file();
        return PyUnicode_DecodeFSDefault(temp_.c_str());
    }
    // Closing comes before renaming because close() may be the first call to report a failed
    // write, and the target must not be replaced then. On the Pillow route the file is already
    // closed, and only the rename is left.
    bool commit() {
        if (fd_ >= 0 && !close_file()) return fail_with(path_);
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail_with(path_);
        committed_ = true;
        return true;
    }

  private:
    bool close_file() {
        // fd_ is reset before close() so that the destructor cannot close the same number again,
        // even if close() reports an error.
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }
    // Reads errno, so it has to follow the failed system call with nothing in between that could
    // change it. The exception carries the path the caller gave and not the temporary name.
    static bool fail_with(PyObject* path) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        return false;
    }

    PyObject* path_ = nullptr;
    std::string target_, temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Highest byte first, the order PNG uses for its numbers, whatever the machine's own: 300 is
// written as 00 00 01 2C.
void put_u32(std::string& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 4);
}

// The value is inverted on entry and again on return, so a result passed back as crc continues the
// sum: crc32_of(b, n, crc32_of(a, m)) equals the sum over a followed by b.
std::uint32_t crc32_of(const char* data, std::size_t size, std::uint32_t crc = 0) {
    // Built once, on the first call; entry n is the effect of the byte n on the register, its
    // eight bits worked off lowest first.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// The length field counts the data alone, while the checksum also covers the four type bytes. For
// the 13 bytes of IHDR the length is 13 and the checksum runs over 17, beginning at start, just
// past the length.
void put_chunk(std::string& out, const char* type, const char* data, std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data, size);
    put_u32(out, crc32_of(out.data() + start, size + 4));
}

// The picture as a PNG file: 8-bit RGBA rows without filters, deflated by Python's zlib.
bool png_file(const Canvas& c, std::string& out) {
    const std::size_t row = c.width() * 4;
    Ref raw = Ref::steal(
        PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>((row + 1) * c.height())));
    if (!raw) return false;
    char* p = PyBytes_AS_STRING(raw.get());
    for (std::size_t y = 0; y < c.height(); ++y) {
        *p++ = 0;
        std::memcpy(p, c.pixel(0, y), row);
        p += row;
    }
    Ref zlib = Ref::steal(PyImport_ImportModule("zlib"));
    if (!zlib) return false;
    Ref packed = Ref::steal(PyObject_CallMethod(zlib.get(), "compress", "Oi", raw.get(), 9));
    if (!packed) return false;
    // The PyBytes_ macros used below do not check their argument, so the result's type has to be
    // settled first.
    if (!PyBytes_Check(packed.get())) {
        PyErr_SetString(PyExc_TypeError, "zlib.compress did not return bytes");
        return false;
    }
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(c.width()));
    put_u32(header, static_cast<std::uint32_t>(c.height()));
    // The explicit length is needed because three of the five bytes are zero, and a plain C string
    // would end at the first of them.
    header +=
        std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header.data(), header.size());
    put_chunk(out, "IDAT", PyBytes_AS_STRING(packed.get()),
              static_cast<std::size_t>(PyBytes_GET_SIZE(packed.get())));
    put_chunk(out, "IEND", nullptr, 0);
    return true;
}

// The path's suffix in lower case, with its dot: what os.path.splitext gives.
std::string suffix_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    while (!base.empty() && base.front() == '.') base.remove_prefix(1);  // ".png" is a name
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string out(base.substr(dot));
    for (char& ch : out) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return out;
}

// The Pillow format of a suffix, or null with ValueError (unknown) or ImportError set.
Ref pillow_format(PyObject* image_module, const std::string& suffix, PyObject* path) {
    Ref known = Ref::steal(PyObject_CallMethod(image_module, "registered_extensions", nullptr));
    if (!known) return {};
    Ref key = Ref::steal(
        PyUnicode_FromStringAndSize(suffix.data(), static_cast<Py_ssize_t>(suffix.size())));
    if (!key) return {};
    PyObject* format =
        PyDict_Check(known.get()) ? PyDict_GetItemWithError(known.get(), key.get()) : nullptr;
    if (format == nullptr) {
        // PyDict_GetItemWithError() gives null without an exception for a key that is absent; an
        // exception already set is a real failure and must not be overwritten.
        if (!PyErr_Occurred()) PyErr_Format(PyExc_ValueError, msg::ext::kUnknownSuffix, path);
        return {};
    }
    // The lookup lends its reference from the dict, which may go away with known on return, so the
    // result takes one of its own.
    return Ref::borrow(format);
}

// Saves through Pillow into the new file; formats that cannot hold alpha get the colours.
bool save_with_pillow(PictureObject self, Replacement& file, const std::string& suffix,
                      PyObject* path) {
    Ref image_module = Ref::steal(PyImport_ImportModule("PIL.Image"));
    if (!image_module) {
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) return false;
        Ref cause = Ref::steal(PyErr_GetRaisedException());
        PyErr_Format(PyExc_ImportError, msg::ext::kSaveNeedsPillow,
                     Ref::steal(PyUnicode_FromString(suffix.c_str())).get());
        Ref error = Ref::steal(PyErr_GetRaisedException());
        PyException_SetCause(error.get(), cause.release());
        PyErr_SetRaisedException(error.release());
        return false;
    }
    // The format is settled before the image is made, so an unknown suffix fails early. It is also
    // passed to Pillow's save() explicitly, because the temporary name ends in ".tmp" and says
    // nothing about the format.
    const Ref format = pillow_format(image_module.get(), suffix, path);
    if (!format) return false;
    const Ref image = Ref::steal(to_pillow(self));
    if (!image) return false;
    // Has to come before Pillow's save(): it closes our descriptor so that Pillow can open the
    // file by name.
    const Ref name = Ref::steal(file.temp_name());
    if (!name) return false;
    Ref done = Ref::steal(PyObject_CallMethod(image.get(), "save", "OO", name.get(), format.get()));
    // Pillow refuses modes a format cannot hold with OSError ("cannot write mode RGBA as
    // JPEG"): the colours alone are tried once more.
    if (done || !PyErr_ExceptionMatches(PyExc_OSError)) return static_cast<bool>(done);
    // The first error is set aside, since the retry needs a clean error state. An OSError of
    // another kind, such as a full disk, also leads to the retry; if that fails too, the first
    // error is the one the caller sees.
    Ref first = Ref::steal(PyErr_GetRaisedException());
    Ref rgb = Ref::steal(PyObject_CallMethod(image.get(), "convert", "s", "RGB"));
    if (rgb)
        done = Ref::steal(PyObject_CallMethod(rgb.get(), "save", "OO", name.get(), format.get()));
    if (done) return true;
    // Drops the error of the retry, whether from convert() or from the second save(), before the
    // first is put back.
    PyErr_Clear();
    PyErr_SetRaisedException(first.release());  // what the picture itself met
    return false;
}

// Work that can fail without a file comes first: the empty check, the suffix and the PNG encoding
// all run before open(). The target changes only in commit(), as the last step.
PyObject* save(PictureObject self, Path path) {
    const Canvas& canvas = self.value->canvas;
    if (canvas.size_bytes() == 0) {
        return PyErr_Format(PyExc_ValueError, msg::ext::kEmptyPicture, canvas.width(),
                            canvas.height(), path.str);
    }
    std::string_view text;
    if (!py::convert(path.str, text)) return nullptr;
    const std::string suffix = suffix_of(text);
    std::string png;
    // The suffix is already in lower case, so "A.PNG" takes this route too and needs no Pillow.
    if (suffix == ".png" && !png_file(canvas, png)) return nullptr;
    Replacement file;
    if (!file.open(path.str)) return nullptr;
    if (suffix == ".png") {
        if (!file.write(png.data(), png.size())) return nullptr;
    } else if (!save_with_pillow(self, file, suffix, path.str)) {
        return nullptr;
    }
    if (!file.commit()) return nullptr;
    Py_RETURN_NONE;
}

PyMethodDef picture_methods[] = {
    method_def<kToPillow, to_pillow>(),
    method_def<kSave, save>(),
    {},
};

PyGetSetDef picture_getset[] = {
    getter_def<picture_width>("width"),
    getter_def<picture_height>("height"),
    {},
};

// Read-only, C-contiguous bytes; the view holds the picture, which never changes. A
// Fortran-ordered request is refused, as numpy refuses it for such an array.
int picture_getbuffer(PyObject* obj, Py_buffer* view, int flags) {
    // A failing getbuffer must leave obj null, so this is set before the first return.
    view->obj = nullptr;
    PictureObject self;
    if (!convert(obj, self)) return -1;
    if (flags & PyBUF_WRITABLE) {
        PyErr_SetString(PyExc_BufferError, msg::ext::kReadOnly);
        return -1;
    }
    static std::uint8_t no_bytes = 0;  // a view of nothing still points somewhere
    // Py_buffer has only non-const pointers, hence the cast; readonly below is what tells
    // consumers not to write.
    Picture& p = const_cast<Picture&>(*self.value);
    // Rows of pixels of 4 bytes: Fortran order too only when there is at most one pixel.
    const bool fortran_too = p.canvas.width() * p.canvas.height() <= 1;
    // Compared with the whole mask because PyBUF_F_CONTIGUOUS includes the bits of PyBUF_STRIDES;
    // testing for just some of them would refuse ordinary strided requests too.
    if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !fortran_too) {
        PyErr_SetString(PyExc_BufferError, msg::ext::kNotFortran);
        return -1;
    }
    // Without PyBUF_ND the consumer sees one flat run of len bytes, so ndim is 1 and shape is
    // null; with it, the three dimensions.
    const bool nd = (flags & PyBUF_ND) == PyBUF_ND;
    view->buf = p.canvas.data() ? p.canvas.data() : &no_bytes;
    // This new reference keeps the picture, and with it the pixels, shape and strides, alive until
    // the view is released.
    view->obj = Py_NewRef(obj);
    view->len = static_cast<Py_ssize_t>(p.canvas.size_bytes());
    view->readonly = 1;
    view->itemsize = 1;
    // Null is the protocol's way of saying unsigned bytes when the format was not asked for, which
    // agrees with "B".
    view->format = (flags & PyBUF_FORMAT) ? const_cast<char*>("B") : nullptr;
    view->ndim = nd ? 3 : 1;
    view->shape = nd ? p.shape : nullptr;
    view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? p.strides : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

// Equal pictures have the same size and the same bytes.
PyObject* picture_compare(PyObject* a, PyObject* b, int op) {
    return guard([&]() -> PyObject* {
        PyTypeObject* type = type_of<Picture>();
        if (type == nullptr) return nullptr;
        if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != type || Py_TYPE(b) != type) {
            Py_RETURN_NOTIMPLEMENTED;
        }
        PictureObject x, y;
        if (!convert(a, x) || !convert(b, y)) return nullptr;
        const Canvas& l = x.value->canvas;
        const Canvas& r = y.value->canvas;
        // Width and height are compared separately, so 2 by 3 differs from 3 by 2 although both
        // have 24 bytes. Empty pictures skip memcmp(), as their data pointer may be null.
        const bool equal =
            l.width() == r.width() && l.height() == r.height() &&
            (l.size_bytes() == 0 || !std::memcmp(l.data(), r.data(), l.size_bytes()));
        // One comparison serves both operators: for Py_NE the right side is false, so the answer
        // is true exactly when equal is false.
        return to_py(equal == (op == Py_EQ));
    });
}

// The type must match exactly. The made flag is tested before the address of value is handed out,
// because an object can exist in Python before its C++ value does.
bool convert(PyObject* obj, PictureObject& out) {
    PyTypeObject* type = type_of<Picture>();
    if (type == nullptr) return false;
    if (Py_TYPE(obj) != type) {
        raise_cannot_convert(obj, class_name(type));
        return false;
    }
    Instance<Picture>* inst = instance_of<Picture>(obj);
    if (!inst->made) {
        raise_not_initialised(type);
        return false;
    }
    out = {obj, &inst->value};
    return true;
}

}  // namespace

VORLET_DEFINE_CLASS(Picture, {.name = kPictureClass.name,
                              .constructor = {nullptr,
                                              "RGBA pixels of rendered text, rows top to "
                                              "bottom: memoryview(p) and numpy.asarray(p) see "
                                              "them as a (height, width, 4) array without a "
                                              "copy."},
                              .methods = picture_methods,
                              .getset = picture_getset,
                              .repr = special_entry<picture_repr>,
                              .richcompare = picture_compare,
                              .getbuffer = picture_getbuffer})

bool register_pictures(PyObject* module) {
    // The chain stops at the first step that fails and returns false, and later entries are then
    // not added.
    return add_class<Picture>(module) && add_function(module, &measure_def) &&
           add_function(module, &render_def) && add_function(module, &render_tooltip_def);
}

}  // namespace vorlet::py
