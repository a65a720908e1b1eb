/*
 * Runs the component writers: each public function pairs a sink with a Lowering for the wanted
 * release and form, and hands back text, bytes, a Data tree or a WriteError. The JSON and Data
 * writers report no problem; the SNBT and NBT ones read it from the sink after the walk and pass
 * it to finish, which drops the output if there was one. lower is the shared path for functions
 * that return a new string, while the append functions write into the caller's buffer.
 */
#include "component/write/write_component.h"

#include <type_traits>
#include <utility>

#include "component/write/write_lowering.h"
#include "component/write/write_sinks.h"

namespace vorlet::component {
namespace {

using detail::DataSink;
using detail::JsonSink;
using detail::Lowering;
using detail::NbtSink;
using detail::SnbtSink;

// The version a bare Data is written for: its form does not depend on one.
constexpr Version any_version = newest_version;

std::string too_deep() {
    return "nesting deeper than " + std::to_string(nbt::max_depth) + " lists and compounds";
}

Written finish(std::string out, SnbtSink::Problem problem) {
    switch (problem) {
        case SnbtSink::Problem::none:
            return out;
        case SnbtSink::Problem::null:
            return WriteError{"SNBT has no null"};
        case SnbtSink::Problem::too_deep:
            return WriteError{too_deep()};
    }
    // Not reached for the problems listed above; it gives the function a result after the switch.
    return out;
}

Written finish(std::string out, NbtSink::Problem problem, std::size_t long_string_bytes) {
    switch (problem) {
        case NbtSink::Problem::none:
            return out;
        case NbtSink::Problem::long_string:
            return WriteError{"a string of " + std::to_string(long_string_bytes) +
                              " bytes of modified UTF-8 is longer than NBT's 65535"};
        case NbtSink::Problem::too_deep:
            return WriteError{too_deep()};
    }
    return out;
}

// Each writer runs the lowering into a sink of the form; a sink's text has its final size once
// the sink is gone, so the results are taken after.
template <class Sink, class Input>
std::string lower(const Input& input, Version v, Form form, auto&& after) {
    std::string out;
    {
        Sink sink(out);
        Lowering<Sink> lowering(sink, v, form);
        // Decided at compile time, as a Component and a Data enter the walk by different methods.
        if constexpr (std::is_same_v<Input, Component>) {
            lowering.component(input);
        } else {
            lowering.data(input);
        }
        // The last moment the sink can be asked: the callers' lambdas copy its problem out before
        // the block ends.
        after(sink);
    }
    return out;
}

}  // namespace

void append_json(const Component& c, Version v, std::string& out) {
    // The sink is gone on return, so the caller finds `out` at its final size.
    JsonSink sink(out);
    Lowering<JsonSink>(sink, v, Form::json).component(c);
}

std::string to_json(const Component& c, Version v) {
    return lower<JsonSink>(c, v, Form::json, [](const JsonSink&) {});
}

Written to_snbt(const Component& c, Version v) {
    SnbtSink::Problem problem{};
    std::string out =
        lower<SnbtSink>(c, v, Form::nbt, [&](const SnbtSink& s) { problem = s.problem(); });
    return finish(std::move(out), problem);
}

Written to_nbt(const Component& c, Version v) {
    // Tested before any lowering, so no work is done for such a release: 1.20.2 gives "1.20.2
    // reads components as JSON, not NBT (NBT from 1.20.3)".
    if (!reads(v, Feature::network_nbt)) {
        const Version since = features[static_cast<std::size_t>(Feature::network_nbt)].since;
        return WriteError{version_name(v) + " reads components as JSON, not NBT (NBT from " +
                          version_name(since) + ")"};
    }
    NbtSink::Problem problem{};
    std::size_t long_string = 0;
    std::string out = lower<NbtSink>(c, v, Form::nbt, [&](const NbtSink& s) {
        problem = s.problem();
        // finish uses this size for Problem::long_string alone.
        long_string = s.long_string_bytes();
    });
    return finish(std::move(out), problem, long_string);
}

Data to_data(const Component& c, Version v, Form form) {
    DataSink sink;
    Lowering<DataSink>(sink, v, form).component(c);
    return sink.take();
}

void append_data_json(const Data& d, std::string& out) {
    JsonSink sink(out);
    Lowering<JsonSink>(sink, any_version, Form::json).data(d);
}

std::string data_to_json(const Data& d) {
    return lower<JsonSink>(d, any_version, Form::json, [](const JsonSink&) {});
}

// In the NBT form the walk leaves out nulls inside lists and compounds, so a compound whose one
// member is null comes out empty. A null root has no container to be left out of: it reaches the
// sink, and the result is the error.
Written data_to_snbt(const Data& d) {
    SnbtSink::Problem problem{};
    std::string out = lower<SnbtSink>(d, any_version, Form::nbt,
                                      [&](const SnbtSink& s) { problem = s.problem(); });
    return finish(std::move(out), problem);
}

Written data_to_nbt(const Data& d) {
    NbtSink::Problem problem{};
    std::size_t long_string = 0;
    std::string out = lower<NbtSink>(d, any_version, Form::nbt, [&](const NbtSink& s) {
        problem = s.problem();
        long_string = s.long_string_bytes();
    });
    return finish(std::move(out), problem, long_string);
}

}  // namespace vorlet::component
