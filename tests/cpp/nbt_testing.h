// Helpers of the NBT and SNBT tests and fuzz targets: a printer of documents as SNBT (which
// the SNBT reader reads back to the same document) and a binary NBT encoder written the way
// the game writes, independent of the reader.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "scan/utf8.h"
#include "tree/nbt.h"

namespace nbt_testing {

using vorlet::nbt::Tag;
using vorlet::tree::Value;

inline bool is_unquoted_key(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                        (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.' || c == '+';
        if (!ok) return false;
    }
    return true;
}

inline void print_quoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out.append("\\n");
        } else if (b < 0x20 || b == 0x7F) {
            out.append({'\\', 'x', hex[b >> 4], hex[b & 15]});
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// The type suffix of each number tag, indexed by id.
inline constexpr std::string_view number_suffixes[] = {"", "b", "s", "", "L", "f", "d"};

// One canonical SNBT form: numbers with their type suffix (none for int), strings in double
// quotes, keys unquoted where they can be, no spaces.
inline void print(std::string& out, Value v) {
    switch (v.tag()) {
        case Tag::end:
            out.append("<end>");
            return;
        case Tag::byte:
        case Tag::short_:
        case Tag::int_:
        case Tag::long_:
        case Tag::float_:
        case Tag::double_:
            out.append(v.as_string()).append(number_suffixes[static_cast<std::size_t>(v.tag())]);
            return;
        case Tag::string:
            print_quoted(out, v.as_string());
            return;
        case Tag::byte_array:
        case Tag::int_array:
        case Tag::long_array:
        case Tag::list: {
            out.push_back('[');
            if (v.tag() == Tag::byte_array) out.append("B;");
            if (v.tag() == Tag::int_array) out.append("I;");
            if (v.tag() == Tag::long_array) out.append("L;");
            bool first = true;
            for (const Value e : v) {
                if (!first) out.push_back(',');
                first = false;
                print(out, e);
            }
            out.push_back(']');
            return;
        }
        case Tag::compound: {
            out.push_back('{');
            for (auto it = v.begin(), e = v.end(); it != e; ++it) {
                if (it != v.begin()) out.push_back(',');
                const std::string_view key = (*it).as_string();
                if (is_unquoted_key(key)) {
                    out.append(key);
                } else {
                    print_quoted(out, key);
                }
                out.push_back(':');
                print(out, *++it);
            }
            out.push_back('}');
            return;
        }
    }
}

// The message of a failed read, or "<accepted>".
template <class Document, class Error>
std::string message_of(const std::variant<Document, Error>& read) {
    if (auto* e = std::get_if<Error>(&read)) return e->message;
    return "<accepted>";
}

inline std::string print(Value v) {
    std::string out;
    print(out, v);
    return out;
}

// Big-endian fields, appended one by one; enough to write hostile input by hand too.
class Bytes {
  public:
    Bytes& u8(std::uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& tag(Tag t) { return u8(static_cast<std::uint8_t>(t)); }
    Bytes& i16(std::int16_t v) { return be(static_cast<std::uint16_t>(v), 2); }
    Bytes& i32(std::int32_t v) { return be(static_cast<std::uint32_t>(v), 4); }
    Bytes& i64(std::int64_t v) { return be(static_cast<std::uint64_t>(v), 8); }
    Bytes& f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return be(bits, 4);
    }
    Bytes& f64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return be(bits, 8);
    }
    // A length-prefixed string of raw bytes, already in modified UTF-8.
    Bytes& raw_string(std::string_view bytes) {
        i16(static_cast<std::int16_t>(bytes.size()));
        s_.append(bytes);
        return *this;
    }
    // A length-prefixed string in modified UTF-8 from UTF-8 text.
    Bytes& string(std::string_view utf8_text) { return raw_string(modified_utf8(utf8_text)); }
    // A compound member's type and name; its payload follows.
    Bytes& member(Tag t, std::string_view name) { return tag(t).string(name); }
    Bytes& append(std::string_view bytes) {
        s_.append(bytes);
        return *this;
    }

    const std::string& str() const { return s_; }

    // Java's DataOutput.writeUTF: UTF-16 units, NUL as C0 80, each surrogate in three bytes.
    static std::string modified_utf8(std::string_view text) {
        std::string out;
        auto unit = [&out](char32_t u) {
            if (u != 0 && u < 0x80) {
                out.push_back(static_cast<char>(u));
            } else if (u < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (u >> 6)));
                out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xE0 | (u >> 12)));
                out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
        };
        vorlet::utf8::for_each(text, [&](char32_t c) {
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        });
        return out;
    }

  private:
    template <class U>
    Bytes& be(U v, int size) {
        for (int k = size - 1; k >= 0; --k) s_.push_back(static_cast<char>(v >> (8 * k)));
        return *this;
    }
    std::string s_;
};

// The game's network form of a value: its type byte, then its payload. A list whose elements
// differ in type is written as a list of compounds, each element that is not a compound (or
// looks like such a wrapper itself) wrapped as {"": element}. Returns false for a string too
// long for its length field.
class Encoder {
  public:
    static bool encode(Value v, Bytes& out) {
        out.tag(v.tag());
        return v.tag() == Tag::end || payload(v, out);
    }

  private:
    static bool is_wrapper(Value v) {
        return v.tag() == Tag::compound && v.size() == 2 && (*v.begin()).as_string().empty();
    }

    static bool string(std::string_view text, Bytes& out) {
        const std::string bytes = Bytes::modified_utf8(text);
        if (bytes.size() > 0xFFFF) return false;
        out.raw_string(bytes);
        return true;
    }

    // Numbers go back through their text, which must read back as the same value.
    template <class T>
    static T number(Value v) {
        const std::string_view text = v.as_string();
        T value{};
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    static std::int64_t integer(Value v) { return number<std::int64_t>(v); }

    static bool payload(Value v, Bytes& out) {
        switch (v.tag()) {
            case Tag::end:
                return true;
            case Tag::byte:
                out.u8(static_cast<std::uint8_t>(integer(v)));
                return true;
            case Tag::short_:
                out.i16(static_cast<std::int16_t>(integer(v)));
                return true;
            case Tag::int_:
                out.i32(static_cast<std::int32_t>(integer(v)));
                return true;
            case Tag::long_:
                out.i64(integer(v));
                return true;
            case Tag::float_:
                out.f32(number<float>(v));
                return true;
            case Tag::double_:
                out.f64(number<double>(v));
                return true;
            case Tag::string:
                return string(v.as_string(), out);
            case Tag::byte_array:
            case Tag::int_array:
            case Tag::long_array:
                out.i32(static_cast<std::int32_t>(v.size()));
                for (const Value e : v) payload(e, out);
                return true;
            case Tag::list: {
                const Tag first = v.size() == 0 ? Tag::end : (*v.begin()).tag();
                bool mixed = false;
                for (const Value e : v) mixed = mixed || e.tag() != first;
                out.tag(mixed ? Tag::compound : first).i32(static_cast<std::int32_t>(v.size()));
                for (const Value e : v) {
                    if (mixed && (e.tag() != Tag::compound || is_wrapper(e))) {
                        out.tag(e.tag()).raw_string("");
                        if (!payload(e, out)) return false;
                        out.tag(Tag::end);
                    } else if (!payload(e, out)) {
                        return false;
                    }
                }
                return true;
            }
            case Tag::compound:
                for (auto it = v.begin(), e = v.end(); it != e; ++it) {
                    const std::string_view key = (*it).as_string();
                    const Value member = *++it;
                    out.tag(member.tag());
                    if (!string(key, out) || !payload(member, out)) return false;
                }
                out.tag(Tag::end);
                return true;
        }
        return false;
    }
};

}  // namespace nbt_testing
