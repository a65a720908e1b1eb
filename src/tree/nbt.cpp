#include "tree/nbt.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "scan/java_text.h"

namespace vorlet::nbt {
namespace {

// The fewest payload bytes of each tag, indexed by id (the exact size of a number): a list may
// not claim more elements than the bytes left could hold.
constexpr std::array<std::size_t, last_tag_id + 1> min_payload = {0, 1, 2, 4, 8, 4, 8,
                                                                  4, 2, 5, 1, 4, 4};

// Single forward pass, no recursion: open lists and compounds sit on a fixed stack that the
// depth limit bounds. Every length is checked against the bytes left before it is used, so
// the document never outgrows a fixed multiple of the input.
class Reader {
  public:
    // With `named_root`, the root's type byte is followed by a name, which is skipped.
    Reader(std::string_view bytes, tree::Document& doc, bool named_root)
        : p_(reinterpret_cast<const unsigned char*>(bytes.data())),
          n_(bytes.size()),
          named_root_(named_root),
          build_(doc, tree::Wrappers::game, bytes.size() / 8 + 4) {}

    // True when the bytes are one tag.
    bool run() { return read(); }

    // After a failed run: where it failed, whether only trailing bytes were left, and the
    // message.
    std::size_t error_offset() const { return error_at_; }
    bool trailing() const { return error_ == Problem::trailing_bytes; }
    std::string error_message() const {
        return message() + " at byte " + std::to_string(error_at_);
    }

  private:
    enum class Problem : std::uint8_t {
        end_of_input,
        trailing_bytes,
        invalid_tag,
        negative_length,
        length_past_end,
        untyped_list,
        too_deep,
        invalid_utf8,
    };

    // No member initialisers: the stack of 512 frames stays uninitialised until used.
    struct Frame {
        std::size_t node;
        std::size_t remaining;  // list elements still to read
        Tag element;            // a list's element tag
        bool is_list;
    };

    std::string message() const {
        const std::string detail = std::to_string(error_detail_);
        switch (error_) {
            case Problem::end_of_input:
                return "unexpected end of input";
            case Problem::trailing_bytes:
                return "trailing bytes";
            case Problem::invalid_tag:
                return "invalid tag type " + detail;
            case Problem::negative_length:
                return "negative length " + detail;
            case Problem::length_past_end:
                return "length " + detail + " runs past the end";
            case Problem::untyped_list:
                return "list of " + detail + " elements without a type";
            case Problem::too_deep:
                return "nesting deeper than " + std::to_string(max_depth);
            case Problem::invalid_utf8:
                return "invalid modified UTF-8";
        }
        return "";
    }

    bool fail(Problem problem, std::size_t at, std::int64_t detail = 0) {
        error_ = problem;
        error_at_ = at;
        error_detail_ = detail;
        return false;
    }

    std::size_t left() const { return n_ - i_; }

    template <class U>
    U big_endian() {
        U v;
        std::memcpy(&v, p_ + i_, sizeof v);
        i_ += sizeof v;
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof v == 2) v = __builtin_bswap16(v);
            if constexpr (sizeof v == 4) v = __builtin_bswap32(v);
            if constexpr (sizeof v == 8) v = __builtin_bswap64(v);
        }
        return v;
    }

    // A fixed-size field of `size` bytes must follow.
    bool need(std::size_t size) { return left() >= size || fail(Problem::end_of_input, i_); }

    bool tag_id(Tag& tag) {
        if (!need(1)) return false;
        const std::uint8_t id = p_[i_];
        if (id > last_tag_id) return fail(Problem::invalid_tag, i_, id);
        ++i_;
        tag = static_cast<Tag>(id);
        return true;
    }

    // A signed 32-bit length; `at` is where it began.
    bool length_field(std::size_t& at, std::int32_t& out) {
        at = i_;
        if (!need(4)) return false;
        out = static_cast<std::int32_t>(big_endian<std::uint32_t>());
        return out >= 0 || fail(Problem::negative_length, at, out);
    }

    // At least `length` items of `item_size` bytes each must be left.
    bool fits(std::int32_t length, std::size_t item_size, std::size_t at) {
        return static_cast<std::size_t>(length) <= left() / item_size ||
               fail(Problem::length_past_end, at, length);
    }

    // A string, pushed; or, unless `keep`, only checked and passed.
    bool string(bool keep = true) {
        const std::size_t at = i_;
        if (!need(2)) return false;
        const std::size_t length = big_endian<std::uint16_t>();
        if (length > left()) return fail(Problem::length_past_end, at, length);
        const unsigned char* s = p_ + i_;
        if (detail::same_as_utf8(s, length)) {
            if (keep) build_.string({reinterpret_cast<const char*>(s), length});
        } else {
            decoded_.clear();
            if (auto bad = detail::decode_modified_utf8(s, length, decoded_)) {
                return fail(Problem::invalid_utf8, i_ + *bad);
            }
            if (keep) build_.decoded_string(decoded_);
        }
        i_ += length;
        return true;
    }

    // A big-endian two's complement integer of 1, 2, 4 or 8 bytes.
    std::int64_t signed_field(std::size_t size) {
        switch (size) {
            case 1:
                return static_cast<std::int8_t>(big_endian<std::uint8_t>());
            case 2:
                return static_cast<std::int16_t>(big_endian<std::uint16_t>());
            case 4:
                return static_cast<std::int32_t>(big_endian<std::uint32_t>());
            default:
                return static_cast<std::int64_t>(big_endian<std::uint64_t>());
        }
    }

    bool array(Tag tag) {
        const Tag element = array_element(tag);
        const std::size_t size = min_payload[static_cast<std::size_t>(element)];
        std::size_t at;
        std::int32_t length;
        if (!length_field(at, length) || !fits(length, size, at)) return false;
        const std::size_t node = build_.open(container_kind(tag), tag);
        for (std::int32_t k = 0; k < length; ++k) {
            detail::push_integer(build_, element, signed_field(size));
        }
        build_.close(node);
        return true;
    }

    // Any tag but the end, a list or a compound.
    bool leaf(Tag tag) {
        switch (tag) {
            case Tag::string:
                return string();
            case Tag::byte_array:
            case Tag::int_array:
            case Tag::long_array:
                return array(tag);
            case Tag::float_:
                if (!need(4)) return false;
                detail::push_floating(build_, tag,
                                      std::bit_cast<float>(big_endian<std::uint32_t>()));
                return true;
            case Tag::double_:
                if (!need(8)) return false;
                detail::push_floating(build_, tag,
                                      std::bit_cast<double>(big_endian<std::uint64_t>()));
                return true;
            case Tag::byte:
            case Tag::short_:
            case Tag::int_:
            case Tag::long_: {
                const std::size_t size = min_payload[static_cast<std::size_t>(tag)];
                if (!need(size)) return false;
                detail::push_integer(build_, tag, signed_field(size));
                return true;
            }
            case Tag::end:
            case Tag::list:
            case Tag::compound:
                break;
        }
        return true;
    }

    // Opens a list or compound; its payload is under the cursor.
    bool open(Tag tag, Frame& frame) {
        frame = Frame{build_.open(container_kind(tag), tag), 0, Tag::end, false};
        if (tag == Tag::compound) return true;
        frame.is_list = true;
        const std::size_t type_at = i_;
        std::size_t at;
        std::int32_t length;
        if (!tag_id(frame.element) || !length_field(at, length)) return false;
        // An empty list may say "end"; a list with elements must name their type.
        if (frame.element == Tag::end && length > 0) {
            return fail(Problem::untyped_list, type_at, length);
        }
        if (length > 0 && !fits(length, min_payload[static_cast<std::size_t>(frame.element)], at)) {
            return false;
        }
        frame.remaining = static_cast<std::size_t>(length);
        return true;
    }

    enum class Step : std::uint8_t { value, done, failed };

    // Closes finished containers until one has another value to read, and sets that value's
    // tag and where it begins (its type byte, else its payload).
    Step next(Frame* stack, std::size_t& depth, Tag& tag, std::size_t& at) {
        while (depth > 0) {
            Frame& frame = stack[depth - 1];
            if (frame.is_list) {
                if (frame.remaining > 0) {
                    --frame.remaining;
                    tag = frame.element;
                    at = i_;
                    return Step::value;
                }
            } else {
                at = i_;
                if (!tag_id(tag)) return Step::failed;
                if (tag != Tag::end) {
                    if (!string()) return Step::failed;
                    return Step::value;
                }
            }
            build_.close(frame.node);
            --depth;
        }
        return Step::done;
    }

    bool read() {
        std::array<Frame, max_depth> stack;
        std::size_t depth = 0;
        std::size_t at = i_;
        Tag tag;
        if (!tag_id(tag)) return false;
        if (tag == Tag::end) {
            build_.null();
        } else {
            if (named_root_ && !string(false)) return false;
            at = i_;
            Step step = Step::value;
            while (step == Step::value) {
                if (tag == Tag::list || tag == Tag::compound) {
                    if (depth == max_depth) return fail(Problem::too_deep, at);
                    if (!open(tag, stack[depth])) return false;
                    ++depth;
                } else if (!leaf(tag)) {
                    return false;
                }
                step = next(stack.data(), depth, tag, at);
            }
            if (step == Step::failed) return false;
        }
        if (i_ != n_) return fail(Problem::trailing_bytes, i_);
        return true;
    }

    const unsigned char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    const bool named_root_;
    tree::Builder build_;
    std::string decoded_;  // a string on its way to the arena
    Problem error_ = Problem::end_of_input;
    std::size_t error_at_ = 0;
    std::int64_t error_detail_ = 0;
};

// The likely cause of bytes that are no tag at all, as their first bytes show it.
std::string_view hint(std::string_view bytes) {
    const auto byte = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    if (bytes.empty() || byte(0) <= last_tag_id) return {};
    if (byte(0) == 0x1F && byte(1) == 0x8B) return "; gzip-compressed? decompress it first";
    // A zlib header: deflate, its check bits a multiple of 31.
    if ((byte(0) & 0x0F) == 8 && byte(0) >> 4 <= 7 && (byte(0) << 8 | byte(1)) % 31 == 0) {
        return "; zlib-compressed? decompress it first";
    }
    return {};
}

}  // namespace

std::variant<tree::Document, Error> read(std::string_view bytes, Root root) {
    tree::Document doc;
    Reader nameless(bytes, doc, false);
    if (root != Root::named && nameless.run()) return doc;
    if (root == Root::nameless) return Error{nameless.error_message()};
    tree::Document named_doc;
    Reader named(bytes, named_doc, true);
    if (named.run()) return named_doc;
    if (root == Root::named) return Error{named.error_message()};
    // Neither form. A named root read as nameless mostly ends early (a compound two bytes in):
    // then the named reading, if it got further, tells more.
    if (nameless.trailing() && named.error_offset() > nameless.error_offset()) {
        return Error{named.error_message() + " (reading a root name, as files write one)"};
    }
    std::string message = nameless.error_message();
    if (nameless.error_offset() == 0) message += hint(bytes);
    return Error{std::move(message)};
}

}  // namespace vorlet::nbt
