// The numbers both NBT readers push, in the text Java prints them with.
#include <charconv>

#include "scan/java_text.h"
#include "tree/nbt.h"

namespace vorlet::nbt::detail {
namespace {

void push_number(tree::Builder& build, Tag tag, std::string_view text, std::string_view spelled,
                 bool truthy) {
    // A match on the prefix is enough, as just text.size() bytes are kept: 5 read from "5b" points
    // at the "5" in the input, while 1000 read from "1_000" needs a text of its own.
    if (spelled.starts_with(text)) {
        build.number(tag, spelled.substr(0, text.size()), truthy);
    } else {
        build.made_number(tag, text, truthy);
    }
}

}  // namespace

void push_integer(tree::Builder& build, Tag tag, std::int64_t value, std::string_view spelled) {
    char buf[number_text_capacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    // The flag looks at the low byte alone, so 256 is false and 257 true.
    push_number(build, tag, {buf, r.ptr}, spelled, (value & 0xFF) != 0);
}

void push_floating(tree::Builder& build, Tag tag, double value, std::string_view spelled) {
    char buf[number_text_capacity];
    // The cast selects the float overload, which prints 0.1f as "0.1" and not with the digits of
    // its widened double.
    const std::size_t n = tag == Tag::float_ ? java_float_text(static_cast<float>(value), buf)
                                             : java_float_text(value, buf);
    push_number(build, tag, {buf, n}, spelled, java_byte_nonzero(value));
}

}  // namespace vorlet::nbt::detail
