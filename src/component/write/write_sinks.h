// The sinks of the component writers: each takes the stream of value events the lowering makes
// and writes it in one form (compact JSON, SNBT, network NBT, a Data tree). They know nothing
// of versions or components; the lowering has already decided every member and its type.
//
// The events: begin_object, key, end_object; begin_list(element tag, count), end_list;
// begin_array(array tag, count), end_array (its elements are integer events of the element
// tag); null, boolean, integer(tag, value), floating(tag, value), number(JSON literal),
// string. A key is followed by exactly one value. plain_key and plain_string carry text that
// no form escapes (ASCII letters, digits and "_#:", or empty), as the tables' names are; a key
// still may need quotes in SNBT when empty. Tags and counts matter to NBT only.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/data.h"
#include "component/write/write_rules.h"
#include "scan/java_text.h"
#include "tree/nbt.h"
#include "tree/snbt_syntax.h"
#include "write/json_units.h"

namespace vorlet::component::detail {

// A float or double as Java prints it. The text forms have no spelling for infinities and NaN,
// so they write the nearest finite value of the type (NaN as 0), keeping the number's type.
inline std::size_t float_text(nbt::Tag tag, double v, char* out) {
    if (tag == nbt::Tag::float_) {
        float f = static_cast<float>(v);
        if (std::isnan(f)) f = 0;
        f = std::clamp(f, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
        return nbt::detail::java_float_text(f, out);
    }
    if (std::isnan(v)) v = 0;
    v = std::clamp(v, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    return nbt::detail::java_float_text(v, out);
}

// To a std::string or an OutBuffer.
template <class Out>
void append_integer(Out& out, std::int64_t v) {
    char buf[24];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// Copies n bytes; short copies, most of what the JSON sink copies, without a library call:
// two overlapping moves cover any length up to twice their width.
[[gnu::always_inline]] inline void copy_bytes(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Bytes written straight into a string's storage, which grows geometrically; the string has
// its final size once the buffer is gone. room(n) makes n bytes writable at `at`.
class OutBuffer {
  public:
    explicit OutBuffer(std::string& s) : s_(s) {
        const std::size_t used = s.size();
        s.resize(used + 256);
        at = s.data() + used;
        end_ = s.data() + s.size();
    }
    ~OutBuffer() { s_.resize(static_cast<std::size_t>(at - s_.data())); }
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    [[gnu::always_inline]] void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at) < n) [[unlikely]]
            grow(n);
    }
    void push_back(char c) {
        room(1);
        *at++ = c;
    }
    void append(const char* p, std::size_t n) {
        room(n);
        copy_bytes(at, p, n);
        at += n;
    }
    void append(std::string_view v) { append(v.data(), v.size()); }

    char* at;

  private:
    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t used = static_cast<std::size_t>(at - s_.data());
        s_.resize(std::max(s_.size() * 2, used + n));
        at = s_.data() + used;
        end_ = s_.data() + s_.size();
    }

    std::string& s_;
    char* end_;
};

// Compact JSON, UTF-8. Strings are escaped as the project's JSON writers escape them.
class JsonSink {
  public:
    explicit JsonSink(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_list(nbt::Tag, std::size_t) { open('['); }
    void end_list() { close(']'); }
    void begin_array(nbt::Tag, std::size_t) { open('['); }
    void end_array() { close(']'); }

    void key(std::string_view k) {
        separate();
        quoted(k);
        out_.push_back(':');
        first_ = true;
    }
    [[gnu::always_inline]] void plain_key(std::string_view k) {
        out_.room(k.size() + 4);
        char*& at = out_.at;
        if (!first_) *at++ = ',';
        *at++ = '"';
        copy_bytes(at, k.data(), k.size());
        at += k.size();
        *at++ = '"';
        *at++ = ':';
        first_ = true;
    }
    void null() { literal("null"); }
    void boolean(bool on) { literal(on ? "true" : "false"); }
    void integer(nbt::Tag, std::int64_t v) {
        separate();
        out_.room(24);
        out_.at = std::to_chars(out_.at, out_.at + 24, v).ptr;
    }
    void floating(nbt::Tag tag, double v) {
        separate();
        out_.room(nbt::detail::number_text_capacity);
        out_.at += float_text(tag, v, out_.at);
    }
    void number(std::string_view text) { literal(text); }
    void string(std::string_view s) {
        separate();
        quoted(s);
    }
    void plain_string(std::string_view s) {
        out_.room(s.size() + 3);
        char*& at = out_.at;
        if (!first_) *at++ = ',';
        first_ = false;
        *at++ = '"';
        copy_bytes(at, s.data(), s.size());
        at += s.size();
        *at++ = '"';
    }

  private:
    void separate() {
        if (!first_) out_.push_back(',');
        first_ = false;
    }
    void open(char c) {
        out_.room(2);
        if (!first_) *out_.at++ = ',';
        *out_.at++ = c;
        first_ = true;
    }
    void close(char c) {
        out_.push_back(c);
        first_ = false;
    }
    void literal(std::string_view text) {
        separate();
        out_.append(text);
    }
    void quoted(std::string_view s) {
        out_.room(s.size() + 2);
        *out_.at++ = '"';
        json_units::for_each_run(
            s, [this](std::string_view run) { out_.append(run); },
            [this](const json_units::Escape& e) {
                out_.room(sizeof e.text);
                std::memcpy(out_.at, e.text, sizeof e.text);
                out_.at += e.size;
            });
        out_.push_back('"');
    }

    OutBuffer out_;
    bool first_ = true;  // nothing written yet in the open container (or at the top)
};

// Appends `s` quoted for SNBT: in double quotes, or in single quotes when it holds a double
// quote and no single one; only the backslash and the quote are escaped, the escapes every
// release of SNBT reads.
template <class Out>
void append_snbt_string(Out& out, std::string_view s) {
    const bool has_double = s.find('"') != std::string_view::npos;
    const char quote = has_double && s.find('\'') == std::string_view::npos ? '\'' : '"';
    out.push_back(quote);
    for (std::size_t i = 0;;) {
        std::size_t j = i;
        while (j < s.size() && s[j] != quote && s[j] != '\\') ++j;
        out.append(s.data() + i, j - i);
        if (j == s.size()) break;
        out.push_back('\\');
        out.push_back(s[j]);
        i = j + 1;
    }
    out.push_back(quote);
}

// SNBT, compact: keys unquoted where they can be, numbers with their type suffix (none for an
// int), arrays as [B;…], [I;…] and [L;…]. It has no null, and the readers of every release
// refuse compounds and lists nested deeper than nbt::max_depth: either fails the writing.
class SnbtSink {
  public:
    enum class Problem : std::uint8_t { none, null, too_deep };

    explicit SnbtSink(std::string& out) : out_(out) {}
    SnbtSink(const SnbtSink&) = delete;
    SnbtSink& operator=(const SnbtSink&) = delete;

    void begin_object() { open("{", true); }
    void end_object() { close('}', true); }
    void begin_list(nbt::Tag, std::size_t) { open("[", true); }
    void end_list() { close(']', true); }
    void begin_array(nbt::Tag tag, std::size_t) {
        open(tag == nbt::Tag::byte_array  ? "[B;"
             : tag == nbt::Tag::int_array ? "[I;"
                                          : "[L;",
             false);
    }
    void end_array() { close(']', false); }

    void key(std::string_view k) {
        separate();
        if (is_unquoted_key(k)) {
            out_.append(k);
        } else {
            append_snbt_string(out_, k);
        }
        out_.push_back(':');
        first_ = true;
    }
    void plain_key(std::string_view k) {
        if (k.empty()) return key(k);
        separate();
        out_.append(k);
        out_.push_back(':');
        first_ = true;
    }
    void null() { fail(Problem::null); }
    void boolean(bool on) {
        separate();
        out_.append(on ? std::string_view("true") : std::string_view("false"));
    }
    void integer(nbt::Tag tag, std::int64_t v) {
        separate();
        append_integer(out_, v);
        if (tag == nbt::Tag::byte) out_.push_back('b');
        if (tag == nbt::Tag::short_) out_.push_back('s');
        if (tag == nbt::Tag::long_) out_.push_back('L');
    }
    void floating(nbt::Tag tag, double v) {
        separate();
        char buf[nbt::detail::number_text_capacity];
        out_.append(buf, float_text(tag, v, buf));
        out_.push_back(tag == nbt::Tag::float_ ? 'f' : 'd');
    }
    void number(std::string_view text) {
        const NbtNumber n = nbt_number(text);
        if (n.tag == nbt::Tag::float_ || n.tag == nbt::Tag::double_) {
            floating(n.tag, n.real);
        } else {
            integer(n.tag, n.integer);
        }
    }
    void string(std::string_view s) {
        separate();
        append_snbt_string(out_, s);
    }
    void plain_string(std::string_view s) {
        separate();
        out_.push_back('"');
        out_.append(s);
        out_.push_back('"');
    }

    Problem problem() const { return problem_; }

  private:
    static bool is_unquoted_key(std::string_view k) {
        if (k.empty()) return false;
        for (char c : k) {
            if (!snbt::detail::is_unquoted(c)) return false;
        }
        return true;
    }
    void fail(Problem p) {
        if (problem_ == Problem::none) problem_ = p;
    }
    void separate() {
        if (!first_) out_.push_back(',');
        first_ = false;
    }
    void open(std::string_view text, bool counts) {
        separate();
        out_.append(text);
        first_ = true;
        if (counts && ++nesting_ > nbt::max_depth) fail(Problem::too_deep);
    }
    void close(char c, bool counts) {
        out_.push_back(c);
        first_ = false;
        if (counts) --nesting_;
    }

    OutBuffer out_;
    bool first_ = true;
    std::size_t nesting_ = 0;
    Problem problem_ = Problem::none;
};

// Network NBT: the root's type byte and payload with no name, big-endian, strings in Java's
// modified UTF-8. A compound member's type byte and name go out when its value begins, so a
// key waits for its value.
class NbtSink {
  public:
    enum class Problem : std::uint8_t { none, long_string, too_deep };

    explicit NbtSink(std::string& out) : out_(out) {}
    NbtSink(const NbtSink&) = delete;
    NbtSink& operator=(const NbtSink&) = delete;

    void begin_object() {
        prefix(nbt::Tag::compound);
        enter(true);
    }
    void end_object() {
        out_.push_back(0);
        leave(true);
    }
    void begin_list(nbt::Tag element, std::size_t count) {
        prefix(nbt::Tag::list);
        out_.push_back(static_cast<char>(count == 0 ? nbt::Tag::end : element));
        put<std::uint32_t>(static_cast<std::uint32_t>(count));
        enter(true);
    }
    void end_list() { leave(true); }
    void begin_array(nbt::Tag tag, std::size_t count) {
        prefix(tag);
        put<std::uint32_t>(static_cast<std::uint32_t>(count));
        enter(false);
    }
    void end_array() { leave(false); }

    void key(std::string_view k) {
        key_ = k;
        has_key_ = true;
    }
    void plain_key(std::string_view k) { key(k); }
    // Only a root can be null: the end tag.
    void null() { prefix(nbt::Tag::end); }
    void boolean(bool on) { integer(nbt::Tag::byte, on ? 1 : 0); }
    void integer(nbt::Tag tag, std::int64_t v) {
        prefix(tag);
        switch (tag) {
            case nbt::Tag::byte:
                out_.push_back(static_cast<char>(v));
                break;
            case nbt::Tag::short_:
                put<std::uint16_t>(static_cast<std::uint16_t>(v));
                break;
            case nbt::Tag::int_:
                put<std::uint32_t>(static_cast<std::uint32_t>(v));
                break;
            default:
                put<std::uint64_t>(static_cast<std::uint64_t>(v));
                break;
        }
    }
    void floating(nbt::Tag tag, double v) {
        prefix(tag);
        if (tag == nbt::Tag::float_) {
            put<std::uint32_t>(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        } else {
            put<std::uint64_t>(std::bit_cast<std::uint64_t>(v));
        }
    }
    void number(std::string_view text) {
        const NbtNumber n = nbt_number(text);
        if (n.tag == nbt::Tag::float_ || n.tag == nbt::Tag::double_) {
            floating(n.tag, n.real);
        } else {
            integer(n.tag, n.integer);
        }
    }
    void string(std::string_view s) {
        prefix(nbt::Tag::string);
        put_string(s);
    }
    void plain_string(std::string_view s) { string(s); }

    Problem problem() const { return problem_; }
    // The length of the string that was too long.
    std::size_t long_string_bytes() const { return long_string_bytes_; }

  private:
    template <class U>
    void put(U v) {
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof v == 2) v = __builtin_bswap16(v);
            if constexpr (sizeof v == 4) v = __builtin_bswap32(v);
            if constexpr (sizeof v == 8) v = __builtin_bswap64(v);
        }
        char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        out_.append(bytes, sizeof v);
    }

    // The type byte and name of a compound member, or the root's type byte; list and array
    // elements have neither.
    void prefix(nbt::Tag tag) {
        if (has_key_) {
            out_.push_back(static_cast<char>(tag));
            put_string(key_);
            has_key_ = false;
        } else if (open_ == 0) {
            out_.push_back(static_cast<char>(tag));
        }
    }

    // Compounds and lists count toward the game's limit; arrays hold numbers only.
    void enter(bool counts) {
        ++open_;
        if (counts && ++nesting_ > nbt::max_depth && problem_ == Problem::none) {
            problem_ = Problem::too_deep;
        }
    }
    void leave(bool counts) {
        --open_;
        if (counts) --nesting_;
    }

    // Modified UTF-8: NUL as C0 80 and each supplementary character as its two surrogates of
    // three bytes each; everything else is the UTF-8 itself.
    void put_string(std::string_view s) {
        std::size_t extra = 0;
        for (char c : s) {
            const auto b = static_cast<unsigned char>(c);
            extra += b == 0 ? 1 : b >= 0xF0 ? 2 : 0;
        }
        const std::size_t length = s.size() + extra;
        if (length > 0xFFFF) {
            if (problem_ == Problem::none) {
                problem_ = Problem::long_string;
                long_string_bytes_ = length;
            }
            put<std::uint16_t>(0);
            return;
        }
        put<std::uint16_t>(static_cast<std::uint16_t>(length));
        if (extra == 0) {
            out_.append(s);
            return;
        }
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0) {
                out_.append("\xC0\x80", 2);
                ++i;
            } else if (b >= 0xF0) {
                const utf8::Decoded d = utf8::decode(s, i);
                const char32_t v = d.cp - 0x10000;
                char bytes[6];
                utf8::put(bytes, 0xD800 + (v >> 10));
                utf8::put(bytes + 3, 0xDC00 + (v & 0x3FF));
                out_.append(bytes, 6);
                i += d.len;
            } else {
                out_.push_back(s[i]);
                ++i;
            }
        }
    }

    OutBuffer out_;
    std::string_view key_;
    bool has_key_ = false;
    std::size_t open_ = 0;
    std::size_t nesting_ = 0;
    Problem problem_ = Problem::none;
    std::size_t long_string_bytes_ = 0;
};

// A Data tree, as the bindings turn it into Python objects.
class DataSink {
  public:
    void begin_object() { enter(Data::compound()); }
    void end_object() { open_.pop_back(); }
    void begin_list(nbt::Tag, std::size_t count) {
        enter(Data::list());
        open_.back()->items.reserve(count);
    }
    void end_list() { open_.pop_back(); }
    void begin_array(nbt::Tag tag, std::size_t count) {
        Data d;
        d.type = tag == nbt::Tag::byte_array  ? Data::Type::byte_array
                 : tag == nbt::Tag::int_array ? Data::Type::int_array
                                              : Data::Type::long_array;
        enter(std::move(d));
        open_.back()->items.reserve(count);
    }
    void end_array() { open_.pop_back(); }

    void key(std::string_view k) { key_ = k; }
    void plain_key(std::string_view k) { key_ = k; }
    void null() { place(Data::null_value()); }
    void boolean(bool on) { place(Data::boolean_value(on)); }
    void integer(nbt::Tag tag, std::int64_t v) {
        place(Data::integer_value(tag == nbt::Tag::byte     ? Data::Type::byte
                                  : tag == nbt::Tag::short_ ? Data::Type::short_
                                  : tag == nbt::Tag::int_   ? Data::Type::int_
                                                            : Data::Type::long_,
                                  v));
    }
    void floating(nbt::Tag tag, double v) {
        Data d;
        d.type = tag == nbt::Tag::float_ ? Data::Type::float_ : Data::Type::double_;
        d.real = tag == nbt::Tag::float_ ? static_cast<float>(v) : v;
        place(std::move(d));
    }
    void number(std::string_view text) {
        Data d;
        d.type = Data::Type::number;
        d.text = text;
        std::from_chars(text.data(), text.data() + text.size(), d.real);
        place(std::move(d));
    }
    void string(std::string_view s) { place(Data::string_value(s)); }
    void plain_string(std::string_view s) { string(s); }

    Data take() { return std::move(root_); }

  private:
    // The containers that are open, innermost last; a parent does not grow while a child is
    // open, so the pointers hold.
    Data* place(Data value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Data& parent = *open_.back();
        if (parent.is(Data::Type::compound)) {
            parent.keys.emplace_back(key_);
        }
        parent.items.push_back(std::move(value));
        return &parent.items.back();
    }
    void enter(Data container) { open_.push_back(place(std::move(container))); }

    Data root_;
    std::vector<Data*> open_;
    std::string_view key_;
};

}  // namespace vorlet::component::detail
