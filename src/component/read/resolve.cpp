/*
 * Walks a component tree depth first and appends what it shows to out_, with the open work on
 * stack_. visit puts out a node's own content at once and leaves its children as a Rest frame; a
 * translation, or a keybind shown as one, adds a Format frame above that, so its pattern is read
 * to the end before the children. step moves the top frame on by one child or one pattern piece,
 * until the stack is empty or the budget is overrun. Open patterns share arguments_, a second
 * stack that grows and shrinks with them.
 */
#include "component/read/resolve.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/dialect.h"
#include "read/language.h"

namespace vorlet::component {
namespace {

// Iterative, as the game's walk is: open work sits on an explicit stack.
class Resolver {
  public:
    Resolver(const ReadOptions& options, std::size_t budget) : options_(options), budget_(budget) {}

    std::variant<Vorlet, ReadError> run(const Component& root) {
        visit(root, Look(), false);
        while (!stack_.empty() && !failed_) step();
        if (failed_) return ReadError{std::string(budget_message)};
        // Moves the spans out, so a Resolver is good for one run. On failure the spans gathered so
        // far are dropped.
        return std::move(out_);
    }

  private:
    // The children [next, end) still to visit, in one look.
    struct Rest {
        const Ptr* next;
        const Ptr* end;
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
    // `used` is set by the first visit, which is free unless the pattern itself is charged. If a
    // pattern names argument 0 twice, the second visit is charged, and so is all that it reaches.
    struct Argument {
        const Component* value;
        bool used = false;
    };
    void step() {
        if (auto* frame = std::get_if<Rest>(&stack_.back())) {
            Rest& rest = *frame;
            if (rest.next == rest.end) {
                stack_.pop_back();
                return;
            }
            // Steps on before the visit: this frame is resumed only after whatever the visit
            // pushes has been popped.
            const Component& child = **rest.next++;
            // Copies: visiting pushes frames, which may move `rest`.
            const Look look = rest.look;
            visit(child, look, rest.charged);
            return;
        }
        Format& format = std::get<Format>(stack_.back());
        const std::optional<PatternPiece> piece = format.pattern.next();
        if (!piece) {
            // Nested patterns have already dropped their arguments by now, so the tail from
            // `first` is this pattern's alone.
            arguments_.resize(format.first);
            stack_.pop_back();
            return;
        }
        if (!piece->argument) {
            text(piece->text, format.look, format.charged);
            return;
        }
        Argument& argument = arguments_[format.first + *piece->argument];
        const bool charged = format.charged || argument.used;
        // Has to be set before the visit, since a nested translation pushes onto arguments_ and
        // may move `argument`. `value` stays good because it refers to the tree, not to the
        // vector.
        argument.used = true;
        const Component& value = *argument.value;
        const Look look = format.look;
        visit(value, look, charged);
    }

    // Uncharged work passes free. Testing before subtracting keeps budget_ from wrapping: with 10
    // left, 10 units pass and leave 0, while 11 set failed_, which ends the loop in run.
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
        if (spend(charged, s.size())) append_legacy(out_, s, look, rules);
    }

    // Flag k governs bit k: unset keeps the parent's bit, true sets it, false clears it. Parent
    // bits 00011 with flag 0 false and flag 2 true give 00110.
    static Look look_of(const TextStyle& style, Look parent) {
        Look look = parent;
        if (style.color) look = look.with_color_of(Look(*style.color));
        std::uint32_t bits = look.decoration_bits();
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (const std::optional<bool> flag = style.flags[k]) {
                bits = *flag ? bits | 1u << k : bits & ~(1u << k);
            }
        }
        return look.with_decorations(bits);
    }

    void visit(const Component& node, Look parent, bool charged) {
        // A cost of 0 counts as 1, so that even a charged node that shows nothing uses up budget.
        if (!spend(charged, node.read_cost ? node.read_cost : 1)) return;
        const Look look = look_of(node.style, parent);
        if (!node.children.empty()) {
            const Ptr* first = node.children.data();
            // Pushed before the content is handled, so that a Format frame from this same node
            // lands above it and its text comes before the children's.
            stack_.emplace_back(Rest{first, first + node.children.size(), look, charged});
        }
        switch (node.kind) {
            case Kind::text:
                return text(node.content, look, charged);
            case Kind::translatable:
                return translate(node, look, charged);
            case Kind::keybind:
                return keybind(node.key, look, charged);
            case Kind::score:
                // A score without a value shows nothing itself, but its children are already on
                // the stack and still show.
                if (node.score_value) text(*node.score_value, look, charged);
                return;
            case Kind::selector:
                return text(node.pattern, look, charged);
            case Kind::nbt:
                return text(node.path, look, charged);
            case Kind::object:
                return;
        }
    }

    void translate(const Component& node, Look look, bool charged) {
        std::optional<std::string_view> pattern;
        if (options_.language) pattern = options_.language->find(node.key);
        if (!pattern) pattern = node.fallback ? std::string_view(*node.fallback) : node.key;
        const std::size_t first = arguments_.size();
        for (const Ptr& argument : node.args) arguments_.push_back(Argument{argument.get()});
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
        // Starting at the end of arguments_ gives this pattern no arguments and leaves those of an
        // enclosing pattern alone.
        format(pattern.value_or(name), arguments_.size(), look, charged);
    }

    // Starts reading `pattern` with the arguments collected from `first` on.
    void format(std::string_view pattern, std::size_t first, Look look, bool charged) {
        const std::size_t count = arguments_.size() - first;
        // A charged pattern pays for its bytes and its arguments: "%s: %s" with two arguments
        // costs 6 + 2 = 8.
        if (!spend(charged, pattern.size() + count)) return;
        if (std::optional<Pattern> p = Pattern::parse(pattern, count)) {
            stack_.emplace_back(Format{*p, first, look, charged});
            return;
        }
        // A pattern that doesn't parse is shown as plain text, so its arguments go unvisited.
        arguments_.resize(first);
        text(pattern, look, charged);
    }

    const ReadOptions& options_;
    std::size_t budget_;
    bool failed_ = false;
    Vorlet out_;
    std::vector<std::variant<Rest, Format>> stack_;
    // Format frames hold an index into this rather than a pointer, because growth may move the
    // elements.
    std::vector<Argument> arguments_;
};

}  // namespace

std::variant<Vorlet, ReadError> resolve(const Component& root, const ReadOptions& options) {
    return Resolver(options, repeat_budget(root.source_size)).run(root);
}

}  // namespace vorlet::component
