// The game's reading of a text component tree, over any source of the tree (JSON here).
//
// The reading, as the game's client shows a component:
// - A string, number or boolean is text (a number as the game prints it, a boolean as
//   "true"/"false"); null shows nothing.
// - An array is its first element, with the other elements appended to that element's own
//   children: they come after its "extra" and inherit its look. An empty array shows nothing.
// - An object's look is its parent's, changed by "color" (a name in lower case, or "#" and hex
//   digits for 0 to FFFFFF; anything else keeps the parent's) and by the five decorations when
//   their value is a flag. Its content is the first of these that is present: "text"; else
//   "translate" (the pattern from the language, else "fallback", else the key itself, with
//   "with" as its arguments, each shown in its own look inside this one); else "keybind" (from
//   the keybinds, else the name as a translation key without arguments); else "score" (its
//   "value"); else "selector" or "nbt" (the pattern or path itself, as nothing resolves them
//   here). Text members take strings, numbers and booleans alike; a member of another type
//   counts as absent. Then come the elements of "extra", in the object's look. All other
//   members ("shadow_color", "font", "insertion", click and hover events) change nothing.
// - Every piece of text is read for "§" codes on its own, starting in its component's look
//   (see dialect.h); the pieces of a pattern around its arguments are separate pieces.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/color.h"
#include "model/text.h"
#include "read/dialect.h"
#include "read/language.h"

namespace vorlet {

struct ReadOptions {
    const Language* language = nullptr;
    const Keybinds* keybinds = nullptr;
};

// Why a read failed; the message is complete ("invalid JSON: ... at line L column C").
struct ReadError {
    std::string message;

    friend bool operator==(const ReadError&, const ReadError&) = default;
};

std::variant<Vorlet, ReadError> read_json(std::string_view text, const ReadOptions& options = {});

// The same reading of a component sent as one network NBT tag (nbt.h) or written in SNBT
// (snbt.h). What only NBT has: a number is a flag (Java's byteValue() != 0, so 1b and 0b are
// true and false), and a list element that is a compound with the single key "" stands for
// that key's value, as the game wraps the elements of lists of mixed types. Errors are the
// readers' ("invalid NBT: ... at byte N", "invalid SNBT: ... at line L column C").
std::variant<Vorlet, ReadError> read_nbt(std::string_view bytes, const ReadOptions& options = {});
std::variant<Vorlet, ReadError> read_snbt(std::string_view text, const ReadOptions& options = {});

// ---- Any source of the tree ----

enum class ValueKind : std::uint8_t { null, boolean, number, string, array, object };

// A node of a component tree as the walk sees it; cheap to copy. text() is the text a string,
// number or boolean stands for, and stays valid while the tree lives. flag() is the value a
// decoration member takes from the node, if any. find() looks up an object member; begin() and
// end() run over an array's elements and stay valid while the tree lives. Sources with forms
// of their own (NBT's {"": value} wrappers) present them as the value they stand for. A source
// whose lookups are linear may also offer for_each_member(f), calling f(key, value) for each
// member in order; the walk then reads an object's members in one pass.
template <class V>
concept ComponentValue = std::copyable<V> && requires(const V v, std::string_view key) {
    { v.kind() } -> std::same_as<ValueKind>;
    { v.text() } -> std::same_as<std::string_view>;
    { v.flag() } -> std::same_as<std::optional<bool>>;
    { v.find(key) } -> std::same_as<std::optional<V>>;
    {V(*v.begin())};
    { v.begin() != v.end() } -> std::convertible_to<bool>;
};

// The walk's work is bounded by the tree, save for one case: a pattern that uses an argument
// more than once ("%1$s%1$s") visits it again, and arguments nest, so a small tree can ask for
// exponentially much text. Every visit made again is charged (one unit per node, per object
// member and per argument collected, one per byte of text and pattern read); a read fails once
// the charges pass this budget. Texts that repeat no argument are never charged, however large.
inline std::size_t repeat_budget(std::size_t input_size) {
    return (std::size_t{1} << 20) + 16 * input_size;
}

// Reads the tree whose root is `root`; `input_size` (its source's size in bytes) sets the
// budget above.
template <ComponentValue V>
std::variant<Vorlet, ReadError> read_tree(const V& root, const ReadOptions& options,
                                          std::size_t input_size);

// A "color" string as the game reads it.
std::optional<TextColor> game_color(std::string_view s);

// ---- The walk ----

namespace detail {

// The object members the reading looks at.
enum class Member : std::uint8_t {
    color,
    bold,
    italic,
    underlined,
    strikethrough,
    obfuscated,
    text,
    translate,
    fallback,
    with,
    keybind,
    score,
    selector,
    nbt,
    extra,
    count,
};
inline constexpr std::string_view member_names[] = {
    "color",      "bold",  "italic",    "underlined", "strikethrough",
    "obfuscated", "text",  "translate", "fallback",   "with",
    "keybind",    "score", "selector",  "nbt",        "extra",
};
static_assert(std::size(member_names) == static_cast<std::size_t>(Member::count));
// The decoration members follow "color" in the order of the decorations table.
static_assert(member_names[1] == decorations[0].name && member_names[5] == decorations[4].name);

std::optional<Member> member_of(std::string_view key);

template <class V>
concept HasMemberIteration = requires(const V v) {
    v.for_each_member([](std::string_view, const V&) {});
};

inline constexpr std::string_view budget_message =
    "component too large: translation arguments used more than once expand it past its limit";

// Iterative: open work sits on an explicit stack, so no tree can exhaust the machine stack.
template <ComponentValue V>
class Walk {
  public:
    Walk(const ReadOptions& options, std::size_t budget) : options_(options), budget_(budget) {}

    std::variant<Vorlet, ReadError> run(const V& root) {
        visit(root, Look{}, false);
        while (!stack_.empty() && !failed_) step();
        if (failed_) return ReadError{std::string(budget_message)};
        return std::move(out_);
    }

  private:
    using Iterator = decltype(std::declval<const V&>().begin());

    // The elements [next, end) still to visit, in one look.
    struct Rest {
        Iterator next, end;
        Look look;
        bool charged;
    };
    // A pattern being read; its arguments are arguments_[first, first + count).
    struct Format {
        Pattern pattern;
        std::size_t first;
        Look look;
        bool charged;
    };
    struct Argument {
        V value;
        bool used = false;
    };

    void step() {
        if (auto* rest = std::get_if<Rest>(&stack_.back())) {
            if (!(rest->next != rest->end)) {
                stack_.pop_back();
                return;
            }
            const V element(*rest->next);
            ++rest->next;
            // Copies: visiting pushes frames, which may move `rest`.
            const Look look = rest->look;
            visit(element, look, rest->charged);
            return;
        }
        Format& format = std::get<Format>(stack_.back());
        const std::optional<PatternPiece> piece = format.pattern.next();
        if (!piece) {
            arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(format.first),
                             arguments_.end());
            stack_.pop_back();
            return;
        }
        if (!piece->argument) {
            text(piece->text, format.look, format.charged);
            return;
        }
        Argument& argument = arguments_[format.first + *piece->argument];
        const bool charged = format.charged || argument.used;
        argument.used = true;
        // Copies: visiting pushes frames and arguments, which may move `format` and `argument`.
        const V value = argument.value;
        const Look look = format.look;
        visit(value, look, charged);
    }

    bool spend(bool charged, std::size_t units) {
        if (!charged) return true;
        if (units > budget_) {
            failed_ = true;
            return false;
        }
        budget_ -= units;
        return true;
    }

    void text(std::string_view s, const Look& look, bool charged) {
        if (spend(charged, s.size())) append_legacy(out_, s, look, renderer_dialect);
    }

    // The members of one object that the reading looks at; a repeated key answers with its
    // last occurrence.
    class Members {
      public:
        explicit Members(const V& object) {
            if constexpr (HasMemberIteration<V>) {
                object.for_each_member([this](std::string_view key, const V& value) {
                    ++read_;
                    if (const std::optional<Member> m = member_of(key)) slot(*m) = value;
                });
            } else {
                for (std::size_t m = 0; m < slots_.size(); ++m) {
                    slots_[m] = object.find(member_names[m]);
                }
                read_ = slots_.size();
            }
        }

        // Members read, or lookups made: the work of gathering.
        std::size_t work() const { return read_; }

        const std::optional<V>& operator[](Member m) const {
            return slots_[static_cast<std::size_t>(m)];
        }
        // The member when it holds text.
        std::optional<V> text(Member m) const {
            const std::optional<V>& v = (*this)[m];
            return v && is_text(*v) ? v : std::nullopt;
        }
        // The member when it is of `kind`.
        std::optional<V> of(Member m, ValueKind kind) const {
            const std::optional<V>& v = (*this)[m];
            return v && v->kind() == kind ? v : std::nullopt;
        }

      private:
        std::optional<V>& slot(Member m) { return slots_[static_cast<std::size_t>(m)]; }

        std::array<std::optional<V>, static_cast<std::size_t>(Member::count)> slots_;
        std::size_t read_ = 0;
    };

    static bool is_text(const V& v) {
        const ValueKind k = v.kind();
        return k == ValueKind::string || k == ValueKind::number || k == ValueKind::boolean;
    }

    static Look look_of(const Members& members, const Look& parent) {
        Look look = parent;
        if (const std::optional<V> color = members.of(Member::color, ValueKind::string)) {
            if (const std::optional<TextColor> c = game_color(color->text())) look.color = c;
        }
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (const std::optional<V>& member = members[static_cast<Member>(1 + k)]) {
                if (const std::optional<bool> flag = member->flag()) {
                    look.style.*decorations[k].flag = *flag;
                }
            }
        }
        return look;
    }

    // The look of the first leaf under `first`, which every level's later elements inherit.
    static Look first_look(V first, const Look& parent) {
        while (first.kind() == ValueKind::array) {
            const Iterator it = first.begin();
            if (!(it != first.end())) return parent;
            first = V(*it);
        }
        return first.kind() == ValueKind::object ? look_of(Members(first), parent) : parent;
    }

    // Shows one node: its own text now, its children through frames pushed for step().
    void visit(V value, const Look& parent, bool charged) {
        if (value.kind() == ValueKind::array) {
            // An array stands for its first element, nested first elements for theirs, and
            // the later elements of every level follow in the look of the leaf they hang on.
            const Look rest_look = first_look(value, parent);
            do {
                if (!spend(charged, 1)) return;
                Iterator it = value.begin();
                const Iterator end = value.end();
                if (!(it != end)) return;
                const V first(*it);
                ++it;
                if (it != end) stack_.push_back(Rest{it, end, rest_look, charged});
                value = first;
            } while (value.kind() == ValueKind::array);
        }
        if (!spend(charged, 1)) return;
        if (is_text(value)) return text(value.text(), parent, charged);
        if (value.kind() != ValueKind::object) return;

        const Members members(value);
        if (!spend(charged, members.work())) return;
        const Look look = look_of(members, parent);
        if (const std::optional<V> extra = members.of(Member::extra, ValueKind::array);
            extra && extra->begin() != extra->end()) {
            stack_.push_back(Rest{extra->begin(), extra->end(), look, charged});
        }
        content(members, look, charged);
    }

    void content(const Members& members, const Look& look, bool charged) {
        if (const std::optional<V> t = members.text(Member::text)) {
            return text(t->text(), look, charged);
        }
        if (const std::optional<V> key = members.text(Member::translate)) {
            return translate(members, key->text(), look, charged);
        }
        if (const std::optional<V> name = members.text(Member::keybind)) {
            return keybind(name->text(), look, charged);
        }
        if (const std::optional<V> score = members.of(Member::score, ValueKind::object)) {
            if (const std::optional<V> value = score->find("value"); value && is_text(*value)) {
                text(value->text(), look, charged);
            }
            return;
        }
        for (const Member m : {Member::selector, Member::nbt}) {
            if (const std::optional<V> t = members.text(m)) return text(t->text(), look, charged);
        }
    }

    void translate(const Members& members, std::string_view key, const Look& look, bool charged) {
        std::optional<std::string_view> pattern;
        if (options_.language) pattern = options_.language->find(key);
        if (!pattern) {
            const std::optional<V> fallback = members.text(Member::fallback);
            pattern = fallback ? fallback->text() : key;
        }
        const std::size_t first = arguments_.size();
        if (const std::optional<V> with = members.of(Member::with, ValueKind::array)) {
            for (auto it = with->begin(), end = with->end(); it != end; ++it) {
                arguments_.push_back(Argument{V(*it)});
            }
        }
        format(*pattern, first, look, charged);
    }

    void keybind(std::string_view name, const Look& look, bool charged) {
        if (options_.keybinds) {
            if (const std::optional<std::string_view> key = options_.keybinds->find(name)) {
                return text(*key, look, charged);
            }
        }
        // The game shows an unbound name as a translation of itself.
        std::optional<std::string_view> pattern;
        if (options_.language) pattern = options_.language->find(name);
        format(pattern.value_or(name), arguments_.size(), look, charged);
    }

    // Starts reading `pattern` with the arguments collected from `first` on.
    void format(std::string_view pattern, std::size_t first, const Look& look, bool charged) {
        const std::size_t count = arguments_.size() - first;
        if (!spend(charged, pattern.size() + count)) return;
        if (std::optional<Pattern> p = Pattern::parse(pattern, count)) {
            stack_.push_back(Format{*p, first, look, charged});
            return;
        }
        arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(first), arguments_.end());
        text(pattern, look, charged);
    }

    const ReadOptions& options_;
    std::size_t budget_;
    bool failed_ = false;
    Vorlet out_;
    std::vector<std::variant<Rest, Format>> stack_;
    std::vector<Argument> arguments_;
};

}  // namespace detail

template <ComponentValue V>
std::variant<Vorlet, ReadError> read_tree(const V& root, const ReadOptions& options,
                                          std::size_t input_size) {
    return detail::Walk<V>(options, repeat_budget(input_size)).run(root);
}

}  // namespace vorlet
