#include "nbt.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "utf8.h"

namespace vorlet::nbt {
namespace {

// Enough for any long ("-9223372036854775808") and any Java float or double text
// ("-4.9E-324", "-1.7976931348623157E308").
constexpr std::size_t number_text_capacity = 32;

// A decimal d1.d2d3... * 10^exponent.
struct Decimal {
    char digits[24];  // significant digits, no trailing zeros
    int count = 0;
    int exponent = 0;
};

// The significant digits and exponent of to_chars' scientific form ("-1.25e-07").
Decimal parse_scientific(const char* begin, const char* end) {
    Decimal d;
    const char* p = begin;
    if (*p == '-') ++p;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') d.digits[d.count++] = *p;
    }
    std::from_chars(p + 1 + (p[1] == '+'), end, d.exponent);
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

// Java's Float.toString and Double.toString (JDK 19 and later, which the game runs on): the
// shortest decimal that reads back as v, except that a one-digit decimal gives way to the
// closest two-digit one (Double.MIN_VALUE is "4.9E-324", not "5.0E-324"); plain notation for
// magnitudes in [10^-3, 10^7), "d.dddE±n" outside it, and always a digit after the point.
template <class F>
std::size_t java_float_text(F v, char* out) {
    auto put = [out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        return s.size();
    };
    if (std::isnan(v)) return put("NaN");
    if (std::isinf(v)) return put(v > 0 ? "Infinity" : "-Infinity");
    if (v == 0) return put(std::signbit(v) ? "-0.0" : "0.0");

    char buf[number_text_capacity];
    auto shortest = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    Decimal d = parse_scientific(buf, shortest.ptr);
    if (d.count == 1) {
        auto two = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 1);
        F back{};
        std::from_chars(buf, two.ptr, back);
        if (back == v) d = parse_scientific(buf, two.ptr);
    }

    char* o = out;
    if (v < 0) *o++ = '-';
    if (d.exponent >= -3 && d.exponent < 7) {
        if (d.exponent < 0) {
            *o++ = '0';
            *o++ = '.';
            for (int k = -1; k > d.exponent; --k) *o++ = '0';
            for (int k = 0; k < d.count; ++k) *o++ = d.digits[k];
        } else {
            for (int k = 0; k <= d.exponent; ++k) *o++ = k < d.count ? d.digits[k] : '0';
            *o++ = '.';
            if (d.count > d.exponent + 1) {
                for (int k = d.exponent + 1; k < d.count; ++k) *o++ = d.digits[k];
            } else {
                *o++ = '0';
            }
        }
    } else {
        *o++ = d.digits[0];
        *o++ = '.';
        if (d.count > 1) {
            for (int k = 1; k < d.count; ++k) *o++ = d.digits[k];
        } else {
            *o++ = '0';
        }
        *o++ = 'E';
        o = std::to_chars(o, out + number_text_capacity, d.exponent).ptr;
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace

// Java's (byte) (int) v: NaN is 0, out-of-range values saturate, then the low eight bits.
bool java_byte_nonzero(double v) {
    std::int32_t i = 0;
    if (v >= 2147483647.0) {
        i = std::numeric_limits<std::int32_t>::max();
    } else if (v <= -2147483648.0) {
        i = std::numeric_limits<std::int32_t>::min();
    } else if (!std::isnan(v)) {
        i = static_cast<std::int32_t>(v);
    }
    return (i & 0xFF) != 0;
}

namespace detail {

void Builder::number(Tag tag, std::string_view text, std::optional<std::size_t> spelled_at,
                     bool truthy) {
    if (spelled_at && doc_.input_.substr(*spelled_at).starts_with(text)) {
        push(json::Kind::number, tag, *spelled_at, text.size(), false, truthy);
        return;
    }
    const std::size_t start = doc_.arena_.size();
    doc_.arena_.append(text);
    push(json::Kind::number, tag, start, text.size(), true, truthy);
}

void Builder::integer(Tag tag, std::int64_t value, std::optional<std::size_t> spelled_at) {
    char buf[number_text_capacity];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    number(tag, {buf, r.ptr}, spelled_at, (value & 0xFF) != 0);
}

void Builder::floating(Tag tag, double value, std::optional<std::size_t> spelled_at) {
    char buf[number_text_capacity];
    const std::size_t n = tag == Tag::float_ ? java_float_text(static_cast<float>(value), buf)
                                             : java_float_text(value, buf);
    number(tag, {buf, n}, spelled_at, java_byte_nonzero(value));
}

}  // namespace detail

namespace {

// The fewest payload bytes of each tag, indexed by id (the exact size of a number): a list may
// not claim more elements than the bytes left could hold.
constexpr std::array<std::size_t, last_tag_id + 1> min_payload = {0, 1, 2, 4, 8, 4, 8,
                                                                  4, 2, 5, 1, 4, 4};

inline bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Whether modified UTF-8 bytes are already the UTF-8 of their text, so that the document can
// point at them: true unless they hold an overlong form (such as C0 80 for NUL), a surrogate
// or a malformed sequence.
bool same_as_utf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (n - i < 2 || !is_continuation(s[i + 1])) return false;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (n - i < 3 || !is_continuation(s[i + 1]) || !is_continuation(s[i + 2])) {
                return false;
            }
            if ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] >= 0xA0)) return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Decodes as Java's DataInput.readUTF does (which accepts overlong forms), then joins
// surrogate pairs into scalar values; a lone surrogate becomes U+FFFD. Returns the offset of
// the first malformed sequence, which readUTF refuses.
std::optional<std::size_t> decode_modified_utf8(const unsigned char* s, std::size_t n,
                                                std::string& out) {
    char32_t high = 0;  // a leading surrogate waiting for its partner
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        char32_t unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            if (n - i < 2 || !is_continuation(s[i + 1])) return i;
            unit = static_cast<char32_t>((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (n - i < 3 || !is_continuation(s[i + 1]) || !is_continuation(s[i + 2])) return i;
            unit = static_cast<char32_t>((b & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 |
                                         (s[i + 2] & 0x3F));
            i += 3;
        } else {
            return i;
        }
        if (high && unit >= 0xDC00 && unit <= 0xDFFF) {
            utf8::append(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high) {
            utf8::append(out, utf8::replacement);
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
        } else {
            utf8::append(out, unit);  // a lone trailing surrogate comes out as U+FFFD
        }
    }
    if (high) utf8::append(out, utf8::replacement);
    return std::nullopt;
}

// Single forward pass, no recursion: open lists and compounds sit on a fixed stack that the
// depth limit bounds. Every length is checked against the bytes left before it is used, so
// the document never outgrows a fixed multiple of the input.
class Reader {
  public:
    Reader(std::string_view bytes, Document& doc)
        : p_(reinterpret_cast<const unsigned char*>(bytes.data())),
          n_(bytes.size()),
          build_(doc, bytes, bytes.size() / 8 + 4) {}

    std::optional<Error> run() {
        if (read()) return std::nullopt;
        return Error{message() + " at byte " + std::to_string(error_at_)};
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
        std::size_t children;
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

    bool string() {
        const std::size_t at = i_;
        if (!need(2)) return false;
        const std::size_t length = big_endian<std::uint16_t>();
        if (length > left()) return fail(Problem::length_past_end, at, length);
        const unsigned char* s = p_ + i_;
        if (same_as_utf8(s, length)) {
            build_.string_in_input(i_, length);
        } else {
            const std::size_t start = build_.arena_size();
            if (auto bad = decode_modified_utf8(s, length, build_.arena())) {
                return fail(Problem::invalid_utf8, i_ + *bad);
            }
            build_.string_in_arena(start);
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
        const std::size_t node = build_.open(tag);
        for (std::int32_t k = 0; k < length; ++k) build_.integer(element, signed_field(size));
        build_.close(node, static_cast<std::size_t>(length));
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
                build_.floating(tag, std::bit_cast<float>(big_endian<std::uint32_t>()));
                return true;
            case Tag::double_:
                if (!need(8)) return false;
                build_.floating(tag, std::bit_cast<double>(big_endian<std::uint64_t>()));
                return true;
            case Tag::byte:
            case Tag::short_:
            case Tag::int_:
            case Tag::long_: {
                const std::size_t size = min_payload[static_cast<std::size_t>(tag)];
                if (!need(size)) return false;
                build_.integer(tag, signed_field(size));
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
        frame = Frame{build_.open(tag), 0, 0, Tag::end, false};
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
                    ++frame.children;
                    tag = frame.element;
                    at = i_;
                    return Step::value;
                }
            } else {
                at = i_;
                if (!tag_id(tag)) return Step::failed;
                if (tag != Tag::end) {
                    if (!string()) return Step::failed;
                    frame.children += 2;
                    return Step::value;
                }
            }
            build_.close(frame.node, frame.children);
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
            build_.end_tag();
        } else {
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
    detail::Builder build_;
    Problem error_ = Problem::end_of_input;
    std::size_t error_at_ = 0;
    std::int64_t error_detail_ = 0;
};

}  // namespace

std::variant<Document, Error> read(std::string_view bytes) {
    Document doc;
    if (auto error = Reader(bytes, doc).run()) return std::move(*error);
    return doc;
}

json::Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}

Tag Value::tag() const {
    return doc_->nodes_[index_].tag;
}

bool Value::as_bool() const {
    return doc_->nodes_[index_].truthy;
}

std::string_view Value::as_string() const {
    const Document::Node& n = doc_->nodes_[index_];
    if (n.kind != json::Kind::string && n.kind != json::Kind::number) return {};
    if (n.in_arena) return std::string_view(doc_->arena_).substr(n.offset, n.length);
    return doc_->input_.substr(n.offset, n.length);
}

std::size_t Value::size() const {
    return doc_->is_container(index_) ? doc_->nodes_[index_].length : 0;
}

Value::iterator& Value::iterator::operator++() {
    index_ = doc_->next(index_);
    return *this;
}

// A scalar's children range is empty: begin and end both sit just past it.
Value::iterator Value::begin() const {
    return {doc_, index_ + 1};
}

Value::iterator Value::end() const {
    return {doc_, doc_->next(index_)};
}

std::optional<Value> Value::find(std::string_view key) const {
    if (kind() != json::Kind::object) return std::nullopt;
    std::optional<Value> found;
    for (auto it = begin(), e = end(); it != e; ++it) {
        const Value k = *it;
        ++it;
        if (k.as_string() == key) found = *it;
    }
    return found;
}

Value Value::unwrap() const {
    if (tag() != Tag::compound || size() != 2) return *this;
    auto it = begin();
    if (!(*it).as_string().empty()) return *this;
    return *++it;
}

}  // namespace vorlet::nbt
