/*
 * Turns a component or a bare Data tree into JSON, SNBT, network NBT or another Data tree. Each
 * writer pairs a Lowering, which emits value events, with the sink for one form, which spells them
 * out. The SNBT and NBT sinks don't stop at a value they cannot express: they note the problem and
 * go on, so finish must look at the sink after the lowering has run. JSON and Data have no such
 * failures and return their result directly.
 */
#include "component/write_component.h"

#include <utility>

#include "component/write_lowering.h"
#include "component/write_sinks.h"

namespace vorlet::component {
namespace {

using detail::DataSink;
using detail::JsonSink;
using detail::Lowering;
using detail::NbtSink;
using detail::SnbtSink;

// Room for a typical chat line: most writes then never grow the buffer.
constexpr std::size_t initial_room = 256;

// The version a bare Data is written for: its form does not depend on one.
constexpr Version any_version = newest_version;

std::string too_deep() {
    return "nesting deeper than " + std::to_string(nbt::max_depth) + " lists and compounds";
}

// The sink keeps only its first problem: a null followed by too deep a nesting is reported as the
// null.
Written finish(std::string out, const SnbtSink& sink) {
    switch (sink.problem()) {
        case SnbtSink::Problem::none:
            return out;
        case SnbtSink::Problem::null:
            return WriteError{"SNBT has no null"};
        case SnbtSink::Problem::too_deep:
            return WriteError{too_deep()};
    }
    return out;
}

Written finish(std::string out, const NbtSink& sink) {
    switch (sink.problem()) {
        case NbtSink::Problem::none:
            return out;
        case NbtSink::Problem::long_string:
            // The count is of modified UTF-8, which can exceed the input's size: 11,000 emoji of
            // four bytes each are 44,000 bytes of UTF-8 but 66,000 here, so they are refused.
            return WriteError{"a string of " + std::to_string(sink.long_string_bytes()) +
                              " bytes of modified UTF-8 is longer than NBT's 65535"};
        case NbtSink::Problem::too_deep:
            return WriteError{too_deep()};
    }
    return out;
}

}  // namespace

// Text already in out stays, and the JSON follows it with no separator.
void append_json(const Component& c, Version v, std::string& out) {
    JsonSink sink(out);
    Lowering<JsonSink>(sink, v, Form::json).component(c);
}

std::string to_json(const Component& c, Version v) {
    std::string out;
    out.reserve(initial_room);
    append_json(c, v, out);
    return out;
}

Written to_snbt(const Component& c, Version v) {
    std::string out;
    out.reserve(initial_room);
    SnbtSink sink(out);
    Lowering<SnbtSink>(sink, v, Form::nbt).component(c);
    return finish(std::move(out), sink);
}

Written to_nbt(const Component& c, Version v) {
    // Checked before any lowering, so an older version costs no work and gets an error naming the
    // first version that qualifies.
    if (!reads(v, Feature::network_nbt)) {
        return WriteError{
            version_name(v) + " reads components as JSON, not NBT (NBT from " +
            version_name(features[static_cast<std::size_t>(Feature::network_nbt)].since) + ")"};
    }
    std::string out;
    out.reserve(initial_room);
    NbtSink sink(out);
    Lowering<NbtSink>(sink, v, Form::nbt).component(c);
    return finish(std::move(out), sink);
}

Data to_data(const Component& c, Version v, Form form) {
    DataSink sink;
    Lowering<DataSink>(sink, v, form).component(c);
    // Moves the tree out of the sink, so it can be taken once.
    return sink.take();
}

void append_data_json(const Data& d, std::string& out) {
    JsonSink sink(out);
    Lowering<JsonSink>(sink, any_version, Form::json).data(d);
}

std::string data_to_json(const Data& d) {
    std::string out;
    append_data_json(d, out);
    return out;
}

Written data_to_snbt(const Data& d) {
    std::string out;
    SnbtSink sink(out);
    Lowering<SnbtSink>(sink, any_version, Form::nbt).data(d);
    return finish(std::move(out), sink);
}

Written data_to_nbt(const Data& d) {
    std::string out;
    NbtSink sink(out);
    Lowering<NbtSink>(sink, any_version, Form::nbt).data(d);
    return finish(std::move(out), sink);
}

}  // namespace vorlet::component
