#include "columns/arrow_export.h"

#include <cerrno>
#include <new>
#include <utility>

namespace vorlet::columns {
namespace {

// What a buffer that holds no bytes points at: consumers may read no byte of it, but some
// refuse a null pointer where the type has a buffer.
alignas(64) const char kNoBytes[64] = {};

void release_schema(ArrowSchema* schema) {
    schema->release = nullptr;  // the format and name are static: nothing to free
}

struct ExportedArray {
    std::shared_ptr<const ResultColumn> column;
    const void* buffers[3];
};

void release_array(ArrowArray* array) {
    delete static_cast<ExportedArray*>(array->private_data);
    array->release = nullptr;
}

const void* bytes_of(const PageBuffer& buffer) {
    return buffer.data() != nullptr ? buffer.data() : kNoBytes;
}

struct ExportedStream {
    std::shared_ptr<const ResultColumn> column;
    bool given = false;
};

ExportedStream& stream_of(ArrowArrayStream* stream) {
    return *static_cast<ExportedStream*>(stream->private_data);
}

int stream_schema(ArrowArrayStream* stream, ArrowSchema* out) {
    export_schema(*stream_of(stream).column, out);
    return 0;
}

int stream_next(ArrowArrayStream* stream, ArrowArray* out) {
    ExportedStream& s = stream_of(stream);
    if (s.given) {
        out->release = nullptr;  // the end
        return 0;
    }
    try {
        export_array(s.column, out);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    s.given = true;
    return 0;
}

const char* stream_error(ArrowArrayStream*) {
    return nullptr;  // only ENOMEM can happen, and it needs no words
}

void release_stream(ArrowArrayStream* stream) {
    delete &stream_of(stream);
    stream->release = nullptr;
}

}  // namespace

void export_schema(const ResultColumn& column, ArrowSchema* out) {
    *out = ArrowSchema{};
    out->format = column.format();
    out->name = "";
    out->flags = ARROW_FLAG_NULLABLE;
    out->release = &release_schema;
}

void export_array(std::shared_ptr<const ResultColumn> column, ArrowArray* out) {
    const ResultColumn& c = *column;
    auto* exported = new ExportedArray{std::move(column), {}};
    const bool counts = c.type == ResultColumn::Type::int64;
    exported->buffers[0] = c.null_count > 0 ? c.validity.data() : nullptr;
    exported->buffers[1] = bytes_of(c.offsets);
    exported->buffers[2] = bytes_of(c.data);
    *out = ArrowArray{};
    out->length = c.length;
    out->null_count = c.null_count;
    out->n_buffers = counts ? 2 : 3;
    out->buffers = exported->buffers;
    out->release = &release_array;
    out->private_data = exported;
}

void export_stream(std::shared_ptr<const ResultColumn> column, ArrowArrayStream* out) {
    auto* exported = new ExportedStream{std::move(column)};
    *out = ArrowArrayStream{};
    out->get_schema = &stream_schema;
    out->get_next = &stream_next;
    out->get_last_error = &stream_error;
    out->release = &release_stream;
    out->private_data = exported;
}

}  // namespace vorlet::columns
