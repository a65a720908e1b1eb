// vorlet_ext's pictures: measure(), render() and the Picture they make, over vorlet's own
// FontSystem and Vorlet objects.
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "draw/picture.h"
#include "ext/ext_messages.h"
#include "frame/callable.h"
#include "frame/classes.h"

namespace vorlet::py {

// A finished picture: RGBA rows, exported to Python as a (height, width, 4) array of bytes.
struct Picture {
    Canvas canvas;
    Py_ssize_t shape[3];
    Py_ssize_t strides[3];

    explicit Picture(Canvas c)
        : canvas(std::move(c)),
          shape{static_cast<Py_ssize_t>(canvas.height()), static_cast<Py_ssize_t>(canvas.width()),
                4},
          strides{static_cast<Py_ssize_t>(canvas.width() * 4), 4, 1} {}
};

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
    function("render", {"fonts", "text", keyword("size", "12.0"), keyword("scale", "1"),
                        keyword("max_width", "None"), keyword("align", "'left'"),
                        keyword("shadow", "True"), keyword("decorations", "True"),
                        keyword("obfuscated_seed", "0"), keyword("padding", "1"),
                        keyword("background", "None"), keyword("line_spacing", "0.0")})
        .documented(
            "The text drawn as the game draws it, on a Picture sized to it plus `padding` pixels\n"
            "on every side: decorations, obfuscation (from `obfuscated_seed`, None for a fresh\n"
            "one), lines aligned per `align`, enlarged `scale` times without smoothing, on\n"
            "`background` (\"#RRGGBB\", a colour name or an RGBA tuple) or transparent.");
constexpr Callable kToPillow = kPictureClass.method("to_pillow");
constexpr Callable kSave = kPictureClass.method("save", {"path"});

// ---- arguments ------------------------------------------------------------------------------

// A file system path: a str, or an os.PathLike that gives one; the storage owns the str that
// os.fspath() made for the call.
class PathArg;
struct Path {
    using Storage = PathArg;
    PyObject* str;
};
class PathArg {
  public:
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
bool convert(PyObject* obj, Seed& out) {
    const unsigned long long v = PyLong_AsUnsignedLongLongMask(obj);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    out.value = v;
    return true;
}

// A background: a named colour or "#RRGGBB" (opaque), or an (r, g, b, a) tuple.
struct Background {
    Rgba color;
};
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
        out.color = {c.r, c.g, c.b, 255};
        return true;
    }
    if (!PyTuple_Check(obj)) {
        PyErr_Format(PyExc_TypeError, msg::ext::kBackgroundType, obj);
        return false;
    }
    std::uint8_t channels[4];
    bool ok = PyTuple_GET_SIZE(obj) == 4;
    for (Py_ssize_t i = 0; ok && i < 4; ++i) {
        PyObject* item = PyTuple_GET_ITEM(obj, i);
        if (!PyLong_Check(item)) {
            ok = false;
            break;
        }
        const long v = PyLong_AsLong(item);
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
bool convert(PyObject* obj, PictureObject& out);

// Raises ValueError with `format` and the float; returns false.
bool refuse(const char* format, float value) {
    const Ref number = Ref::steal(PyFloat_FromDouble(value));
    if (number) PyErr_Format(PyExc_ValueError, format, number.get());
    return false;
}

bool check_layout(float size, std::optional<float> max_width, float line_spacing) {
    if (!(std::isfinite(size) && size > 0.0f)) return refuse(msg::ext::kSize, size);
    if (max_width && std::isnan(*max_width)) return refuse(msg::ext::kMaxWidth, *max_width);
    if (!std::isfinite(line_spacing)) return refuse(msg::ext::kLineSpacing, line_spacing);
    return true;
}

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
        seed ^= std::uint64_t{device()} << 32 | device();
    } catch (const std::exception&) {
        // No entropy source: the clock alone still differs from call to call.
    }
    return seed;
}

// ---- measure and render ---------------------------------------------------------------------

PyObject* measure(const FontSystem& fonts, const Vorlet& text, float size,
                  std::optional<float> max_width, bool shadow, float line_spacing) {
    if (!check_layout(size, max_width, line_spacing)) return nullptr;
    PictureSettings settings;
    settings.layout = LayoutSettings{max_width, size, line_spacing, shadow, TextAlign::Left};
    const PictureBox box = measure_picture(fonts, text, settings);
    return Py_BuildValue("(dd)", static_cast<double>(box.width()),
                         static_cast<double>(box.height()));
}

PyObject* render(const FontSystem& fonts, const Vorlet& text, float size, std::uint32_t scale,
                 std::optional<float> max_width, std::string_view align, bool shadow,
                 bool decorations, std::optional<Seed> seed, std::uint32_t padding,
                 std::optional<Background> background, float line_spacing) {
    if (!check_layout(size, max_width, line_spacing)) return nullptr;
    if (scale < 1) return PyErr_Format(PyExc_ValueError, msg::ext::kScale, scale);
    const std::optional<TextAlign> aligned = align_of(align);
    if (!aligned) {
        const Ref name = Ref::steal(to_py(align));
        if (name) PyErr_Format(PyExc_ValueError, msg::ext::kAlign, name.get());
        return nullptr;
    }
    PictureSettings settings;
    settings.layout = LayoutSettings{max_width, size, line_spacing, shadow, *aligned};
    settings.decorations = decorations;
    settings.obfuscation_seed = seed ? seed->value : fresh_seed();
    settings.scale = scale;
    settings.padding = padding;
    if (background) settings.background = background->color;

    auto drawn = draw_picture(fonts, text, settings);
    if (auto* error = std::get_if<CanvasError>(&drawn)) {
        PyErr_SetString(PyExc_MemoryError, error->message.c_str());
        return nullptr;
    }
    return wrap<Picture>(Picture(std::get<Canvas>(std::move(drawn))));
}

PyMethodDef measure_def = method_def<kMeasure, measure>();
PyMethodDef render_def = method_def<kRender, render>();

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
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) return nullptr;
        Ref cause = Ref::steal(PyErr_GetRaisedException());
        PyErr_SetString(PyExc_ImportError, msg::ext::kNoPillow);
        Ref error = Ref::steal(PyErr_GetRaisedException());
        PyException_SetCause(error.get(), cause.release());
        PyErr_SetRaisedException(error.release());
        return nullptr;
    }
    const Canvas& c = self.value->canvas;
    return PyObject_CallMethod(image_module.get(), "frombuffer", "s(nn)Ossii", "RGBA",
                               static_cast<Py_ssize_t>(c.width()),
                               static_cast<Py_ssize_t>(c.height()), self.obj, "raw", "RGBA", 0, 1);
}

PyObject* save(PictureObject self, Path path) {
    const Ref image = Ref::steal(to_pillow(self));
    if (!image) return nullptr;
    return PyObject_CallMethod(image.get(), "save", "Os", path.str, "PNG");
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

// Read-only, C-contiguous bytes; the view holds the picture, which never changes.
int picture_getbuffer(PyObject* obj, Py_buffer* view, int flags) {
    view->obj = nullptr;
    PictureObject self;
    if (!convert(obj, self)) return -1;
    if (flags & PyBUF_WRITABLE) {
        PyErr_SetString(PyExc_BufferError, msg::ext::kReadOnly);
        return -1;
    }
    static std::uint8_t no_bytes = 0;  // a view of nothing still points somewhere
    Picture& p = const_cast<Picture&>(*self.value);
    const bool nd = (flags & PyBUF_ND) == PyBUF_ND;
    view->buf = p.canvas.data() ? p.canvas.data() : &no_bytes;
    view->obj = Py_NewRef(obj);
    view->len = static_cast<Py_ssize_t>(p.canvas.size_bytes());
    view->readonly = 1;
    view->itemsize = 1;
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
        const bool equal =
            l.width() == r.width() && l.height() == r.height() &&
            (l.size_bytes() == 0 || !std::memcmp(l.data(), r.data(), l.size_bytes()));
        return to_py(equal == (op == Py_EQ));
    });
}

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
    return add_class<Picture>(module) && add_function(module, &measure_def) &&
           add_function(module, &render_def);
}

}  // namespace vorlet::py
