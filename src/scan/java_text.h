// Java's forms of text that NBT carries, shared by the binary and SNBT readers and the document
// they build: strings as UTF-16 units (and their modified UTF-8 bytes), numbers as
// String.valueOf prints them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "scan/utf8.h"

namespace vorlet::nbt::detail {

// Appends UTF-16 units (or whole scalar values) as UTF-8, joining surrogate pairs as a Java
// string holds them; a lone surrogate becomes U+FFFD. finish() ends a string.
class Utf16Joiner {
  public:
    void push(std::string& out, char32_t unit) {
        if (high_) {
            const char32_t high = high_;
            high_ = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                return;
            }
            utf8::append(out, utf8::replacement);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
        } else {
            utf8::append(out, unit);  // a lone trailing surrogate comes out as U+FFFD
        }
    }

    void finish(std::string& out) {
        if (high_) utf8::append(out, utf8::replacement);
        high_ = 0;
    }

  private:
    char32_t high_ = 0;  // a leading surrogate waiting for its partner
};

// Whether modified UTF-8 bytes are already the UTF-8 of their text, so that the document can
// point at them: true unless they hold an overlong form (such as C0 80 for NUL), a surrogate
// or a malformed sequence.
bool same_as_utf8(const unsigned char* s, std::size_t n);

// Decodes as Java's DataInput.readUTF does (which accepts overlong forms), then joins
// surrogate pairs into scalar values; a lone surrogate becomes U+FFFD. Returns the offset of
// the first malformed sequence, which readUTF refuses.
std::optional<std::size_t> decode_modified_utf8(const unsigned char* s, std::size_t n,
                                                std::string& out);

// Enough for any long ("-9223372036854775808") and any Java float or double text
// ("-4.9E-324", "-1.7976931348623157E308").
inline constexpr std::size_t number_text_capacity = 32;

// Java's Float.toString and Double.toString (JDK 19 and later, which the game runs on), written
// to `out` (number_text_capacity bytes); returns the length.
std::size_t java_float_text(float v, char* out);
std::size_t java_float_text(double v, char* out);

// Java's (byte) (int) v != 0: NaN is 0, out-of-range values saturate, then the low eight bits.
bool java_byte_nonzero(double v);

}  // namespace vorlet::nbt::detail
