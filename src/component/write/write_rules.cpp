/*
 * Checks and converts single values: identifiers, links, chat strings and SNBT compounds are
 * tested, UUIDs go between text and four ints, and JSON values are given an NBT type. The
 * functions keep no state, so they can be called in any order. nbt_number() is the centre of the
 * numeric part: int32_of(), json_array_element() and nbt_tag_of() rely on its choice of the
 * narrowest type. A UUID held as a JSON list reaches it too, through parse_uuid() and int32_of().
 */
#include "component/write/write_rules.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include "model/color.h"
#include "scan/utf8.h"
#include "tree/snbt.h"

namespace vorlet::component::detail {
namespace {

bool is_namespace_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool is_path_char(char c) {
    return is_namespace_char(c) || c == '/';
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII that java.net.URI refuses anywhere in a URI (the brackets belong to IPv6 hosts only,
// which a chat link never needs).
bool is_unsafe_ascii(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
           c == '`' || c == '{' || c == '|' || c == '}' || c == '[' || c == ']';
}

// Non-ASCII characters java.net.URI refuses: ISO controls and space separators.
bool is_unsafe_other(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, as 'H' (0x48) into 'h' (0x68).
// The second argument must already be in lower case, and the trick holds for letters only.
bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((s[i] | 0x20) != lower[i]) return false;
    }
    return true;
}

// Accepts what fits 32 bits by type, not by value: typed long data is refused even when small. A
// JSON literal counts by the type nbt_number() finds, so 5.0 gives 5 while 2147483648 is a long
// and gives nothing.
std::optional<std::int32_t> int32_of(const Data& d) {
    switch (d.type) {
        case Data::Type::byte:
        case Data::Type::short_:
        case Data::Type::int_:
            return static_cast<std::int32_t>(d.integer);
        case Data::Type::number: {
            const NbtNumber n = nbt_number(d.text);
            if (n.tag == nbt::Tag::float_ || n.tag == nbt::Tag::double_ ||
                n.tag == nbt::Tag::long_) {
                return std::nullopt;
            }
            return static_cast<std::int32_t>(n.integer);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

// "stone" and "minecraft:stone" pass. Only the first colon separates, and a path may not hold one,
// so "a:b:c" fails. The part before the colon may be empty, the path may not, and a slash is
// allowed in the path only.
bool is_resource_location(std::string_view s) {
    const std::size_t colon = s.find(':');
    std::string_view path = s;
    if (colon != std::string_view::npos) {
        for (char c : s.substr(0, colon)) {
            if (!is_namespace_char(c)) return false;
        }
        path = s.substr(colon + 1);
    }
    if (path.empty()) return false;
    for (char c : path) {
        if (!is_path_char(c)) return false;
    }
    return true;
}

bool is_air(std::string_view id) {
    return id == "air" || id == "minecraft:air";
}

bool is_untrusted_url(std::string_view s) {
    std::size_t i = 0;
    if (s.empty() || !is_alpha(s[0])) return false;
    // Reads the scheme up to the first character it cannot hold, which must be the colon. Without
    // a colon the loop stops elsewhere or at the end, and the text is refused.
    while (i < s.size() &&
           (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) {
        ++i;
    }
    if (i == s.size() || s[i] != ':') return false;
    const std::string_view scheme = s.substr(0, i);
    if (!equals_lower(scheme, "http") && !equals_lower(scheme, "https")) return false;
    const std::string_view rest = s.substr(i + 1);
    // A scheme-specific part is required; "//" must be followed by an authority or a path.
    if (rest.empty() || rest == "//") return false;
    bool fragment = false;
    for (std::size_t k = 0; k < rest.size();) {
        const auto b = static_cast<unsigned char>(rest[k]);
        if (b < 0x80) {
            if (is_unsafe_ascii(b)) return false;
            if (b == '#') {
                // Only one "#" may appear, the one that starts the fragment.
                if (fragment) return false;
                fragment = true;
            } else if (b == '%') {
                // The size test comes first and keeps both look-aheads inside the string. Only the
                // "%" is consumed here; the two digits pass through the loop again as ordinary
                // characters.
                if (rest.size() - k < 3 || hex_value(rest[k + 1]) < 0 ||
                    hex_value(rest[k + 2]) < 0) {
                    return false;
                }
            }
            ++k;
            continue;
        }
        // Decoded as a whole character, because the refused ones are code points and cannot be
        // told from single bytes.
        const utf8::Decoded d = utf8::decode(rest, k);
        if (is_unsafe_other(d.cp)) return false;
        k += d.len;
    }
    return true;
}

bool is_compound_snbt(std::string_view text) {
    const auto parsed = snbt::parse(text);
    // Null when the parser returned its other alternative, so a text that does not parse gives
    // false just as one with a list at its root does.
    const auto* doc = std::get_if<tree::Document>(&parsed);
    return doc && doc->root().tag() == tree::Tag::compound;
}

bool is_chat_string(std::string_view s) {
    // Written as k + 1 < size and not k < size - 1, which would wrap around for an empty string.
    // The sign is searched as its two UTF-8 bytes, since 0xA7 alone also occurs inside other
    // characters.
    for (std::size_t k = 0; k + 1 < s.size(); ++k) {
        if (s[k] == '\xC2' && s[k + 1] == '\xA7') return false;  // "§"
    }
    for (char c : s) {
        // Where char is signed, the bytes of non-ASCII characters are negative and would count as
        // control characters without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Takes text of 32 hex digits, the same with hyphens in the four usual places, an int array of
// four, or a list of four numbers that int32_of() accepts. Anything else gives nothing.
std::optional<Uuid> parse_uuid(const Data& d) {
    Uuid u;
    if (d.is(Data::Type::string)) {
        const std::string_view s = d.text;
        const bool hyphenated = s.size() == 36;
        if (!hyphenated && s.size() != 32) return std::nullopt;
        std::uint64_t half[2] = {0, 0};
        std::size_t digits = 0;
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (hyphenated && (k == 8 || k == 13 || k == 18 || k == 23)) {
                if (s[k] != '-') return std::nullopt;
                continue;
            }
            const int h = hex_value(s[k]);
            if (h < 0) return std::nullopt;
            // The first 16 digits fill half[0] and the other 16 half[1]. Both accepted lengths
            // hold exactly 32 digits, 36 less four hyphens, so the index stays at 0 or 1.
            std::uint64_t& w = half[digits++ / 16];
            w = w << 4 | static_cast<std::uint64_t>(h);
        }
        for (int k = 0; k < 2; ++k) {
            u.words[2 * k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(half[k] >> 32));
            u.words[2 * k + 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(half[k]));
        }
        u.read_as_text = true;
        // The original spelling is kept for the hyphenated form only; 32 bare digits set
        // read_as_text but leave text alone.
        if (hyphenated) u.text = s;
        return u;
    }
    const bool sequence = d.is(Data::Type::int_array) || d.is(Data::Type::list);
    if (!sequence || d.size() != 4) return std::nullopt;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::optional<std::int32_t> w = d.is(Data::Type::int_array)
                                                  ? static_cast<std::int32_t>(d.items[k].integer)
                                                  : int32_of(d.items[k]);
        if (!w) return std::nullopt;
        u.words[k] = *w;
    }
    return u;
}

// Made from the four words alone and not from u.text, so a UUID read with capital digits comes out
// in lower case.
std::string uuid_text(const Uuid& u) {
    std::string out;
    out.reserve(36);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto w = static_cast<std::uint32_t>(u.words[k]);
        for (int shift = 28; shift >= 0; shift -= 4) {
            // Counts the hyphens already written, so the positions are those in the finished text,
            // the same ones parse_uuid() expects.
            const std::size_t at = out.size();
            if (at == 8 || at == 13 || at == 18 || at == 23) out.push_back('-');
            out.push_back(hex_digit(w >> shift, HexCase::lower));
        }
    }
    return out;
}

// Integral values get the narrowest integer type and fill n.integer; the others become float or
// double and fill n.real, so a caller has to look at the tag first. The value decides, not the
// spelling: "1.50e1" is 15 and a byte.
NbtNumber nbt_number(std::string_view literal) {
    // The literal's digits without sign, point or exponent, and where the point falls after
    // the exponent is applied: the value is 0.d1d2d3... times ten to the power `point`.
    std::size_t i = 0;
    const bool negative = i < literal.size() && literal[i] == '-';
    if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) ++i;
    std::string digits;
    long point = 0;
    bool in_fraction = false;
    for (; i < literal.size(); ++i) {
        const char c = literal[i];
        if (is_digit(c)) {
            if (digits.empty() && c == '0') {
                // Example: "0.05" skips the zero before the point, moves point to -1 for the zero
                // after it, and keeps the digit 5: 0.5 times ten to the -1.
                if (in_fraction) --point;  // a leading zero after the point moves it left
                continue;
            }
            digits.push_back(c);
            if (!in_fraction) ++point;
        } else if (c == '.') {
            in_fraction = true;
        } else {
            break;
        }
    }
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        const bool exponent_negative = i < literal.size() && literal[i] == '-';
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+')) ++i;
        long exponent = 0;
        for (; i < literal.size() && is_digit(literal[i]); ++i) {
            // Stops growing at six digits, at most 999999, so a very long exponent cannot
            // overflow. That is far beyond the range of a double already.
            if (exponent < 100000) exponent = exponent * 10 + (literal[i] - '0');
        }
        point += exponent_negative ? -exponent : exponent;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();

    NbtNumber n;
    // Integral when no digit lies behind the point. This relies on the trailing zeros being gone:
    // "1.0" has the digits "10" with point 1, and only as "1" does it count as an integer. No
    // digits at all means zero.
    const bool integral = digits.empty() || static_cast<long>(digits.size()) <= point;
    // The largest 64-bit signed value has 19 digits, so a longer number goes to the real branch;
    // this also bounds the loop when the exponent is huge.
    if (integral && (digits.empty() || point <= 19)) {
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (long k = 0; k < (digits.empty() ? 0 : point) && fits; ++k) {
            // Positions past the stored digits are zeros: "1200" is held as "12" with point 4 and
            // is built up as 1, 12, 120, 1200.
            const unsigned d = k < static_cast<long>(digits.size()) ? digits[k] - '0' : 0;
            fits = magnitude <= (std::numeric_limits<std::uint64_t>::max() - d) / 10;
            magnitude = magnitude * 10 + d;
        }
        // The negative range reaches one further: -9223372036854775808 is a long, while the same
        // number without the sign becomes a real.
        const std::uint64_t limit =
            negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        if (fits && magnitude <= limit) {
            // Negated while still unsigned, because the magnitude 2 to the 63 has no positive
            // signed counterpart.
            const std::int64_t v = negative ? static_cast<std::int64_t>(0 - magnitude)
                                            : static_cast<std::int64_t>(magnitude);
            n.integer = v;
            // A value belongs to a type when narrowing leaves it unchanged: 127 is a byte, 128 a
            // short, 32768 an int.
            n.tag = v == static_cast<std::int8_t>(v)    ? nbt::Tag::byte
                    : v == static_cast<std::int16_t>(v) ? nbt::Tag::short_
                    : v == static_cast<std::int32_t>(v) ? nbt::Tag::int_
                                                        : nbt::Tag::long_;
            return n;
        }
    }
    // std::from_chars does not accept a leading plus sign.
    const char* first = literal.data() + (literal.starts_with('+') ? 1 : 0);
    double d = 0;
    const auto r = std::from_chars(first, literal.data() + literal.size(), d);
    // Out of range covers both ends, and from_chars leaves d untouched, so point tells them apart:
    // "1e400" has point 401 and becomes infinity, "1e-400" has a negative one and becomes zero.
    // The sign is put back by hand.
    if (r.ec == std::errc::result_out_of_range) {
        d = point > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) d = -d;
    }
    n.real = d;
    // Float only if nothing is lost by it: 0.5 is a float, 0.1 a double.
    n.tag = static_cast<double>(static_cast<float>(d)) == d ? nbt::Tag::float_ : nbt::Tag::double_;
    return n;
}

nbt::Tag nbt_tag_of(const Data& d) {
    using T = Data::Type;
    switch (d.type) {
        case T::null:
            return nbt::Tag::end;
        case T::boolean:
        case T::byte:
            return nbt::Tag::byte;
        case T::short_:
            return nbt::Tag::short_;
        case T::int_:
            return nbt::Tag::int_;
        case T::long_:
            return nbt::Tag::long_;
        case T::float_:
            return nbt::Tag::float_;
        case T::double_:
            return nbt::Tag::double_;
        case T::number:
            return nbt_number(d.text).tag;
        case T::string:
            return nbt::Tag::string;
        case T::list: {
            const nbt::Tag element = json_array_element(d);
            // Elements without a common array type leave an ordinary list.
            return element == nbt::Tag::end ? nbt::Tag::list : array_of(element);
        }
        case T::compound:
            return tree::Tag::compound;
        case T::byte_array:
            return nbt::Tag::byte_array;
        case T::int_array:
            return nbt::Tag::int_array;
        case T::long_array:
            return nbt::Tag::long_array;
    }
    return nbt::Tag::end;
}

// Finds the element type of a typed array that could hold the list, or end if there is none. Nulls
// are passed over and booleans count as bytes, so [true, 5] gives byte. [1, 300] mixes byte and
// short and gives end, as does an empty list.
nbt::Tag json_array_element(const Data& list) {
    nbt::Tag element = nbt::Tag::end;
    for (const Data& e : list.items) {
        nbt::Tag t;
        if (e.is(Data::Type::null)) {
            continue;
        } else if (e.is(Data::Type::boolean)) {
            t = nbt::Tag::byte;
        } else if (e.is(Data::Type::number)) {
            t = nbt_number(e.text).tag;
        } else {
            return nbt::Tag::end;
        }
        if (element != nbt::Tag::end && t != element) return nbt::Tag::end;
        element = t;
    }
    // NBT has no array of shorts, so [300, 400] gives end although its elements agree; float and
    // double fall out here too.
    const bool integral =
        element == nbt::Tag::byte || element == nbt::Tag::int_ || element == nbt::Tag::long_;
    return integral ? element : nbt::Tag::end;
}

std::string object_description(const Component& c) {
    std::string out = "[";
    if (c.object == ObjectKind::atlas) {
        std::string_view sprite = c.sprite;
        if (sprite.starts_with("minecraft:")) sprite.remove_prefix(10);
        out.append(sprite).append("]");
        return out;
    }
    // The player is either a compound with a name inside or the name itself. A missing, empty or
    // non-string name falls back to "[player head]".
    const Data* name = c.player.is(Data::Type::compound) ? c.player.find("name") : &c.player;
    const bool named = name && name->is(Data::Type::string) && !name->text.empty();
    out.append(named ? std::string_view(name->text) : "player").append(" head]");
    return out;
}

}  // namespace vorlet::component::detail
