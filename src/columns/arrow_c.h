// The Arrow C data interface: the three structs through which Arrow libraries hand each other
// arrays without copying them, laid out as every producer and consumer agrees. The guard is the
// one the interface asks for, so that another definition of the same structs may come first.
#pragma once

#include <cstdint>

extern "C" {

#ifndef ARROW_C_DATA_INTERFACE
#define ARROW_C_DATA_INTERFACE

#define ARROW_FLAG_DICTIONARY_ORDERED 1
#define ARROW_FLAG_NULLABLE 2
#define ARROW_FLAG_MAP_KEYS_SORTED 4

// A type: its format string ("u" utf8, "U" large utf8, "vu" utf8 views, "z"/"Z"/"vz" the same
// for bytes, "l" int64, ...), its name and metadata, and its children.
struct ArrowSchema {
    const char* format;
    const char* name;
    const char* metadata;
    int64_t flags;
    int64_t n_children;
    struct ArrowSchema** children;
    struct ArrowSchema* dictionary;
    // Frees what the producer made; the consumer calls it once, and it sets itself to null.
    void (*release)(struct ArrowSchema*);
    void* private_data;
};

// An array's rows: `length` of them from `offset` on in its buffers, whose number and meaning
// the type says (for strings: validity bitmap, offsets, bytes).
struct ArrowArray {
    int64_t length;
    int64_t null_count;  // -1 when not known
    int64_t offset;
    int64_t n_buffers;
    int64_t n_children;
    const void** buffers;
    struct ArrowArray** children;
    struct ArrowArray* dictionary;
    void (*release)(struct ArrowArray*);
    void* private_data;
};

#endif  // ARROW_C_DATA_INTERFACE

#ifndef ARROW_C_STREAM_INTERFACE
#define ARROW_C_STREAM_INTERFACE

// A sequence of arrays of one type. get_next gives a released array (release null) at the end;
// both callbacks return 0 or an errno value, with get_last_error's text valid until the next call.
struct ArrowArrayStream {
    int (*get_schema)(struct ArrowArrayStream*, struct ArrowSchema* out);
    int (*get_next)(struct ArrowArrayStream*, struct ArrowArray* out);
    const char* (*get_last_error)(struct ArrowArrayStream*);
    void (*release)(struct ArrowArrayStream*);
    void* private_data;
};

#endif  // ARROW_C_STREAM_INTERFACE

}  // extern "C"
