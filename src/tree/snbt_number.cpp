// Numbers in SNBT: decimal, hexadecimal and binary integers with type and signedness suffixes,
// floats and doubles, and "_" between digits.
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "tree/snbt_syntax.h"

namespace vorlet::snbt::detail {
namespace {

struct IntegerSuffix {
    Tag tag;
    bool is_unsigned = false;
};

std::optional<Tag> integer_type(char c) {
    switch (lower(c)) {
        case 'b':
            return Tag::byte;
        case 's':
            return Tag::short_;
        case 'i':
            return Tag::int_;
        case 'l':
            return Tag::long_;
        default:
            return std::nullopt;
    }
}

int bits_of(Tag tag) {
    switch (tag) {
        case Tag::byte:
            return 8;
        case Tag::short_:
            return 16;
        case Tag::int_:
            return 32;
        default:
            return 64;
    }
}

// Reads one number from its own copy of the cursor and keeps the failure, if any.
class NumberReader {
  public:
    NumberReader(std::string_view text, std::size_t i) : s_(text.data()), n_(text.size()), i_(i) {}

    std::size_t cursor() const { return i_; }
    const Failure& failure() const { return failure_; }

    // A number under the cursor; integers without a type suffix take `default_integer`.
    bool number(Tag default_integer, Literal& out) {
        const std::size_t start = i_;
        bool negative = false;
        if (at('+') || at('-')) negative = s_[i_++] == '-';
        bool read;
        if (n_ - i_ >= 2 && s_[i_] == '0' && lower(s_[i_ + 1]) == 'x') {
            i_ += 2;
            read = based_integer(16, start, negative, default_integer, out);
        } else if (n_ - i_ >= 3 && s_[i_] == '0' && lower(s_[i_ + 1]) == 'b' &&
                   (s_[i_ + 2] == '0' || s_[i_ + 2] == '1' || s_[i_ + 2] == '_')) {
            i_ += 2;
            read = based_integer(2, start, negative, default_integer, out);
        } else {
            read = decimal(start, negative, default_integer, out);
        }
        if (!read) return false;
        // "1abc" or "1.5.3" is neither a number nor, starting with a digit, an unquoted string.
        if (i_ < n_ && is_unquoted(s_[i_])) return fail(Problem::invalid_number, i_);
        return true;
    }

  private:
    // Digits of `base` with "_" only between them; [begin, end) is the run, possibly empty.
    bool digit_run(int base, std::size_t& begin, std::size_t& end) {
        begin = i_;
        while (i_ < n_ && (s_[i_] == '_' || digit_value(s_[i_], base) >= 0)) ++i_;
        end = i_;
        if (begin == end) return true;
        if (s_[begin] == '_') return fail(Problem::misplaced_underscore, begin);
        if (s_[end - 1] == '_') return fail(Problem::misplaced_underscore, end - 1);
        return true;
    }

    std::optional<std::uint64_t> magnitude(std::size_t begin, std::size_t end, int base) const {
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t v = 0;
        const auto b = static_cast<std::uint64_t>(base);
        for (std::size_t k = begin; k < end; ++k) {
            if (s_[k] == '_') continue;
            const auto d = static_cast<std::uint64_t>(digit_value(s_[k], base));
            if (v > (max - d) / b) return std::nullopt;
            v = v * b + d;
        }
        return v;
    }

    // An optional integer suffix: a type b, s, i or l, after an optional signedness u or s.
    bool integer_suffix(IntegerSuffix& out) {
        if (i_ == n_) return true;
        const char c = lower(s_[i_]);
        const std::optional<Tag> next = i_ + 1 < n_ ? integer_type(s_[i_ + 1]) : std::nullopt;
        if (c == 'u') {
            if (!next) return fail(Problem::invalid_number, i_ + 1);
            out = {*next, true};
            i_ += 2;
        } else if (c == 's' && next) {
            out = {*next, false};
            i_ += 2;
        } else if (const auto type = integer_type(c)) {
            out = {*type, false};
            ++i_;
        }
        return true;
    }

    // Narrows a magnitude to the suffix's type. Unsigned values keep their bits, so 255ub is
    // the byte -1.
    bool integer_value(std::uint64_t m, bool negative, const IntegerSuffix& suffix,
                       std::size_t start, std::int64_t& out) {
        const int bits = bits_of(suffix.tag);
        if (suffix.is_unsigned) {
            const std::uint64_t max =
                bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
            if ((negative && m != 0) || m > max) return fail(Problem::number_out_of_range, start);
            const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
            out = static_cast<std::int64_t>((m ^ sign) - sign);
            return true;
        }
        const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
        if (m > limit) return fail(Problem::number_out_of_range, start);
        out = static_cast<std::int64_t>(negative ? ~m + 1 : m);
        return true;
    }

    // Hexadecimal or binary digits follow the prefix under the cursor.
    bool based_integer(int base, std::size_t start, bool negative, Tag default_integer,
                       Literal& out) {
        std::size_t begin, end;
        if (!digit_run(base, begin, end)) return false;
        if (begin == end) return fail(Problem::invalid_number, i_);
        IntegerSuffix suffix{default_integer};
        if (!integer_suffix(suffix)) return false;
        const auto m = magnitude(begin, end, base);
        if (!m) return fail(Problem::number_out_of_range, start);
        out = {suffix.tag};
        return integer_value(*m, negative, suffix, start, out.integer);
    }

    // Whether a decimal that does not fit its type is too large rather than too small: the
    // decimal exponent of its first significant digit is not negative.
    bool too_large(std::size_t int_begin, std::size_t int_end, std::size_t frac_begin,
                   std::size_t frac_end, std::size_t exp_begin, std::size_t exp_end) const {
        // Digits before the point from the first non-zero one on, else minus the zeros after
        // the point before it.
        std::int64_t order = 0;
        bool significant = false;
        for (std::size_t k = int_begin; k < int_end; ++k) {
            if (s_[k] == '_') continue;
            significant = significant || s_[k] != '0';
            order += significant;
        }
        for (std::size_t k = frac_begin; k < frac_end && !significant; ++k) {
            if (s_[k] == '_') continue;
            significant = s_[k] != '0';
            order -= !significant;
        }
        // Past a trillion the exponent's exact size no longer matters.
        std::int64_t exponent = 0;
        for (std::size_t k = exp_begin; k < exp_end && exponent < 1'000'000'000'000; ++k) {
            if (s_[k] != '_') exponent = exponent * 10 + (s_[k] - '0');
        }
        if (exp_begin > 0 && s_[exp_begin - 1] == '-') exponent = -exponent;
        return order + exponent > 0;
    }

    // A float or double from the text s_[start, end): sign, digits, point and exponent.
    template <class F>
    bool parse_floating(std::size_t start, std::size_t end, bool too_large_if_out, F& value) {
        std::size_t b = start + (s_[start] == '+');
        std::string cleaned;
        std::string_view text(s_ + b, end - b);
        if (text.find('_') != std::string_view::npos) {
            for (char c : text) {
                if (c != '_') cleaned.push_back(c);
            }
            text = cleaned;
        }
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        if (r.ec == std::errc::result_out_of_range) {
            if (too_large_if_out) return fail(Problem::number_out_of_range, start);
            value = s_[start] == '-' ? -F{0} : F{0};
        }
        return true;
    }

    bool decimal(std::size_t start, bool negative, Tag default_integer, Literal& out) {
        std::size_t int_begin, int_end, frac_begin = 0, frac_end = 0, exp_begin = 0, exp_end = 0;
        if (!digit_run(10, int_begin, int_end)) return false;
        bool fractional = false;
        if (at('.')) {
            fractional = true;
            ++i_;
            if (!digit_run(10, frac_begin, frac_end)) return false;
        }
        if (int_begin == int_end && frac_begin == frac_end) {
            return fail(Problem::invalid_number, i_);
        }
        if (at('e') || at('E')) {
            fractional = true;
            ++i_;
            if (at('+') || at('-')) ++i_;
            if (!digit_run(10, exp_begin, exp_end)) return false;
            if (exp_begin == exp_end) return fail(Problem::invalid_number, i_);
        }
        const std::size_t end = i_;
        const char suffix = i_ < n_ ? lower(s_[i_]) : '\0';
        if (suffix == 'f' || suffix == 'd' || fractional) {
            if (suffix == 'f' || suffix == 'd') ++i_;
            out = {suffix == 'f' ? Tag::float_ : Tag::double_};
            const bool large =
                too_large(int_begin, int_end, frac_begin, frac_end, exp_begin, exp_end);
            if (out.tag == Tag::float_) {
                float f;
                if (!parse_floating(start, end, large, f)) return false;
                out.floating = f;
                return true;
            }
            return parse_floating(start, end, large, out.floating);
        }
        if (s_[int_begin] == '0' && int_end - int_begin > 1) {
            return fail(Problem::leading_zero, int_begin);
        }
        IntegerSuffix integer{default_integer};
        if (!integer_suffix(integer)) return false;
        const auto m = magnitude(int_begin, int_end, 10);
        if (!m) return fail(Problem::number_out_of_range, start);
        out = {integer.tag};
        return integer_value(*m, negative, integer, start, out.integer);
    }

    bool fail(Problem problem, std::size_t at) {
        failure_ = {problem, at};
        return false;
    }

    bool at(char c) const { return i_ < n_ && s_[i_] == c; }

    const char* s_;
    std::size_t n_;
    std::size_t i_;
    Failure failure_{Problem::invalid_number, 0};
};

}  // namespace

std::optional<Failure> read_number(std::string_view text, std::size_t& i, Tag default_integer,
                                   Literal& out) {
    NumberReader reader(text, i);
    if (!reader.number(default_integer, out)) return reader.failure();
    i = reader.cursor();
    return std::nullopt;
}

}  // namespace vorlet::snbt::detail
