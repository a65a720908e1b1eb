// The one-pass reader of JSON components: spans are emitted while the text is read, with no
// value tree in between, giving exactly what the tree walk of json_component.cpp gives.
//
// A component's spans need its whole object: "color" or "bold" may follow "text", and the
// members that count are the last of each name. Scalar members are only noted until the object
// ends, when its text and translation are emitted. An "extra" array cannot wait, so its
// elements are emitted as they are read, under the style known so far, after the text and
// translation known so far; when a later member changes any of that, the object is marked and,
// once it ends, what it emitted is dropped and emitted again from the members it ended with
// (its last "extra" read anew, from where it starts). Such a member order is rare; an object
// read again is remembered, so that reading an enclosing object again does not read it anew.
// Reading again is held to one more reading of the whole text: a text ordered to need more,
// at depth, goes to the tree walk instead, which gives the same result.
//
// Open containers are frames on a stack, but most objects hold only strings and booleans of
// the members read, and an "extra" of such objects: those are read by read_flat with no frame
// of their own and their cursor in a register, and a frame is made, holding what was read, only
// where something else comes. Values nothing is read from are only checked, with no frames.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/color.h"
#include "model/look.h"
#include "model/text.h"
#include "read/component_members.h"
#include "read/dialect.h"
#include "read/json_component.h"
#include "read/one_pass_state.h"
#include "scan/json_scan.h"
#include "scan/legacy_scan.h"
#include "tree/json_lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet {
namespace {

using component::Member;
using namespace component::reading;

// The value of each byte as a hex digit (hex_value), -1 where it is none.
const std::array<std::int8_t, 256> hex_digits = [] {
    std::array<std::int8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[b] = static_cast<std::int8_t>(hex_value(static_cast<char>(b)));
    }
    return table;
}();

class ComponentReader : json::Lexer {
  public:
    explicit ComponentReader(std::string_view text) : Lexer(text.data(), text.size()) {
        // Spans hold at most the bytes of the strings they come from; components run about one
        // span per fifty bytes, and growth covers denser ones.
        out_.reserve(n_ / 48 + 1, n_);
        // Components nest a few levels; deeper text grows the stack (no frame is held across a
        // push, so frames may move).
        frames_.reserve(8);
    }

    std::variant<Vorlet, ParseError> run() {
        if (read()) return std::move(out_);
        // Past the budget the tree walk, which reads every part once, gives the same result.
        if (over_budget_) return try_parse_json_component({s_, n_});
        return error();
    }

  private:
    bool read() {
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(json::message::eof_value, n_);
            bool complete = true;
            switch (const char c = s_[i_]) {
                case '[':
                case '{': {
                    if (depth_ + 1 == json::depth_budget) {
                        return fail(json::message::recursion_limit, here());
                    }
                    const bool is_array = c == '[';
                    if (is_array) {
                        if (const Opened o = open_array(); o != Opened::fresh) {
                            if (o == Opened::failed) return false;
                            break;  // skipped whole
                        }
                    } else if (const Opened o = open_object(); o != Opened::fresh) {
                        if (o == Opened::failed || over_budget_) return false;
                        if (o == Opened::at_key) {
                            if (!key()) return false;
                            complete = false;
                        } else {
                            complete = o == Opened::done || o == Opened::past_value;
                        }
                        break;
                    }
                    ++i_;
                    skip_whitespace();
                    if (i_ == n_) {
                        return fail(is_array ? json::message::eof_list : json::message::eof_object,
                                    n_);
                    }
                    if (s_[i_] == (is_array ? ']' : '}')) {
                        ++i_;
                        complete = close_top();
                    } else if (is_array) {
                        complete = false;
                    } else {
                        if (s_[i_] != '"') return fail(json::message::key_must_be_string, here());
                        if (!key()) return false;
                        complete = false;
                    }
                    break;
                }
                case '"': {
                    json::StringToken t;
                    if (!string(t)) return false;
                    on_string(t);
                    break;
                }
                case 't':
                    if (!literal("rue")) return false;
                    on_scalar(Scalar::true_);
                    break;
                case 'f':
                    if (!literal("alse")) return false;
                    on_scalar(Scalar::false_);
                    break;
                case 'n':
                    if (!literal("ull")) return false;
                    on_scalar(Scalar::other);
                    break;
                default:
                    if (c != '-' && !is_digit(c)) {
                        return fail(json::message::expected_value, here());
                    }
                    if (!number()) return false;
                    on_scalar(Scalar::other);
                    break;
            }
            if (!complete) continue;

            // A value just ended: close containers until one wants another value.
            for (;;) {
                if (depth_ == 0) {
                    skip_whitespace();
                    if (i_ != n_) return fail(json::message::trailing_characters, here());
                    return true;
                }
                const bool is_array = frames_[depth_ - 1].array;
                skip_whitespace();
                if (i_ == n_) {
                    return fail(is_array ? json::message::eof_list : json::message::eof_object, n_);
                }
                const char c = s_[i_];
                if (c == (is_array ? ']' : '}')) {
                    ++i_;
                    if (close_top()) continue;
                    if (over_budget_) return false;
                    break;  // an object to emit again: its "extra" is read anew
                }
                if (c != ',') {
                    return fail(is_array ? json::message::expected_list_comma_or_end
                                         : json::message::expected_object_comma_or_end,
                                here());
                }
                ++i_;
                skip_whitespace();
                if (i_ == n_) return fail(json::message::eof_value, n_);
                const char next = s_[i_];
                if (next == (is_array ? ']' : '}')) {
                    return fail(json::message::trailing_comma, here());
                }
                if (!is_array) {
                    if (next != '"') return fail(json::message::key_must_be_string, here());
                    if (!key()) return false;
                }
                break;
            }
        }
    }

    // ---- Opening ----

    enum class Opened : std::uint8_t {
        fresh,   // its members come next
        replay,  // known from an earlier reading: its own spans emitted, its "extra" next
        done,    // emitted whole (read, or known from an earlier reading): the cursor is past it
        // Members read by read_flat, then its frame made: the cursor is on a key, on a value
        // of the frame's member, or past a value.
        at_key,
        at_value,
        past_value,
        failed,  // read_flat met invalid JSON, and failed as the reading does
    };

    static constexpr unsigned flat_nesting = 4;

    // What read_flat and read_flat_elements read, and, done or past a value, where the cursor
    // is too.
    struct FlatRead {
        Opened opened;
        const char* past;
    };

    // The frame whose value comes next; nullptr for the root.
    Frame* owner() { return depth_ == 0 ? nullptr : &frames_[depth_ - 1]; }

    // Only what the frame's kind uses is set: clearing whole frames showed in profiles.
    Frame& push(bool array, Look look) {
        if (depth_ == frames_.size()) frames_.emplace_back();
        Frame& f = frames_[depth_++];
        f.array = array;
        f.look = look;
        f.phase = Phase::collecting;  // every frame: a slot keeps what its last user left
        if (!array) {
            f.member.reset();
            f.own = Overrides{};
            f.text.present = false;
            f.translate.present = false;
            f.extra = none;
        }
        return f;
    }

    // Whether the value at the cursor is read for spans (the root, or an element of an array:
    // only arrays read for spans have frames), and the look it inherits.
    bool read_for_spans(const Frame* f, Look& look) const {
        if (f == nullptr) return true;
        if (!f->array) return false;
        look = f->look;
        return true;
    }

    // An array read for spans gets its frame (fresh); any other is checked whole (done, or
    // failed).
    Opened open_array() {
        Frame* o = owner();
        Look look;
        bool spans = read_for_spans(o, look);
        if (!spans) {
            if (o->phase == Phase::replaying) {
                look = with(o->look, o->own);
                spans = true;
            } else if (o->member == Member::extra) {
                spans = extra_array(*o, look);
            } else {
                note_other(*o);
            }
        }
        if (!spans) return skip_value() ? Opened::done : Opened::failed;
        push(true, look);
        return Opened::fresh;
    }

    Opened open_object() {
        Frame* o = owner();
        Look look;
        if (!read_for_spans(o, look)) {
            note_other(*o);
            return skip_value() ? Opened::done : Opened::failed;
        }
        if (const Finished* known = known_at(i_)) {
            emit_own(known->text, known->translate, with(look, known->own));
            if (known->extra == none) {
                i_ = known->end;
                return Opened::done;
            }
            Frame& f = push(false, look);
            f.phase = Phase::replaying;
            f.own = known->own;
            f.end = known->end;
            if (!may_read_again(known->extra, known->end)) return Opened::replay;
            i_ = known->extra;
            return Opened::replay;
        }
        return (o == nullptr ? read_flat(look, s_ + i_, 0) : read_flat_elements(look, s_ + i_, 0))
            .opened;
    }

    // The elements of the array at the top from the one at the cursor (an object), while they
    // are flat objects, one after the other here. Past the last of them: done where the array
    // ends (its frame closed as the reading closes it), past_value anywhere else.
    FlatRead read_flat_elements(Look look, const char* p, unsigned nesting) {
        const char* const end = s_ + n_;
        for (;;) {
            const FlatRead read = read_flat(look, p, nesting);
            if (read.opened != Opened::done) return read;
            p = read.past;
            if (p == end) return {Opened::past_value, p};
            if (*p == ']') {
                i_ = static_cast<std::size_t>(p + 1 - s_);
                // Always true, and where an object read again ends here too, the cursor is
                // past that object.
                close_top();
                return {Opened::done, s_ + i_};
            }
            if (end - p < 2 || *p != ',' || p[1] != '{' || !finished_.empty()) {
                return {Opened::past_value, p};
            }
            ++p;
        }
    }

    // An object read for spans whose members are strings and booleans of the contract's
    // members, as most components are, read with no frame: its own spans are emitted when it
    // ends. At anything else (a container, another member, whitespace, invalid JSON) its frame
    // is made with what was read, for the reading to go on from there. The object is at `p`
    // (its "{"): the cursor is kept here, given back to the lexer where the reading needs it,
    // and handed on with the result when done, so that the next element's reading need not
    // wait for it to be stored.
    // `nesting` counts the objects around it read so: their reading recurses, and is held to a
    // few levels (components rarely nest deeper), for the stack to stay small at any depth.
    FlatRead read_flat(Look look, const char* p, unsigned nesting) {
        const char* const end = s_ + n_;
        const std::size_t start = static_cast<std::size_t>(p - s_);
        Flat read;
        std::optional<Member> member;
        auto own_frame = [&]() -> Frame& {
            i_ = static_cast<std::size_t>(p - s_);
            Frame& f = push(false, look);
            f.start = start;
            f.mark = out_.size();
            f.member = member;
            f.own = read.own;
            f.text = read.text;
            f.translate = read.translate;
            return f;
        };
        auto frame = [&](Opened where) {
            own_frame();
            return FlatRead{where, nullptr};
        };
        if (end - p < 2 || p[1] != '"') {
            if (end - p >= 2 && p[1] == '}') {
                i_ = start + 2;
                return {Opened::done, p + 2};  // nothing to emit
            }
            return frame(Opened::fresh);
        }
        ++p;
        for (;;) {
            // On a key's quote.
            if (end - p <= 16) return frame(Opened::at_key);
            const KeyGuess guess = key_guess(p + 1);
            if (guess.member == no_candidate || !key_patterns[guess.member].matches(p + 1)) {
                return frame(Opened::at_key);
            }
            member = static_cast<Member>(guess.member);
            p += guess.size + 1;
            if (p == end) return frame(Opened::at_value);
            // Strings first: most members are.
            if (*p == '"') {
                json::StringToken t;
                if (!plain_string(p, t)) return {Opened::failed, nullptr};
                read.note_string(*member, t, *this);
            } else if (*p == 't') {
                if (!literal_at(p, "true")) return {Opened::failed, nullptr};
                read.note_scalar(*member, Scalar::true_);
            } else if (*p == 'f') {
                if (!literal_at(p, "false")) return {Opened::failed, nullptr};
                read.note_scalar(*member, Scalar::false_);
            } else if (*p == '[' && *member == Member::extra && end - p >= 2 && p[1] == '{' &&
                       nesting < flat_nesting && depth_ + 3 < json::depth_budget) {
                // An "extra" of objects, as components mostly hold: its frames made as the
                // reading makes them, and its elements read here while they are flat.
                Look elements;
                extra_array(own_frame(), elements);
                push(true, elements);
                const FlatRead read_elements = read_flat_elements(elements, p + 1, nesting + 1);
                if (read_elements.opened != Opened::done) return read_elements;
                // Past the array: the object's end, or more members for the reading.
                p = read_elements.past;
                if (p == end || *p != '}') return {Opened::past_value, p};
                i_ = static_cast<std::size_t>(p + 1 - s_);
                close_top();  // emitted already
                return {Opened::done, p + 1};
            } else {
                return frame(Opened::at_value);
            }
            // Past the value: the next key right after a comma, or the end.
            if (end - p < 2) return frame(Opened::past_value);
            if (*p == '}') {
                i_ = static_cast<std::size_t>(p + 1 - s_);
                emit_own(read.text, read.translate, with(look, read.own));
                return {Opened::done, p + 1};
            }
            if (*p != ',' || p[1] != '"') return frame(Opened::past_value);
            ++p;
        }
    }

    // The string at `p` (its opening quote), `p` then past it: a plain one read here, in the
    // lexer's first scan; one with escapes, or not closed, by the lexer.
    bool plain_string(const char*& p, json::StringToken& t) {
        t.begin = static_cast<std::size_t>(p + 1 - s_);
        bool a7 = false;
        const std::size_t stop = scan_noting_a7(t.begin, a7);
        if (stop < n_ && s_[stop] == '"') {
            t.end = stop;
            t.escaped = false;
            t.may_hold_section = a7;
            p = s_ + stop + 1;
            return true;
        }
        i_ = static_cast<std::size_t>(p - s_);
        if (!string(t)) return false;
        p = s_ + i_;
        return true;
    }

    // json::detail::scan_plain_noting_a7 with the hint kept without a branch: a string of a
    // component is mostly one or two vectors, and its end falls anywhere in them.
    std::size_t scan_noting_a7(std::size_t i, bool& a7) const {
#if defined(__SSE2__)
        const __m128i trail = _mm_set1_epi8(static_cast<char>(0xA7));
        unsigned trails = 0;
        while (n_ - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + i));
            const unsigned here =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, trail)));
            if (const unsigned mask = json::detail::special_bits(v)) {
                a7 = (trails | (here & (mask ^ (mask - 1)))) != 0;
                return i + static_cast<std::size_t>(__builtin_ctz(mask));
            }
            trails |= here;
            i += 16;
        }
        a7 = trails != 0;
#endif
        return json::detail::scan_plain_noting_a7(s_, i, n_, a7);
    }

    // The literal `word` ("true" or "false") at `p`, `p` then past it; any other text fails as
    // the lexer fails it.
    bool literal_at(const char*& p, const char* word) {
        const std::size_t size = std::char_traits<char>::length(word);
        if (static_cast<std::size_t>(s_ + n_ - p) >= size && std::memcmp(p, word, size) == 0) {
            p += size;
            return true;
        }
        i_ = static_cast<std::size_t>(p - s_);
        if (!literal(word + 1)) return false;  // the rest after its first letter
        p = s_ + i_;
        return true;
    }

    const Finished* known_at(std::size_t start) const {
        if (finished_.empty() || start > finished_.back().start) return nullptr;
        const auto it =
            std::lower_bound(finished_.begin(), finished_.end(), start,
                             [](const Finished& f, std::size_t s) { return f.start < s; });
        return it != finished_.end() && it->start == start ? &*it : nullptr;
    }

    // ---- Closing ----

    // Closes the top frame, the cursor past its bracket; false when reading goes on at the
    // "extra" of an object to emit again.
    bool close_top() {
        Frame& f = frames_[--depth_];
        if (f.array) {
            // The "extra" of an object emitted again: that object ends here too.
            Frame* o = owner();
            if (o && !o->array && o->phase == Phase::replaying) {
                i_ = o->end;
                --depth_;
            }
            return true;
        }
        switch (f.phase) {
            case Phase::collecting:
                emit_own(f.text, f.translate, with(f.look, f.own));
                return true;
            case Phase::emitted:
            case Phase::replaying:
                return true;
            case Phase::stale:
                break;
        }
        out_.truncate(f.mark);
        emit_own(f.text, f.translate, with(f.look, f.own));
        remember(f);
        if (f.extra == none) return true;
        ++depth_;
        f.phase = Phase::replaying;
        f.end = i_;
        if (may_read_again(f.extra, f.end)) i_ = f.extra;
        return false;
    }

    // Reading parts again costs at most one more reading of the whole text (and a little for
    // short texts); a text ordered to cost more, at depth, goes to the tree walk instead.
    bool may_read_again(std::size_t from, std::size_t to) {
        static constexpr std::size_t slack = 64 * 1024;
        read_again_ += to - from;
        over_budget_ = read_again_ > n_ + slack;
        return !over_budget_;
    }

    void remember(const Frame& f) {
        const Finished done{f.start, i_, f.own, f.text, f.translate, f.extra};
        // Only objects inside this one can lie after it: they ended first.
        const auto at =
            std::upper_bound(finished_.begin(), finished_.end(), done.start,
                             [](std::size_t s, const Finished& x) { return s < x.start; });
        finished_.insert(at, done);
    }

    // ---- Values nothing is read from ----

    // The value at the cursor (an array or an object), nothing in which is read for spans,
    // checked as the reading checks it and with no frames: the cursor then past it.
    bool skip_value() {
        std::array<bool, json::depth_budget> arrays;  // by level: whether it is an array
        std::size_t depth = 0;
        for (;;) {
            // A value is expected at the cursor.
            skip_whitespace();
            if (i_ == n_) return fail(json::message::eof_value, n_);
            bool complete = true;
            switch (const char c = s_[i_]) {
                case '[':
                case '{': {
                    if (depth_ + depth + 1 == json::depth_budget) {
                        return fail(json::message::recursion_limit, here());
                    }
                    const bool is_array = c == '[';
                    ++i_;
                    skip_whitespace();
                    if (i_ == n_) {
                        return fail(is_array ? json::message::eof_list : json::message::eof_object,
                                    n_);
                    }
                    if (s_[i_] == (is_array ? ']' : '}')) {
                        ++i_;
                    } else {
                        arrays[depth++] = is_array;
                        complete = false;
                        if (!is_array) {
                            if (s_[i_] != '"') {
                                return fail(json::message::key_must_be_string, here());
                            }
                            if (!skipped_key()) return false;
                        }
                    }
                    break;
                }
                case '"': {
                    json::StringToken t;
                    if (!string(t)) return false;
                    break;
                }
                case 't':
                    if (!literal("rue")) return false;
                    break;
                case 'f':
                    if (!literal("alse")) return false;
                    break;
                case 'n':
                    if (!literal("ull")) return false;
                    break;
                default:
                    if (c != '-' && !is_digit(c)) {
                        return fail(json::message::expected_value, here());
                    }
                    if (!number()) return false;
                    break;
            }
            if (!complete) continue;

            // A value just ended: close containers until one wants another value.
            for (;;) {
                if (depth == 0) return true;
                const bool is_array = arrays[depth - 1];
                skip_whitespace();
                if (i_ == n_) {
                    return fail(is_array ? json::message::eof_list : json::message::eof_object, n_);
                }
                const char c = s_[i_];
                if (c == (is_array ? ']' : '}')) {
                    ++i_;
                    --depth;
                    continue;
                }
                if (c != ',') {
                    return fail(is_array ? json::message::expected_list_comma_or_end
                                         : json::message::expected_object_comma_or_end,
                                here());
                }
                ++i_;
                skip_whitespace();
                if (i_ == n_) return fail(json::message::eof_value, n_);
                const char next = s_[i_];
                if (next == (is_array ? ']' : '}')) {
                    return fail(json::message::trailing_comma, here());
                }
                if (!is_array) {
                    if (next != '"') return fail(json::message::key_must_be_string, here());
                    if (!skipped_key()) return false;
                }
                break;
            }
        }
    }

    // A key of a value nothing is read from, and its colon; the cursor is on the opening quote.
    bool skipped_key() {
        json::StringToken t;
        if (!string(t)) return false;
        skip_whitespace();
        if (i_ == n_) return fail(json::message::eof_object, n_);
        if (s_[i_] != ':') return fail(json::message::expected_colon, here());
        ++i_;
        return true;
    }

    // ---- Members ----

    // A member's key and its colon; the cursor is on the opening quote.
    bool key() {
        Frame& f = frames_[depth_ - 1];
        if (n_ - i_ > 16) {
            // The usual key: a member's name, right after it its colon.
            const KeyGuess guess = key_guess(s_ + i_ + 1);
            if (guess.member != no_candidate && key_patterns[guess.member].matches(s_ + i_ + 1)) {
                f.member = static_cast<Member>(guess.member);
                i_ += guess.size + 1;
                return true;
            }
        }
        json::StringToken t;
        if (!string(t)) return false;
        std::string_view name(s_ + t.begin, t.end - t.begin);
        if (t.escaped) {
            key_.clear();
            decode(t, key_);
            name = key_;
        }
        f.member = component::member_of<component::Reading::contract>(name);
        skip_whitespace();
        if (i_ == n_) return fail(json::message::eof_object, n_);
        if (s_[i_] != ':') return fail(json::message::expected_colon, here());
        ++i_;
        return true;
    }

    enum class Scalar : std::uint8_t { true_, false_, other };

    // What a flat object's members set so far (see read_flat), as its frame would note them.
    struct Flat {
        Overrides own;
        StringMember text, translate;

        void note_string(Member m, const json::StringToken& t, ComponentReader& reader) {
            switch (m) {
                case Member::text:
                    return text.set(&t);
                case Member::translate:
                    return translate.set(&t);
                case Member::color:
                    own.color = reader.color_of(t);
                    return;
                default:
                    return note_scalar(m, Scalar::other);
            }
        }
        void note_scalar(Member m, Scalar s) {
            switch (m) {
                case Member::text:
                    return text.set(nullptr);
                case Member::translate:
                    return translate.set(nullptr);
                case Member::color:
                    own.color = Look();
                    return;
                default:
                    note_decoration(own, m, s);  // "extra" is none already
                    return;
            }
        }
    };

    // A value for member `m`, if a decoration (else false): sets it or, when no boolean, unsets
    // it.
    static bool note_decoration(Overrides& own, Member m, Scalar s) {
        const auto k = static_cast<std::size_t>(m) - static_cast<std::size_t>(Member::bold);
        if (k >= decorations.size()) return false;
        const auto bit = static_cast<std::uint8_t>(1u << k);
        if (s == Scalar::other) {
            own.set &= static_cast<std::uint8_t>(~bit);
            own.value &= static_cast<std::uint8_t>(~bit);
        } else {
            own.set |= bit;
            own.value =
                static_cast<std::uint8_t>(s == Scalar::true_ ? own.value | bit : own.value & ~bit);
        }
        return true;
    }

    void on_string(const json::StringToken& t) {
        Frame* o = owner();
        Look look;
        if (read_for_spans(o, look)) return emit(t, look, bare_string_rules);
        if (o->member) {
            switch (*o->member) {
                case Member::text:
                    return note_text(*o, &t);
                case Member::translate:
                    return note_translate(*o, &t);
                case Member::color:
                    return note_color(*o, color_of(t));
                default:
                    break;
            }
        }
        note_scalar(*o, Scalar::other);
    }

    void on_scalar(Scalar s) {
        Frame* o = owner();
        if (o == nullptr || o->array) return;
        note_scalar(*o, s);
    }

    // A container for any member but "extra" holding an array.
    void note_other(Frame& o) {
        note_scalar(o, Scalar::other);
    }

    // A value that is no string, or a string for a member that takes none.
    void note_scalar(Frame& o, Scalar s) {
        if (!o.member) return;
        const Member m = *o.member;
        if (m == Member::text) return note_text(o, nullptr);
        if (m == Member::translate) return note_translate(o, nullptr);
        if (m == Member::color) return note_color(o, Look());
        if (m == Member::extra) {
            o.extra = none;
            if (o.phase == Phase::emitted) o.phase = Phase::stale;
            return;
        }
        if (note_decoration(o.own, m, s)) check_style(o);
    }

    void note_text(Frame& o, const json::StringToken* text) {
        o.text.set(text);
        if (o.phase == Phase::emitted && (o.text.emits() || o.emitted_text)) o.phase = Phase::stale;
    }

    void note_translate(Frame& o, const json::StringToken* translate) {
        o.translate.set(translate);
        if (o.phase == Phase::emitted && (o.translate.present || o.emitted_translate)) {
            o.phase = Phase::stale;
        }
    }

    void note_color(Frame& o, Look color) {
        o.own.color = color;
        check_style(o);
    }

    void check_style(Frame& o) {
        if (o.phase == Phase::emitted && o.own != o.emitted_own) o.phase = Phase::stale;
    }

    // An "extra" array at the cursor: true when its elements are emitted now, under `look`.
    bool extra_array(Frame& o, Look& look) {
        o.extra = i_;
        if (o.phase != Phase::collecting) {
            if (o.phase == Phase::emitted) o.phase = Phase::stale;
            return false;
        }
        look = with(o.look, o.own);
        emit_own(o.text, o.translate, look);
        o.phase = Phase::emitted;
        o.emitted_own = o.own;
        o.emitted_text = o.text.emits();
        o.emitted_translate = o.translate.present;
        return true;
    }

    // ---- Emitting ----

    // Components repeat a few names many times: the last ones read are kept by their bytes, in
    // slots that the lower-case names fill without meeting. An "#RRGGBB" is read at once.
    Look color_of(const json::StringToken& t) {
        const std::size_t n = t.end - t.begin;
        if (t.escaped || n < 2 || n > ColorMemo::room)
            return color_look(TextColor::parse(text_of(t)));
        const char* name = s_ + t.begin;
        if (name[0] == '#') return n == 7 ? hex_color(name + 1) : Look();
        const auto last = static_cast<unsigned char>(name[n - 1]);
        const auto before = static_cast<unsigned char>(name[n - 2]);
        ColorMemo& m = colors_[(n + last + before * 21) % colors_.size()];
        if (m.size != n || !same_bytes(m.bytes, name, n)) {
            m.size = static_cast<std::uint8_t>(n);
            std::memcpy(m.bytes, name, n);
            m.color = color_look(TextColor::parse({name, n}));
        }
        return m.color;
    }

    // The colour of six hex digits, as TextColor::from_hex reads them; none when one is not.
    // By table, with no branch on the digits: they are random.
    static Look hex_color(const char* digits) {
        std::uint32_t value = 0;
        int invalid = 0;
        for (std::size_t k = 0; k < 6; ++k) {
            const int h = hex_digits[static_cast<unsigned char>(digits[k])];
            invalid |= h;
            value = value << 4 | static_cast<std::uint32_t>(h & 15);
        }
        return invalid < 0 ? Look() : Look::rgb(value);
    }

    // A colour as a look of that colour alone; no look for none.
    static Look color_look(const std::optional<TextColor>& color) {
        return Look(color, Style{});
    }

    // Whether the first n (at most 15) bytes at `kept` and at `p`, inside the text, agree.
    bool same_bytes(const char* kept, const char* p, std::size_t n) const {
#if defined(__SSE2__)
        if (static_cast<std::size_t>(s_ + n_ - p) >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
            const unsigned want = (1u << n) - 1;
            return (equal & want) == want;
        }
#endif
        return std::memcmp(kept, p, n) == 0;
    }

    std::string_view text_of(const json::StringToken& t) {
        if (!t.escaped) return {s_ + t.begin, t.end - t.begin};
        decoded_.clear();
        decode(t, decoded_);
        return decoded_;
    }

    void emit(const json::StringToken& t, Look look, const LegacyRules& rules) {
        // No codes to read: one plain span, as append_legacy makes of such text. The token's
        // hint is only a hint (an escape, or a 0xA7 of another character), so the text is asked.
        if (!t.may_hold_section) {
            if (t.end > t.begin) out_.append({s_ + t.begin, t.end - t.begin}, look);
            return;
        }
        emit_legacy(t, look, rules);
    }

    __attribute__((noinline)) void emit_legacy(const json::StringToken& t, Look look,
                                               const LegacyRules& rules) {
        const std::string_view text = text_of(t);
        if (detail::find_section(text, 0) == detail::npos) {
            if (!text.empty()) out_.append(text, look);
            return;
        }
        append_legacy(out_, text, look, rules);
    }

    // An object's own spans: its text, then its translation.
    __attribute__((always_inline)) void emit_own(const StringMember& text,
                                                 const StringMember& translate, Look look) {
        if (text.present) emit(text.token, look, component_text_rules);
        if (translate.present) out_.append(text_of(translate.token), look);
    }

    Vorlet out_;
    std::vector<Frame> frames_;  // the open containers, innermost at depth_ - 1
    std::size_t depth_ = 0;
    std::vector<Finished> finished_;  // objects emitted again, by their start
    std::size_t read_again_ = 0;      // bytes of the text read more than once
    bool over_budget_ = false;
    struct ColorMemo {
        static constexpr std::size_t room = 15;
        std::uint8_t size = 0xFF;  // none yet
        char bytes[16];            // room bytes, and one more for whole-vector loads
        Look color;
    };
    std::array<ColorMemo, 32> colors_{};
    Vorlet scratch_;
    std::string decoded_, key_;
};

}  // namespace

std::variant<Vorlet, ParseError> read_json_component(std::string_view text) {
    return ComponentReader(text).run();
}

}  // namespace vorlet
