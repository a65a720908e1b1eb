#include "json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet {
namespace {

// Bytes that end a plain run inside a JSON string: the quote, the backslash and the controls.
// The writer escapes exactly the same set, so both share one scanner.
constexpr std::array<bool, 256> special_bytes = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

// Index of the first special byte in s[i, n), or n.
inline std::size_t scan_plain(const char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control_max = _mm_set1_epi8(0x1F);
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v));  // unsigned v <= 0x1F
        if (const int mask = _mm_movemask_epi8(hit)) return i + __builtin_ctz(mask);
        i += 16;
    }
#endif
    while (i < n && !special_bytes[static_cast<unsigned char>(s[i])]) ++i;
    return i;
}

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace json {

// Single forward pass, no recursion: open containers sit on a fixed stack that the depth budget
// bounds, so no input can exhaust the machine stack.
class Reader {
  public:
    Reader(std::string_view text, Document& doc)
        : s_(text.data()), n_(text.size()), doc_(doc), nodes_(doc.nodes_) {
        doc.input_ = text;
        // Compact components run about one node per eight bytes; growth covers the rest.
        nodes_.reserve(n_ / 8 + 4);
    }

    std::optional<ParseError> run() {
        if (read()) return std::nullopt;
        return ParseError{std::string(message(error_)) + position(error_at_)};
    }

  private:
    enum class Error : std::uint8_t {
        eof_list,
        eof_object,
        eof_string,
        eof_value,
        expected_colon,
        expected_list_comma_or_end,
        expected_object_comma_or_end,
        expected_ident,
        expected_value,
        invalid_escape,
        invalid_number,
        number_out_of_range,
        control_character,
        key_must_be_string,
        lone_leading_surrogate,
        trailing_comma,
        trailing_characters,
        unexpected_end_of_hex_escape,
        recursion_limit,
    };

    static std::string_view message(Error e) {
        switch (e) {
            case Error::eof_list:
                return "EOF while parsing a list";
            case Error::eof_object:
                return "EOF while parsing an object";
            case Error::eof_string:
                return "EOF while parsing a string";
            case Error::eof_value:
                return "EOF while parsing a value";
            case Error::expected_colon:
                return "expected `:`";
            case Error::expected_list_comma_or_end:
                return "expected `,` or `]`";
            case Error::expected_object_comma_or_end:
                return "expected `,` or `}`";
            case Error::expected_ident:
                return "expected ident";
            case Error::expected_value:
                return "expected value";
            case Error::invalid_escape:
                return "invalid escape";
            case Error::invalid_number:
                return "invalid number";
            case Error::number_out_of_range:
                return "number out of range";
            case Error::control_character:
                return "control character (\\u0000-\\u001F) found while parsing a string";
            case Error::key_must_be_string:
                return "key must be a string";
            case Error::lone_leading_surrogate:
                return "lone leading surrogate in hex escape";
            case Error::trailing_comma:
                return "trailing comma";
            case Error::trailing_characters:
                return "trailing characters";
            case Error::unexpected_end_of_hex_escape:
                return "unexpected end of hex escape";
            case Error::recursion_limit:
                return "recursion limit exceeded";
        }
        return "";
    }

    // `p` is the offset just past the offending byte, or the input length at end of input.
    std::string position(std::size_t p) const {
        std::size_t line = 1, column = p;
        for (const char* q = s_; (q = static_cast<const char*>(std::memchr(q, '\n', s_ + p - q)));
             ++q) {
            ++line;
            column = static_cast<std::size_t>(s_ + p - q) - 1;
        }
        return " at line " + std::to_string(line) + " column " + std::to_string(column);
    }

    bool fail(Error e, std::size_t p) {
        error_ = e;
        error_at_ = p;
        return false;
    }

    // Past-the-offending-byte offset for the byte under the cursor.
    std::size_t here() const { return i_ + 1; }

    void skip_whitespace() {
        while (i_ < n_) {
            const char c = s_[i_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++i_;
        }
    }

    std::size_t push(Kind kind, std::size_t offset = 0, std::size_t length = 0, bool flag = false) {
        nodes_.push_back({offset, length, kind, flag});
        return nodes_.size() - 1;
    }

    bool read() {
        std::array<std::size_t, depth_budget> open;  // node index of each open container
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(Error::eof_value, n_);
            bool complete = true;
            switch (const char c = s_[i_]) {
                case '[':
                case '{': {
                    if (depth + 1 == depth_budget) return fail(Error::recursion_limit, here());
                    const bool is_array = c == '[';
                    const std::size_t index = push(is_array ? Kind::array : Kind::object);
                    open[depth++] = index;
                    ++i_;
                    skip_whitespace();
                    if (i_ == n_) return fail(is_array ? Error::eof_list : Error::eof_object, n_);
                    if (s_[i_] == (is_array ? ']' : '}')) {
                        ++i_;
                        nodes_[index].offset = nodes_.size();
                        --depth;
                    } else if (is_array) {
                        complete = false;
                    } else {
                        if (s_[i_] != '"') return fail(Error::key_must_be_string, here());
                        if (!key()) return false;
                        complete = false;
                    }
                    break;
                }
                case '"':
                    if (!string()) return false;
                    break;
                case 't':
                    if (!literal("rue")) return false;
                    push(Kind::boolean, 0, 0, true);
                    break;
                case 'f':
                    if (!literal("alse")) return false;
                    push(Kind::boolean);
                    break;
                case 'n':
                    if (!literal("ull")) return false;
                    push(Kind::null);
                    break;
                default:
                    if (c != '-' && !is_digit(c)) return fail(Error::expected_value, here());
                    if (!number()) return false;
                    break;
            }
            if (!complete) continue;

            // A value just ended: close containers until one wants another value.
            for (;;) {
                if (depth == 0) {
                    skip_whitespace();
                    if (i_ != n_) return fail(Error::trailing_characters, here());
                    return true;
                }
                const std::size_t top = open[depth - 1];
                const bool is_array = nodes_[top].kind == Kind::array;
                skip_whitespace();
                if (i_ == n_) return fail(is_array ? Error::eof_list : Error::eof_object, n_);
                const char c = s_[i_];
                if (c == (is_array ? ']' : '}')) {
                    ++i_;
                    nodes_[top].offset = nodes_.size();
                    --depth;
                    continue;
                }
                if (c != ',') {
                    return fail(is_array ? Error::expected_list_comma_or_end
                                         : Error::expected_object_comma_or_end,
                                here());
                }
                ++i_;
                skip_whitespace();
                if (i_ == n_) return fail(Error::eof_value, n_);
                const char next = s_[i_];
                if (next == (is_array ? ']' : '}')) return fail(Error::trailing_comma, here());
                if (!is_array) {
                    if (next != '"') return fail(Error::key_must_be_string, here());
                    if (!key()) return false;
                }
                break;
            }
        }
    }

    // A member's key and its colon; the cursor is on the opening quote.
    bool key() {
        if (!string()) return false;
        skip_whitespace();
        if (i_ == n_) return fail(Error::eof_object, n_);
        if (s_[i_] != ':') return fail(Error::expected_colon, here());
        ++i_;
        return true;
    }

    // The rest of true, false or null after its first letter.
    bool literal(const char* rest) {
        ++i_;
        for (; *rest; ++rest) {
            if (i_ == n_) return fail(Error::eof_value, n_);
            if (s_[i_++] != *rest) return fail(Error::expected_ident, i_);
        }
        return true;
    }

    // The cursor is on the opening quote. An escape-free string stays a view of the input.
    bool string() {
        std::size_t start = ++i_;
        i_ = scan_plain(s_, i_, n_);
        if (i_ == n_) return fail(Error::eof_string, n_);
        if (s_[i_] == '"') {
            push(Kind::string, start, i_ - start);
            ++i_;
            return true;
        }
        std::string& arena = doc_.arena_;
        const std::size_t out = arena.size();
        for (;;) {
            if (s_[i_] != '\\') return fail(Error::control_character, here());
            arena.append(s_ + start, i_ - start);
            if (!escape(arena)) return false;
            start = i_;
            i_ = scan_plain(s_, i_, n_);
            if (i_ == n_) return fail(Error::eof_string, n_);
            if (s_[i_] == '"') {
                arena.append(s_ + start, i_ - start);
                push(Kind::string, out, arena.size() - out, true);
                ++i_;
                return true;
            }
        }
    }

    // The cursor is on the backslash.
    bool escape(std::string& arena) {
        if (++i_ == n_) return fail(Error::eof_string, n_);
        char decoded;
        switch (s_[i_++]) {
            case '"':
                decoded = '"';
                break;
            case '\\':
                decoded = '\\';
                break;
            case '/':
                decoded = '/';
                break;
            case 'b':
                decoded = '\b';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'u':
                return unicode_escape(arena);
            default:
                return fail(Error::invalid_escape, i_);
        }
        arena.push_back(decoded);
        return true;
    }

    bool hex4(char32_t& value) {
        // Fewer than four bytes left can only end inside the escape.
        if (n_ - i_ < 4) return fail(Error::eof_string, n_);
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hex_value(s_[i_++]);
            if (h < 0) return fail(Error::invalid_escape, i_);
            value = (value << 4) | static_cast<char32_t>(h);
        }
        return true;
    }

    // The cursor is just past "\u".
    bool unicode_escape(std::string& arena) {
        char32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(Error::lone_leading_surrogate, i_);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            for (const char want : {'\\', 'u'}) {
                if (i_ == n_) return fail(Error::eof_string, n_);
                if (s_[i_++] != want) return fail(Error::unexpected_end_of_hex_escape, i_);
            }
            char32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail(Error::lone_leading_surrogate, i_);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(arena, cp);
        return true;
    }

    // Validates a number; its value is never needed, only whether it fits a double.
    bool number() {
        const std::size_t start = i_;
        if (s_[i_] == '-') ++i_;
        if (i_ == n_) return fail(Error::eof_value, n_);
        const char first = s_[i_++];
        bool nonzero = false;
        // The value lies in [10^(magnitude-1), 10^magnitude) once it is known to be nonzero.
        std::int64_t magnitude = 0;
        if (first == '0') {
            if (i_ < n_ && is_digit(s_[i_])) return fail(Error::invalid_number, here());
        } else if (is_digit(first)) {
            nonzero = true;
            while (i_ < n_ && is_digit(s_[i_])) ++i_;
            magnitude = static_cast<std::int64_t>(i_ - start - (s_[start] == '-'));
        } else {
            return fail(Error::invalid_number, i_);
        }
        if (i_ < n_ && s_[i_] == '.') {
            if (++i_ == n_) return fail(Error::eof_value, n_);
            if (!is_digit(s_[i_])) return fail(Error::invalid_number, here());
            const std::size_t fraction = i_;
            for (; i_ < n_ && is_digit(s_[i_]); ++i_) {
                if (!nonzero && s_[i_] != '0') {
                    nonzero = true;
                    magnitude = -static_cast<std::int64_t>(i_ - fraction);
                }
            }
        }
        if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            bool negative = false;
            if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
            if (i_ == n_) return fail(Error::eof_value, n_);
            if (!is_digit(s_[i_++])) return fail(Error::invalid_number, i_);
            std::int64_t exponent = s_[i_ - 1] - '0';
            while (i_ < n_ && is_digit(s_[i_])) {
                exponent = exponent * 10 + (s_[i_++] - '0');
                if (exponent > std::numeric_limits<std::int32_t>::max()) {
                    // The exponent counter is 32 bits wide: a positive overflow of a nonzero
                    // value is caught at this digit, anything else is zero after underflow.
                    if (nonzero && !negative) return fail(Error::number_out_of_range, i_);
                    while (i_ < n_ && is_digit(s_[i_])) ++i_;
                    nonzero = false;
                    break;
                }
            }
            magnitude += negative ? -exponent : exponent;
        }
        // DBL_MAX is about 1.8e308: up to 10^308 always fits, from 10^309 never does, and only
        // the decade in between needs an exact conversion. Underflow is never an error.
        if (nonzero && (magnitude > 309 || (magnitude == 309 && overflows(start, i_)))) {
            return fail(Error::number_out_of_range, i_);
        }
        push(Kind::number, start, i_ - start);
        return true;
    }

    bool overflows(std::size_t begin, std::size_t end) const {
        double value;
        return std::from_chars(s_ + begin, s_ + end, value).ec == std::errc::result_out_of_range;
    }

    const char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    Document& doc_;
    std::vector<Document::Node>& nodes_;
    Error error_ = Error::eof_value;
    std::size_t error_at_ = 0;
};

std::variant<Document, ParseError> parse(std::string_view text) {
    Document doc;
    if (auto error = Reader(text, doc).run()) return std::move(*error);
    return doc;
}

Kind Value::kind() const {
    return doc_->nodes_[index_].kind;
}

bool Value::as_bool() const {
    return doc_->nodes_[index_].flag;
}

std::string_view Value::as_string() const {
    const Document::Node& n = doc_->nodes_[index_];
    if (n.kind == Kind::string) {
        if (n.flag) return std::string_view(doc_->arena_).substr(n.offset, n.length);
        return doc_->input_.substr(n.offset, n.length);
    }
    if (n.kind == Kind::number) return doc_->input_.substr(n.offset, n.length);
    return {};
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
    const Kind k = kind();
    return {doc_, k == Kind::array || k == Kind::object ? doc_->nodes_[index_].offset : index_ + 1};
}

std::size_t Value::size() const {
    std::size_t count = 0;
    for (auto it = begin(), e = end(); it != e; ++it) ++count;
    return count;
}

std::optional<Value> Value::find(std::string_view key) const {
    if (kind() != Kind::object) return std::nullopt;
    std::optional<Value> found;
    for (auto it = begin(), e = end(); it != e; ++it) {
        const Value k = *it;
        ++it;
        if (k.as_string() == key) found = *it;
    }
    return found;
}

}  // namespace json

namespace {

// Only text holding a section sign (always the bytes C2 A7) can carry legacy codes; everything
// else reads as one plain span, so the legacy reader is skipped for it.
bool may_hold_codes(std::string_view s) {
    return s.find("\xC2\xA7") != std::string_view::npos;
}

bool any_text(const std::vector<Span>& spans) {
    return std::any_of(spans.begin(), spans.end(), [](const Span& s) { return !s.text.empty(); });
}

// A bare JSON string: legacy spans keep their own colour and flags, falling back to the
// inherited ones as a whole.
void append_string(std::string_view s, const std::optional<TextColor>& color, Style style,
                   std::vector<Span>& out) {
    if (s.empty()) return;
    if (may_hold_codes(s)) {
        Vorlet legacy = Vorlet::parse(s);
        if (any_text(legacy.spans)) {
            for (Span& span : legacy.spans) {
                if (!span.color) span.color = color;
                if (!any_decoration(span.style)) span.style = style;
                out.push_back(std::move(span));
            }
            return;
        }
    }
    out.push_back(Span{std::string(s), color, style});
}

// A component's "text": decoded only when the codes include a colour; flags are added.
void append_text(std::string_view s, const std::optional<TextColor>& color, Style style,
                 std::vector<Span>& out) {
    if (s.empty()) return;
    if (may_hold_codes(s)) {
        Vorlet legacy = Vorlet::parse(s);
        const bool coloured = std::any_of(legacy.spans.begin(), legacy.spans.end(),
                                          [](const Span& span) { return span.color.has_value(); });
        if (coloured && any_text(legacy.spans)) {
            for (Span& span : legacy.spans) {
                if (!span.color) span.color = color;
                span.style = span.style | style;
                out.push_back(std::move(span));
            }
            return;
        }
    }
    out.push_back(Span{std::string(s), color, style});
}

enum Member : std::size_t {
    m_text,
    m_color,
    m_bold,
    m_italic,
    m_underlined,
    m_strikethrough,
    m_obfuscated,
    m_translate,
    m_extra,
    member_count,
};

constexpr std::array<std::string_view, member_count> member_names = {
    "text",          "color",      "bold",      "italic", "underlined",
    "strikethrough", "obfuscated", "translate", "extra"};

void extract_object(json::Value object, const std::optional<TextColor>& inherited_color,
                    Style inherited_style, std::vector<Span>& out) {
    // One pass over the members; a later duplicate overwrites an earlier one.
    std::array<std::optional<json::Value>, member_count> members;
    for (auto it = object.begin(), e = object.end(); it != e; ++it) {
        const std::string_view key = (*it).as_string();
        ++it;
        for (std::size_t m = 0; m < member_count; ++m) {
            if (key == member_names[m]) {
                members[m] = *it;
                break;
            }
        }
    }

    std::optional<TextColor> color = inherited_color;
    if (const auto& c = members[m_color]; c && c->is(json::Kind::string)) {
        if (auto parsed = TextColor::parse(c->as_string())) color = parsed;
    }

    Style style = inherited_style;
    bool* const flags[] = {&style.bold, &style.italic, &style.underlined, &style.strikethrough,
                           &style.obfuscated};
    for (std::size_t f = 0; f < 5; ++f) {
        if (const auto& v = members[m_bold + f]; v && v->is(json::Kind::boolean)) {
            *flags[f] = v->as_bool();
        }
    }

    if (const auto& t = members[m_text]; t && t->is(json::Kind::string)) {
        append_text(t->as_string(), color, style, out);
    }
    if (const auto& t = members[m_translate]; t && t->is(json::Kind::string)) {
        out.push_back(Span{std::string(t->as_string()), color, style});
    }
    if (const auto& extra = members[m_extra]; extra && extra->is(json::Kind::array)) {
        for (const json::Value element : *extra) extract_spans(element, color, style, out);
    }
}

}  // namespace

// Recursion follows the tree, whose depth the reader's budget already bounds.
void extract_spans(json::Value value, std::optional<TextColor> color, Style style,
                   std::vector<Span>& out) {
    switch (value.kind()) {
        case json::Kind::string:
            append_string(value.as_string(), color, style, out);
            break;
        case json::Kind::array:
            for (const json::Value element : value) extract_spans(element, color, style, out);
            break;
        case json::Kind::object:
            extract_object(value, color, style, out);
            break;
        case json::Kind::null:
        case json::Kind::boolean:
        case json::Kind::number:
            break;
    }
}

std::variant<Vorlet, ParseError> try_parse_json_component(std::string_view text) {
    auto parsed = json::parse(text);
    if (auto* error = std::get_if<ParseError>(&parsed)) return std::move(*error);
    Vorlet result;
    extract_spans(std::get<json::Document>(parsed).root(), std::nullopt, Style{}, result.spans);
    return result;
}

namespace {

constexpr std::string_view empty_component = R"({"text":""})";

struct FlagMember {
    bool Style::*flag;
    std::string_view text;
};
constexpr FlagMember flag_members[] = {
    {&Style::bold, R"(,"bold":true)"},
    {&Style::italic, R"(,"italic":true)"},
    {&Style::underlined, R"(,"underlined":true)"},
    {&Style::strikethrough, R"(,"strikethrough":true)"},
    {&Style::obfuscated, R"(,"obfuscated":true)"},
};

// Exact size of a span's object, save for escapes beyond one byte each.
std::size_t estimated_size(const Span& span) {
    std::size_t n = 11 + span.text.size();  // {"text":"..."}
    if (span.color) n += 23;                // ,"color":"light_purple"
    for (const FlagMember& m : flag_members) n += span.style.*m.flag ? m.text.size() : 0;
    return n;
}

void append_escaped(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = scan_plain(s.data(), i, s.size());
        out.append(s.data() + i, j - i);
        if (j == s.size()) return;
        const unsigned char c = static_cast<unsigned char>(s[j]);
        if (c == '\\') {
            out.append("\\\\");
        } else if (c == '"') {
            out.append("\\\"");
        } else if (c == '\n') {
            out.append("\\n");
        } else {
            const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, sizeof u);
        }
        i = j + 1;
    }
}

void append_color(std::string& out, const TextColor& color) {
    if (color.is_named()) {
        out.append(color.named_color().name());
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    const Rgb c = color.rgb();
    const char text[] = {'#',           hex[c.r >> 4], hex[c.r & 15], hex[c.g >> 4],
                         hex[c.g & 15], hex[c.b >> 4], hex[c.b & 15]};
    out.append(text, sizeof text);
}

void append_span(std::string& out, const Span& span) {
    out.append(R"({"text":")");
    append_escaped(out, span.text);
    out.push_back('"');
    if (span.color) {
        out.append(R"(,"color":")");
        append_color(out, *span.color);
        out.push_back('"');
    }
    for (const FlagMember& m : flag_members) {
        if (span.style.*m.flag) out.append(m.text);
    }
    out.push_back('}');
}

}  // namespace

std::string span_to_json(const Span& span) {
    std::string out;
    out.reserve(estimated_size(span) + 8);
    append_span(out, span);
    return out;
}

std::string to_json(const Vorlet& text) {
    const std::vector<Span>& spans = text.spans;
    if (spans.empty()) return std::string(empty_component);
    if (spans.size() == 1) return span_to_json(spans.front());
    // [{"text":""},span,span] with a little slack for escapes.
    std::size_t size = 2 + empty_component.size() + spans.size() + 8;
    for (const Span& span : spans) size += estimated_size(span) + span.text.size() / 16;
    std::string out;
    out.reserve(size);
    out.push_back('[');
    out.append(empty_component);
    for (const Span& span : spans) {
        out.push_back(',');
        append_span(out, span);
    }
    out.push_back(']');
    return out;
}

}  // namespace vorlet
