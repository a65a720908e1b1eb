// The state of the one-pass reader of JSON components (one_pass_reader.cpp): what an open
// container holds while it is read, and the matcher of member keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/color.h"
#include "model/look.h"
#include "read/component_members.h"
#include "tree/json_lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlet::component::reading {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// What an object sets itself: the colour its last "color" names (a look of that colour alone, or
// none), and of each decoration whether its last member is a boolean (`set`) and which
// (`value`), by table bit.
struct Overrides {
    Look color;
    std::uint8_t set = 0, value = 0;
    friend bool operator==(const Overrides&, const Overrides&) = default;
};

// The look a value inherits from `parent` under what its object sets.
inline Look with(Look parent, const Overrides& o) {
    const Look colored = o.color.has_color() ? parent.with_color_of(o.color) : parent;
    return colored.with_decorations((parent.decoration_bits() & ~std::uint32_t{o.set}) |
                                    (o.value & o.set));
}

// A member that is a string, or not there (absent, or of another kind).
struct StringMember {
    json::StringToken token;
    bool present = false;
    bool emits() const { return present && token.end > token.begin; }  // an escape is never ""

    // Field by field: a copy of the whole, just after its parts were stored one by one, stalls
    // the store buffer.
    void set(const json::StringToken* t) {
        present = t != nullptr;
        if (!t) return;
        token.begin = t->begin;
        token.end = t->end;
        token.escaped = t->escaped;
        token.may_hold_section = t->may_hold_section;
    }
};

// What an object ended with, kept for reading it again without its members.
struct Finished {
    std::size_t start = 0, end = 0;  // its "{", and just past its "}"
    Overrides own;
    StringMember text, translate;
    std::size_t extra = none;  // the "[" of its last "extra" array
};

enum class Phase : std::uint8_t {
    collecting,  // nothing emitted yet
    emitted,     // its "extra" is being (or was) emitted under what it had set so far
    stale,       // a later member changed that: emitted again once it ends
    replaying,   // its last "extra" is being emitted again; the object ends past `end`
};

struct Frame {
    bool array = false;
    Phase phase = Phase::collecting;
    std::optional<Member> member;  // of the value read next, in an object
    Look look;                     // of an array's elements; what an object inherits
    Overrides own, emitted_own;
    StringMember text, translate;
    bool emitted_text = false, emitted_translate = false;
    std::size_t extra = none;
    std::size_t start = 0, end = 0;
    std::size_t mark = 0;  // spans before the object's own
};

// A member's name, closing quote and colon, to compare with sixteen bytes of input at once.
struct KeyPattern {
    std::array<char, 16> bytes{};
    std::uint32_t mask = 0;  // of the bytes that count
    std::size_t size = 0;    // of those bytes

    bool matches(const char* p) const {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
        const auto equal = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
        return (equal & mask) == mask;
#else
        for (std::size_t k = 0; k < size; ++k) {
            if (p[k] != bytes[k]) return false;
        }
        return true;
#endif
    }
};

// The members the contract reads: only these are worth matching fast.
inline constexpr auto contract_members = [] {
    constexpr auto reads = [](const MemberRow& row) {
        return (row.readings & reading_bit(Reading::contract)) != 0;
    };
    std::array<Member, std::count_if(members.begin(), members.end(), reads)> list{};
    std::size_t k = 0;
    for (std::size_t m = 0; m < member_count; ++m) {
        if (reads(members[m])) list[k++] = static_cast<Member>(m);
    }
    return list;
}();

// By member; those the contract does not read are left empty.
constexpr auto key_patterns = [] {
    std::array<KeyPattern, member_count> patterns{};
    for (const Member member : contract_members) {
        const std::size_t m = static_cast<std::size_t>(member);
        const std::string_view name = members[m].name;
        KeyPattern& k = patterns[m];
        for (const char c : name) k.bytes[k.size++] = c;
        k.bytes[k.size++] = '"';
        k.bytes[k.size++] = ':';
        k.mask = (1u << k.size) - 1;
    }
    return patterns;
}();
static_assert(std::all_of(key_patterns.begin(), key_patterns.end(),
                          [](const KeyPattern& k) { return k.size <= 16; }));

// The contract's member a key may be, told by its first byte and, where two names share it, its
// second, with the size of its pattern: both from one table entry, so that the reading can move
// past the key without waiting for the member first. No member where none can be.
constexpr std::uint8_t no_candidate = member_count;
struct KeyGuess {
    std::uint8_t member = no_candidate;
    std::uint8_t size = 0;  // of its KeyPattern
};
struct KeyCandidates {
    // By first byte: the first name, the second (or none), and the second's second byte.
    std::array<KeyGuess, 256> first{}, second{};
    std::array<char, 256> second_next{};
};
constexpr KeyCandidates key_candidates = [] {
    KeyCandidates table;
    for (const Member member : contract_members) {
        const auto m = static_cast<std::uint8_t>(member);
        const auto first = static_cast<unsigned char>(members[m].name[0]);
        const KeyGuess guess{m, static_cast<std::uint8_t>(key_patterns[m].size)};
        if (table.first[first].member == no_candidate) {
            table.first[first] = guess;
        } else {
            table.second[first] = guess;
            table.second_next[first] = members[m].name[1];
        }
    }
    return table;
}();

// For the key whose name starts at `p`, with at least 16 bytes there; the KeyPattern of the
// member tells whether it is that one.
inline KeyGuess key_guess(const char* p) {
    const auto first = static_cast<unsigned char>(p[0]);
    // Names that share a first byte differ in their second ("text", "translate").
    return p[1] == key_candidates.second_next[first] ? key_candidates.second[first]
                                                     : key_candidates.first[first];
}

}  // namespace vorlet::component::reading
