#include "read/game_reading.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/look.h"
#include "read/component_members.h"
#include "read/dialect.h"
#include "scan/utf8.h"
#include "tree/java_digit.h"
#include "tree/json.h"
#include "tree/nbt.h"
#include "tree/snbt.h"

namespace vorlet {
namespace {

using component::Member;
using tree::Kind;
using tree::Value;

// The members of one object that the reading looks at; a repeated key answers with its last
// occurrence.
class Members {
  public:
    explicit Members(Value object) {
        for (auto it = object.begin(), e = object.end(); it != e; ++it) {
            const std::string_view key = (*it).as_string();
            ++it;
            ++read_;
            if (const std::optional<Member> m =
                    component::member_of<component::Reading::game>(key)) {
                slots_[static_cast<std::size_t>(*m)] = *it;
            }
        }
    }

    // Members read: the work of gathering.
    std::size_t work() const { return read_; }

    const std::optional<Value>& operator[](Member m) const {
        return slots_[static_cast<std::size_t>(m)];
    }
    // The member when it holds text.
    std::optional<Value> text(Member m) const {
        const std::optional<Value>& v = (*this)[m];
        return v && is_text(*v) ? v : std::nullopt;
    }
    // The member when it is of `kind`.
    std::optional<Value> of(Member m, Kind kind) const {
        const std::optional<Value>& v = (*this)[m];
        return v && v->kind() == kind ? v : std::nullopt;
    }

    static bool is_text(Value v) {
        const Kind k = v.kind();
        return k == Kind::string || k == Kind::number || k == Kind::boolean;
    }

  private:
    std::array<std::optional<Value>, component::member_count> slots_;
    std::size_t read_ = 0;
};

// Iterative: open work sits on an explicit stack, so no tree can exhaust the machine stack.
// Array elements are read unwrapped (tree::Value::unwrapped), as the source wrote them.
class Walk {
  public:
    Walk(const ReadOptions& options, std::size_t budget) : options_(options), budget_(budget) {}

    std::variant<Vorlet, ReadError> run(Value root) {
        visit(root, Look(), false);
        while (!stack_.empty() && !failed_ && !too_long_) step();
        if (too_long_) return ReadError{output_budget_message(options_.max_chars)};
        if (failed_) return ReadError{std::string(budget_message)};
        return std::move(out_);
    }

  private:
    using Iterator = Value::iterator;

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
        Value value;
        bool used = false;
    };

    void step() {
        if (auto* rest = std::get_if<Rest>(&stack_.back())) {
            if (rest->next == rest->end) {
                stack_.pop_back();
                return;
            }
            const Value element = (*rest->next).unwrapped();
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
        const Value value = argument.value;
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

    // Every piece of text starts in its component's look, "§r" returning to it.
    void text(std::string_view s, Look look, bool charged) {
        static constexpr LegacyRules rules{renderer_dialect, Inheritance::base};
        if (!spend(charged, s.size()) || too_long_) return;
        append_legacy(out_, s, look, rules);
        charge_output();
    }

    // Charges what the output has grown by. A character is at least one byte, so only bytes
    // past the budget need counting, and each is counted once.
    void charge_output() {
        const std::string_view all = out_.text();
        if (all.size() <= options_.max_chars) return;
        chars_ += utf8::count_scalars(all.substr(counted_));
        counted_ = all.size();
        too_long_ = chars_ > options_.max_chars;
    }

    static Look look_of(const Members& members, Look parent) {
        Look look = parent;
        if (const std::optional<Value> color = members.of(Member::color, Kind::string)) {
            if (const std::optional<TextColor> c = game_color(color->text())) {
                look = look.with_color_of(Look(*c));
            }
        }
        std::uint32_t bits = look.decoration_bits();
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (const std::optional<Value>& member = members[component::decoration_member(k)]) {
                if (const std::optional<bool> flag = member->flag()) {
                    bits = *flag ? bits | 1u << k : bits & ~(1u << k);
                }
            }
        }
        return look.with_decorations(bits);
    }

    // The look of the first leaf under `first`, which every level's later elements inherit.
    static Look first_look(Value first, Look parent) {
        while (first.kind() == Kind::array) {
            const Iterator it = first.begin();
            if (it == first.end()) return parent;
            first = (*it).unwrapped();
        }
        return first.kind() == Kind::object ? look_of(Members(first), parent) : parent;
    }

    // Shows one node: its own text now, its children through frames pushed for step().
    void visit(Value value, Look parent, bool charged) {
        if (value.kind() == Kind::array) {
            // An array stands for its first element, nested first elements for theirs, and
            // the later elements of every level follow in the look of the leaf they hang on.
            const Look rest_look = first_look(value, parent);
            do {
                if (!spend(charged, 1)) return;
                Iterator it = value.begin();
                const Iterator end = value.end();
                if (it == end) return;
                const Value first = (*it).unwrapped();
                ++it;
                if (it != end) stack_.push_back(Rest{it, end, rest_look, charged});
                value = first;
            } while (value.kind() == Kind::array);
        }
        if (!spend(charged, 1)) return;
        if (Members::is_text(value)) return text(value.text(), parent, charged);
        if (value.kind() != Kind::object) return;

        const Members members(value);
        if (!spend(charged, members.work())) return;
        const Look look = look_of(members, parent);
        if (const std::optional<Value> extra = members.of(Member::extra, Kind::array);
            extra && extra->begin() != extra->end()) {
            stack_.push_back(Rest{extra->begin(), extra->end(), look, charged});
        }
        content(members, look, charged);
    }

    void content(const Members& members, Look look, bool charged) {
        if (const std::optional<Value> t = members.text(Member::text)) {
            return text(t->text(), look, charged);
        }
        if (const std::optional<Value> key = members.text(Member::translate)) {
            return translate(members, key->text(), look, charged);
        }
        if (const std::optional<Value> name = members.text(Member::keybind)) {
            return keybind(name->text(), look, charged);
        }
        if (const std::optional<Value> score = members.of(Member::score, Kind::object)) {
            if (const std::optional<Value> value = score->find("value");
                value && Members::is_text(*value)) {
                text(value->text(), look, charged);
            }
            return;
        }
        for (const Member m : {Member::selector, Member::nbt}) {
            if (const std::optional<Value> t = members.text(m)) {
                return text(t->text(), look, charged);
            }
        }
    }

    void translate(const Members& members, std::string_view key, Look look, bool charged) {
        std::optional<std::string_view> pattern;
        if (options_.language) pattern = options_.language->find(key);
        if (!pattern) {
            const std::optional<Value> fallback = members.text(Member::fallback);
            pattern = fallback ? fallback->text() : key;
        }
        const std::size_t first = arguments_.size();
        if (const std::optional<Value> with = members.of(Member::with, Kind::array)) {
            for (const Value argument : *with) arguments_.push_back(Argument{argument.unwrapped()});
        }
        format(*pattern, first, look, charged);
    }

    void keybind(std::string_view name, Look look, bool charged) {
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
    void format(std::string_view pattern, std::size_t first, Look look, bool charged) {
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
    bool too_long_ = false;    // past the output budget
    std::size_t counted_ = 0;  // output bytes whose characters are in chars_
    std::size_t chars_ = 0;
    Vorlet out_;
    std::vector<std::variant<Rest, Format>> stack_;
    std::vector<Argument> arguments_;
};

template <class Error>
std::variant<Vorlet, ReadError> read_document(std::variant<tree::Document, Error> parsed,
                                              const ReadOptions& options, std::size_t input_size) {
    if (auto* error = std::get_if<Error>(&parsed)) return ReadError{error->display()};
    return read_tree(std::get<tree::Document>(parsed).root(), options, input_size);
}

}  // namespace

std::string output_budget_message(std::size_t max_chars) {
    return "component too large: its text passes max_chars=" + std::to_string(max_chars) +
           " characters";
}

// A name exactly as the game writes it, or "#" and a number in Java's integer syntax, base 16
// (an optional sign, digits as java::digit reads them, leading zeros allowed) from 0 to
// FFFFFF. So "GOLD" is no colour, and "#fff" is 000FFF.
std::optional<TextColor> game_color(std::string_view s) {
    if (s.empty() || s[0] != '#') {
        for (std::uint8_t i = 0; i < NamedColor::count; ++i) {
            if (NamedColor{i}.name() == s) return TextColor::named(NamedColor{i});
        }
        return std::nullopt;
    }
    std::size_t i = 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) return std::nullopt;
    std::uint32_t value = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const utf8::Decoded d = b < 0x80 ? utf8::Decoded{b, 1} : utf8::decode(s, i);
        const int digit = java::digit(d.cp, 16);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
        if (value > 0xFFFFFF) return std::nullopt;  // and it only grows
        i += d.len;
    }
    if (negative && value != 0) return std::nullopt;
    return TextColor::rgb(static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
}

std::variant<Vorlet, ReadError> read_tree(tree::Value root, const ReadOptions& options,
                                          std::size_t input_size) {
    return Walk(options, repeat_budget(input_size)).run(root);
}

std::variant<Vorlet, ReadError> read_json(std::string_view text, const ReadOptions& options) {
    return read_document(json::parse(text, json::game), options, text.size());
}

std::variant<Vorlet, ReadError> read_nbt(std::string_view bytes, const ReadOptions& options) {
    return read_document(nbt::read(bytes), options, bytes.size());
}

std::variant<Vorlet, ReadError> read_snbt(std::string_view text, const ReadOptions& options) {
    return read_document(snbt::parse(text), options, text.size());
}

}  // namespace vorlet
