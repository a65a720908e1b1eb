#include "component/replace_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "scan/utf8.h"

namespace vorlet::component {
namespace {

constexpr std::string_view section = "\xC2\xA7";

// The code character after a "§", as the renderer folds it.
char32_t folded(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    return c == U'\u212A' ? U'k' : c;
}

// Appends the characters `content` shows to `run`, and their bytes to `offsets`.
void add_characters(std::string_view content, std::string& run,
                    std::vector<std::uint32_t>& offsets) {
    for (std::size_t i = 0; i < content.size();) {
        if (content.substr(i, 2) == section) {
            if (i + 2 == content.size()) break;  // a last "§" vanishes
            const utf8::Decoded code = utf8::decode(content, i + 2);
            if (code.cp > 0xFFFF) {
                // The code takes the first half of the pair; the second draws as U+FFFD.
                offsets.push_back(static_cast<std::uint32_t>(i));
                utf8::append(run, utf8::replacement);
            }
            i += 2 + code.len;
            continue;
        }
        const utf8::Decoded c = utf8::decode(content, i);
        offsets.push_back(static_cast<std::uint32_t>(i));
        run.append(content.substr(i, c.len));
        i += c.len;
    }
    offsets.push_back(static_cast<std::uint32_t>(content.size()));
}

// Codes that put a text starting in its component's look into the look that the codes of
// `before` leave: the last colour (or nothing after a "§r"), then the decorations since.
std::string codes_in_effect(std::string_view before) {
    char color = 0;  // none
    std::array<bool, 128> on{};
    std::string order;  // decoration codes in the order they started
    for (std::size_t i = before.find(section); i != std::string_view::npos;
         i = before.find(section, i)) {
        if (i + 2 >= before.size()) break;
        const utf8::Decoded d = utf8::decode(before, i + 2);
        const char32_t c = folded(d.cp);
        i += 2 + d.len;
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'r') {
            color = c == 'r' ? 0 : static_cast<char>(c);
            on.fill(false);
            order.clear();
        } else if (c >= 'k' && c <= 'o' && !on[c]) {
            on[c] = true;
            order.push_back(static_cast<char>(c));
        }
    }
    std::string out;
    if (color) {
        out += section;
        out += color;
    }
    for (char c : order) {
        out += section;
        out += c;
    }
    return out;
}

void collect(const Ptr& root, DisplayedText& out) {
    std::vector<const Ptr*> stack{&root};
    bool run_open = false;
    std::size_t run_length = 0;  // characters
    while (!stack.empty()) {
        const Component& node = **stack.back();
        stack.pop_back();
        if (node.kind == Kind::text) {
            if (!run_open) {
                out.runs.emplace_back();
                run_open = true;
                run_length = 0;
            }
            TextSegment seg{&node, out.runs.size() - 1, run_length, {}};
            add_characters(node.content, out.runs.back(), seg.offsets);
            run_length += seg.length();
            out.segments.push_back(std::move(seg));
        } else {
            run_open = false;
        }
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            stack.push_back(&*it);
        }
    }
}

// A text "" without style or children: a replacement that leaves nothing in its match's place.
bool shows_nothing(const Component& c) {
    return c.kind == Kind::text && c.content.empty() && c.children.empty() && c.style.empty() &&
           c.unknown.is(Data::Type::null);
}

class Rebuild {
  public:
    Rebuild(const DisplayedText& text, std::span<const TextEdit> edits)
        : text_(text), edits_(edits), touching_(text.segments.size()), owner_(edits.size()) {
        for (std::size_t e = 0; e < edits.size(); ++e) place(e);
    }

    // The node rebuilt; null when it goes.
    Ptr node(const Ptr& n, bool root) {
        if (too_deep_) return n;
        std::vector<Ptr> lead;  // what comes before its own children
        std::optional<std::string> content;
        if (n->kind == Kind::text) {
            const std::size_t k = next_++;
            if (!touching_[k].empty()) content = cut(k, lead);
        }
        std::vector<Ptr> children = std::move(lead);
        bool changed = content || !children.empty();
        for (const Ptr& child : n->children) {
            Ptr c = node(child, false);
            changed |= c != child;
            if (c) children.push_back(std::move(c));
        }
        if (!changed) return n;
        Component out = *n;
        if (content) {
            out.content = std::move(*content);
            out.literal = Data{};
        }
        out.children = std::move(children);
        if (!root && content && out.content.empty() && out.children.empty() &&
            (out.unknown.is(Data::Type::null) ||
             (out.unknown.is(Data::Type::compound) && out.unknown.items.empty()))) {
            return nullptr;
        }
        Built made = make(std::move(out));
        if (const Ptr* p = std::get_if<Ptr>(&made)) return *p;
        too_deep_ = true;
        return n;
    }

    bool too_deep() const { return too_deep_; }

  private:
    // Finds the segment where edit e starts (the first character at or after its start; at the
    // run's end, the last text that shows any) and every segment it takes characters from.
    void place(std::size_t e) {
        const TextEdit& edit = edits_[e];
        const auto& segs = text_.segments;
        const auto first =
            std::lower_bound(segs.begin(), segs.end(), edit.run,
                             [](const TextSegment& s, std::size_t run) { return s.run < run; });
        auto last = first;
        while (last != segs.end() && last->run == edit.run) ++last;
        if (first == last) return;  // no such run: nothing to edit
        auto owner = std::find_if(first, last, [&](const TextSegment& s) {
            return s.length() > 0 && s.start + s.length() > edit.start;
        });
        if (owner == last) {
            owner = last - 1;
            for (auto it = last; it != first;) {
                if ((--it)->length() > 0) {
                    owner = it;
                    break;
                }
            }
        }
        const auto index = [&](auto it) { return static_cast<std::size_t>(it - segs.begin()); };
        owner_[e] = index(owner);
        touching_[index(owner)].push_back(e);
        for (auto it = owner + 1; it != last && it->start < edit.end; ++it) {
            if (it->length() > 0) touching_[index(it)].push_back(e);
        }
    }

    // The new text of segment k's node, with the pieces and replacements that follow it added
    // to `lead`.
    std::string cut(std::size_t k, std::vector<Ptr>& lead) const {
        const TextSegment& seg = text_.segments[k];
        const std::string_view content = seg.node->content;
        const std::size_t length = seg.length();
        std::optional<std::string> head;
        const auto piece = [&](std::size_t from, std::size_t to) {
            if (from >= to) return;
            const std::size_t begin = from == 0 ? 0 : seg.offsets[from];
            const std::size_t end = to == length ? content.size() : seg.offsets[to];
            // A piece starts in the node's look, as its own text or as a child without style.
            std::string text =
                from == 0 ? std::string() : codes_in_effect(content.substr(0, begin));
            text += content.substr(begin, end - begin);
            if (!head && lead.empty()) {
                head = std::move(text);
            } else {
                lead.push_back(text_leaf(std::move(text)));
            }
        };
        std::size_t pos = 0;
        for (const std::size_t e : touching_[k]) {
            const TextEdit& edit = edits_[e];
            const std::size_t a = std::clamp(edit.start, seg.start, seg.start + length) - seg.start;
            const std::size_t b = std::clamp(edit.end, seg.start, seg.start + length) - seg.start;
            piece(pos, a);
            if (owner_[e] == k && !shows_nothing(*edit.replacement)) {
                if (!head && lead.empty()) head.emplace();
                lead.push_back(edit.replacement);
            }
            pos = std::max(pos, b);
        }
        piece(pos, length);
        return head ? std::move(*head) : std::string();
    }

    const DisplayedText& text_;
    std::span<const TextEdit> edits_;
    std::vector<std::vector<std::size_t>> touching_;  // the edits of each segment, in order
    std::vector<std::size_t> owner_;                  // the segment where each edit starts
    std::size_t next_ = 0;                            // the segment of the next text node
    bool too_deep_ = false;
};

}  // namespace

DisplayedText displayed_text(const Ptr& root) {
    DisplayedText out;
    collect(root, out);
    return out;
}

Built replace_text(const Ptr& root, const DisplayedText& text, std::span<const TextEdit> edits) {
    if (edits.empty()) return root;
    Rebuild rebuild(text, edits);
    Ptr out = rebuild.node(root, true);
    if (rebuild.too_deep()) return BuildError::too_deep;
    return out;
}

}  // namespace vorlet::component
