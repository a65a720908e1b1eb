// MiniMessage into the component model (the rules are in minimessage_component.h). The text is
// read once into a tree of what its tags opened; gradients, whose colours depend on how many
// characters they end up holding, colour it afterwards, and the tree is then made the model's,
// small where nothing shows the difference.
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "component/read/minimessage_component.h"
#include "read/minimessage_gradient.h"
#include "scan/utf8.h"
#include "write/minimessage_syntax.h"

namespace vorlet::component {
namespace {

using minimessage::Gradient;
using minimessage::TagName;
using Args = std::span<const std::string>;
using Node = std::shared_ptr<Component>;

// The alpha of <shadow:c> without one: a quarter, of 255.
constexpr std::uint32_t kDefaultShadowAlpha = 64;

bool is_plain(const Component& c) {
    return c.kind == Kind::text && c.style.empty() && c.children.empty() &&
           c.literal.is(Data::Type::null) && c.unknown.is(Data::Type::null);
}

// Sets the node's height from its parts'; false when that passes max_depth.
bool measure(Component& c) {
    std::uint16_t below = 0;
    const auto see = [&below](const Ptr& p) {
        if (p && p->height > below) below = p->height;
    };
    for (const Ptr& p : c.children) see(p);
    for (const Ptr& p : c.args) see(p);
    see(c.separator);
    if (c.style.hover) {
        see(c.style.hover->text);
        see(c.style.hover->entity_name);
    }
    if (below >= max_depth) return false;
    c.height = static_cast<std::uint16_t>(below + 1);
    return true;
}

// The attributes a style sets, a bit each, so that two styles are seen to share one.
std::uint32_t attributes(const TextStyle& s) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < s.flags.size(); ++k) {
        if (s.flags[k]) bits |= 1u << k;
    }
    const bool set[] = {s.color.has_value(),     s.shadow_color.has_value(), s.font.has_value(),
                        s.insertion.has_value(), s.click != nullptr,         s.hover != nullptr};
    for (std::size_t k = 0; k < std::size(set); ++k) {
        if (set[k]) bits |= 1u << (s.flags.size() + k);
    }
    return bits;
}

// Adds what `outer` sets to `inner`, which sets none of it.
void add_style(TextStyle& inner, const TextStyle& outer) {
    for (std::size_t k = 0; k < inner.flags.size(); ++k) {
        if (outer.flags[k]) inner.flags[k] = outer.flags[k];
    }
    if (outer.color) inner.color = outer.color;
    if (outer.shadow_color) inner.shadow_color = outer.shadow_color;
    if (outer.font) inner.font = outer.font;
    if (outer.insertion) inner.insertion = outer.insertion;
    if (outer.click) inner.click = outer.click;
    if (outer.hover) inner.hover = outer.hover;
}

// The arguments from `from` on, joined with ":" again.
std::string join(Args args, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t k = from; k < to; ++k) {
        if (k > from) out.push_back(':');
        out += args[k];
    }
    return out;
}
std::string join(Args args, std::size_t from) {
    return join(args, from, args.size());
}

// An int as Java's Integer.parseInt reads it: an optional sign and decimal digits.
std::optional<std::int32_t> parse_int(std::string_view s) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// 32 hex digits and any hyphens: what an entity's UUID is written as.
bool looks_like_uuid(std::string_view s) {
    std::size_t digits = 0;
    for (const char c : s) {
        if (hex_value(c) >= 0) {
            ++digits;
        } else if (c != '-') {
            return false;
        }
    }
    return digits == 32;
}

bool brackets_open(std::string_view s) {
    int square = 0, curly = 0;
    for (const char c : s) {
        square += (c == '[') - (c == ']');
        curly += (c == '{') - (c == '}');
    }
    return square > 0 || curly > 0;
}

// "#rrggbbaa" as ARGB.
std::optional<std::uint32_t> hex_rgba(std::string_view s) {
    if (s.size() != 9 || s.front() != '#') return std::nullopt;
    std::uint32_t rgba = 0;
    for (std::size_t k = 1; k < s.size(); ++k) {
        const int digit = hex_value(s[k]);
        if (digit < 0) return std::nullopt;
        rgba = rgba << 4 | static_cast<std::uint32_t>(digit);
    }
    return rgba >> 8 | rgba << 24;
}

std::uint32_t argb(Rgb c, std::uint32_t alpha) {
    return alpha << 24 | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// What a tag opened, as the text is read: text, a styled node or a contents node, with what
// lies inside it.
struct RawNode {
    enum class Type : std::uint8_t { root, text, styled, contents };
    Type type = Type::root;
    std::size_t at = 0;          // where its tag or text starts
    std::string text;            // text
    std::size_t first_char = 0;  // text: the characters of the whole text before it
    Node node;                   // styled and contents: the node, its children to come
    int gradient = -1;           // styled: the <gradient> or <rainbow> it is
    bool colors = false;         // styled: its colour hides a gradient around it
    std::vector<std::uint32_t> children;
};

// Why a read failed, and where.
struct Failure {
    enum class Limit : std::uint8_t { tags, components };
    Limit limit;
    std::size_t at;
};

class Parser {
  public:
    // `levels`: the levels of MiniMessage in arguments that may still nest in this text.
    Parser(std::string_view text, std::size_t levels) : s_(text), levels_(levels) {
        nodes_.emplace_back();
    }

    // The tree, or nullptr when it nests too deep (failure() says how and where).
    Ptr run() {
        minimessage::scan(s_, *this);
        if (!failed()) flush();
        while (!stack_.empty()) pop();
        if (failed()) return nullptr;
        return build();
    }
    const Failure& failure() const { return *failure_; }

    // The scan's handler.
    void text(std::string_view piece) {
        if (pending_.empty()) pending_at_ = static_cast<std::size_t>(piece.data() - s_.data());
        pending_ += piece;
    }
    bool tag(std::string_view inner, std::size_t at) {
        if (failed()) return true;
        return apply(inner, at);
    }

  private:
    struct Open {
        std::string key;  // lower-case name without "!"
        std::uint32_t node;
    };

    bool failed() const { return failure_.has_value(); }
    void fail(Failure::Limit limit, std::size_t at) {
        if (!failure_) failure_ = Failure{limit, at};
    }

    std::uint32_t top() const { return stack_.empty() ? 0 : stack_.back().node; }

    // Places `node`, which starts at `at`, inside the innermost open tag; its index.
    std::uint32_t place(RawNode node, std::size_t at) {
        node.at = at;
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_[top()].children.push_back(index);
        nodes_.push_back(std::move(node));
        return index;
    }

    // Ends the pending text as a text node.
    void flush() {
        if (pending_.empty() || failed()) return;
        RawNode text;
        text.type = RawNode::Type::text;
        text.first_char = chars_;
        chars_ += utf8::count_scalars(pending_);
        text.text = std::move(pending_);
        pending_.clear();
        place(std::move(text), pending_at_);
    }

    // The MiniMessage `text` in an argument of the tag at `at`; nullptr when it nests too
    // deep, which fails this read there. Every level of it is a level of the tree too, so no
    // more levels nest than the tree may have.
    Ptr nested(std::string_view text, std::size_t at) {
        if (levels_ <= 1) {
            fail(Failure::Limit::components, at);
            return nullptr;
        }
        Parser inner(text, levels_ - 1);
        Ptr read = inner.run();
        if (!read) fail(inner.failure().limit, at);
        return read;
    }

    // Applies the tag whose inside is `inner`; false when it is text.
    bool apply(std::string_view inner, std::size_t at) {
        if (!minimessage::parse_tag(inner, tag_)) return false;
        const std::string& name = tag_.name;
        const std::optional<std::uint8_t> decoration = minimessage::decoration_named(name);
        const std::optional<TagName> named = minimessage::tag_named(name);  // no decoration's
        const std::optional<TextColor> color =
            decoration || named ? std::nullopt : minimessage::color_named(name);
        if (!decoration && !named && !color) return false;
        if (tag_.closing) {
            close(name);
            return true;
        }
        if (tag_.negated && !decoration && named != TagName::shadow) return false;
        const Args args(tag_.args);

        auto styled = std::make_shared<Component>();
        TextStyle& style = styled->style;
        if (decoration) {
            bool value = true;
            if (args.size() > 1) return false;
            if (args.size() == 1) {
                if (args[0] != "true" && args[0] != "false") return false;
                value = args[0] == "true";
            }
            style.flags[*decoration] = value != tag_.negated;
            return open(std::move(styled), at);
        }
        if (color) {
            if (!args.empty()) return false;
            style.color = color;
            return open(std::move(styled), at, -1, true);
        }
        const TagName tag = named.value_or(TagName::color);
        switch (tag) {
            case TagName::color: {
                if (args.size() != 1) return false;
                style.color = TextColor::parse(args[0]);
                if (!style.color) return false;
                return open(std::move(styled), at, -1, true);
            }
            case TagName::transition: {
                Gradient g;
                if (!minimessage::read_gradient(args, g)) return false;
                style.color = minimessage::color_at(g, 0, 1);
                return open(std::move(styled), at, -1, true);
            }
            case TagName::gradient:
            case TagName::rainbow: {
                Gradient g;
                const bool read = tag == TagName::gradient ? minimessage::read_gradient(args, g)
                                                           : minimessage::read_rainbow(args, g);
                if (!read) return false;
                gradients_.push_back(std::move(g));
                return open(std::move(styled), at, static_cast<int>(gradients_.size() - 1));
            }
            case TagName::shadow:
                style.shadow_color = shadow(args);
                if (!style.shadow_color) return false;
                return open(std::move(styled), at);
            case TagName::reset:
            case TagName::newline:
                if (!args.empty()) return false;
                if (tag == TagName::newline) {
                    if (pending_.empty()) pending_at_ = at;
                    pending_.push_back('\n');
                } else {
                    flush();
                    while (!stack_.empty()) pop();
                }
                return true;
            case TagName::font:
                if (!args.empty()) style.font = join(args, 0);
                return open(std::move(styled), at);
            case TagName::insert:
            case TagName::insertion:
                if (!args.empty()) style.insertion = join(args, 0);
                return open(std::move(styled), at);
            case TagName::click:
                if (!args.empty()) style.click = click(args);
                return open(std::move(styled), at);
            case TagName::hover:
                if (!args.empty()) style.hover = hover(args, at);
                return failed() || open(std::move(styled), at);
            default: {
                Node node = contents(tag, args, at);
                if (failed()) return true;
                if (!node) return false;
                return open(std::move(node), at);
            }
        }
    }

    // Places the node a tag opened and, unless it closes itself, keeps it open. A style tag
    // that closes itself styles nothing and places nothing.
    bool open(Node node, std::size_t at, int gradient = -1, bool colors = false) {
        if (tag_.self_closing && node->kind == Kind::text) return true;
        flush();
        if (failed()) return true;
        RawNode raw;
        raw.type = node->kind == Kind::text ? RawNode::Type::styled : RawNode::Type::contents;
        raw.node = std::move(node);
        raw.gradient = gradient;
        raw.colors = colors;
        if (gradient >= 0) gradients_[gradient].start = gradients_[gradient].end = chars_;
        if (!tag_.self_closing && stack_.size() == max_open_tags) {
            fail(Failure::Limit::tags, at);
            return true;
        }
        const std::uint32_t index = place(std::move(raw), at);
        if (!tag_.self_closing) {
            stack_.push_back(Open{tag_.name, index});
            ++open_count_[tag_.name];
        }
        return true;
    }

    // Closes the nearest open tag with this key and all opened after it.
    void close(const std::string& key) {
        const auto it = open_count_.find(key);
        if (it == open_count_.end() || it->second == 0) return;
        flush();
        while (!stack_.empty()) {
            if (pop() == key) return;
        }
    }

    std::string pop() {
        Open open = std::move(stack_.back());
        stack_.pop_back();
        --open_count_[open.key];
        const int g = nodes_[open.node].gradient;
        if (g >= 0) gradients_[g].end = chars_;
        return std::move(open.key);
    }

    std::optional<std::uint32_t> shadow(Args args) const {
        if (tag_.negated) return args.empty() ? std::optional<std::uint32_t>(0) : std::nullopt;
        if (args.size() == 1) {
            if (auto rgba = hex_rgba(args[0])) return rgba;
        }
        if (args.empty() || args.size() > 2) return std::nullopt;
        const std::optional<TextColor> color = TextColor::parse(args[0]);
        if (!color) return std::nullopt;
        std::uint32_t alpha = kDefaultShadowAlpha;
        if (args.size() == 2) {
            const std::string& a = args[1];
            double value = 0;
            const auto [end, error] = std::from_chars(a.data(), a.data() + a.size(), value);
            if (error != std::errc() || end != a.data() + a.size() || !(value >= 0 && value <= 1)) {
                return std::nullopt;
            }
            alpha = static_cast<std::uint32_t>(std::lround(value * 255));
        }
        return argb(color->rgb(), alpha);
    }

    static Data string_list(Args args, std::size_t from) {
        Data list = Data::list();
        for (std::size_t k = from; k < args.size(); ++k) {
            list.items.push_back(Data::string_value(args[k]));
        }
        return list;
    }

    static std::shared_ptr<const ClickEvent> click(Args args) {
        auto event = std::make_shared<ClickEvent>();
        event->name = args[0];
        std::size_t action = 0;
        while (action < click_action_names.size() && click_action_names[action] != args[0]) {
            ++action;
        }
        event->action = static_cast<ClickEvent::Action>(action);
        switch (event->action) {
            case ClickEvent::Action::change_page:
                if (auto page = parse_int(join(args, 1))) {
                    event->page = *page;
                } else {
                    event->action = ClickEvent::Action::other;
                    event->data = string_list(args, 1);
                }
                break;
            case ClickEvent::Action::custom:
                if (args.size() > 1) event->value = args[1];
                if (args.size() > 2) event->data = Data::string_value(join(args, 2));
                break;
            case ClickEvent::Action::other:
                event->data = string_list(args, 1);
                break;
            default:
                event->value = join(args, 1);
                break;
        }
        return event;
    }

    // Whether argument k and the one after it were written without quotes, as a namespaced id
    // that a ":" split in two is.
    bool split_id(Args args, std::size_t k) const {
        return k + 1 < args.size() && !tag_.quoted[k] && !tag_.quoted[k + 1] &&
               args[k].find(':') == std::string::npos;
    }

    std::shared_ptr<const HoverEvent> hover(Args args, std::size_t at) {
        auto event = std::make_shared<HoverEvent>();
        event->name = args[0];
        std::size_t k = 1;
        if (args[0] == "show_text") {
            event->action = HoverEvent::Action::show_text;
            event->text = nested(join(args, 1), at);
        } else if (args[0] == "show_item") {
            event->action = HoverEvent::Action::show_item;
            if (k < args.size()) event->id = args[k++];
            if (split_id(args, k - 1) && !parse_int(args[k])) event->id += ":" + args[k++];
            if (k < args.size()) {
                const std::optional<std::int32_t> count = parse_int(args[k++]);
                if (!count) {
                    auto other = std::make_shared<HoverEvent>();
                    other->name = args[0];
                    other->data = string_list(args, 1);
                    return other;
                }
                event->count = *count;
            }
            if (k < args.size()) event->tag = join(args, k);
        } else if (args[0] == "show_entity") {
            event->action = HoverEvent::Action::show_entity;
            if (k < args.size()) event->entity_type = args[k++];
            if (split_id(args, k - 1) && !looks_like_uuid(args[k])) {
                event->entity_type += ":" + args[k++];
            }
            if (k < args.size()) event->uuid = Data::string_value(args[k++]);
            if (k < args.size()) event->entity_name = nested(join(args, k), at);
        } else {
            event->action = HoverEvent::Action::other;
            event->data = string_list(args, 1);
        }
        return event;
    }

    // Argument k, with the unquoted ones after it that close a "[" or "{" it leaves open.
    std::string balanced(Args args, std::size_t& k) const {
        std::string s = args[k];
        if (!tag_.quoted[k++]) {
            while (brackets_open(s) && k < args.size() && !tag_.quoted[k]) s += ":" + args[k++];
        }
        return s;
    }

    // The contents node of a contents tag; nullptr when it cannot take the arguments.
    Node contents(TagName tag, Args args, std::size_t at) {
        auto node = std::make_shared<Component>();
        Component& c = *node;
        std::size_t k = 0;
        switch (tag) {
            case TagName::keybind:
                if (args.empty()) return nullptr;
                c.kind = Kind::keybind;
                c.key = join(args, 0);
                return node;
            case TagName::translate:
            case TagName::translate_or:
                if (args.size() < (tag == TagName::translate ? 1u : 2u)) return nullptr;
                c.kind = Kind::translatable;
                c.key = args[k++];
                if (tag == TagName::translate_or) c.fallback = args[k++];
                for (; k < args.size(); ++k) c.args.push_back(nested(args[k], at));
                return node;
            case TagName::selector:
                if (args.empty()) return nullptr;
                c.kind = Kind::selector;
                c.pattern = balanced(args, k);
                if (k < args.size()) c.separator = nested(join(args, k), at);
                return node;
            case TagName::score:
                if (args.size() < 2) return nullptr;
                c.kind = Kind::score;
                c.name = balanced(args, k);
                if (k == args.size()) return nullptr;
                c.objective = join(args, k);
                return node;
            case TagName::nbt: {
                static constexpr std::array<std::pair<std::string_view, NbtSource>, 3> sources{{
                    {"block", NbtSource::block},
                    {"entity", NbtSource::entity},
                    {"storage", NbtSource::storage},
                }};
                if (args.size() < 3) return nullptr;
                const auto* source = sources.begin();
                while (source != sources.end() && source->first != args[0]) ++source;
                if (source == sources.end()) return nullptr;
                c.kind = Kind::nbt;
                c.source = source->second;
                k = 1;
                c.source_value = balanced(args, k);
                if (k == args.size()) return nullptr;
                c.path = balanced(args, k);
                std::size_t end = args.size();
                if (k < end && args[end - 1] == "interpret" && !tag_.quoted[end - 1]) {
                    c.interpret = true;
                    --end;
                }
                if (k < end) c.separator = nested(join(args, k, end), at);
                return node;
            }
            default:
                return nullptr;
        }
    }

    // ---- The model's tree ----

    // Adds a node to a list of children, joining neighbouring plain texts.
    static void append(std::vector<Node>& out, Node node) {
        if (!out.empty() && is_plain(*node) && is_plain(*out.back())) {
            out.back()->content += node->content;
        } else {
            out.push_back(std::move(node));
        }
    }

    static Node plain(std::string text) {
        auto node = std::make_shared<Component>();
        node->content = std::move(text);
        return node;
    }

    // `kids` as the children of `node`, the plain text they start with as its text; false
    // when that makes the node too deep.
    static bool adopt(Component& node, std::vector<Node>& kids) {
        std::size_t first = 0;
        if (!kids.empty() && is_plain(*kids.front())) {
            node.content = std::move(kids[first++]->content);
        }
        node.children.assign(kids.begin() + static_cast<std::ptrdiff_t>(first), kids.end());
        return measure(node);
    }

    // Text in a gradient: runs of one colour, a node each.
    void color_runs(const RawNode& text, const Gradient& g, std::vector<Node>& out) const {
        const std::string_view s = text.text;
        const std::size_t n = g.end - g.start;
        std::size_t index = text.first_char - g.start, run = 0;
        std::optional<TextColor> run_color;
        const auto end_run = [&](std::size_t end) {
            Node node = plain(std::string(s.substr(run, end - run)));
            node->style.color = run_color;
            out.push_back(std::move(node));
            run = end;
        };
        for (std::size_t k = 0; k < s.size(); ++index) {
            const TextColor color = minimessage::color_at(g, index, n);
            if (run_color && color != *run_color) end_run(k);
            run_color = color;
            k += utf8::decode(s, k).len;
        }
        end_run(s.size());
    }

    // A raw node on its way into the model, with the nodes made of what it holds so far.
    struct Frame {
        std::uint32_t raw;
        int gradient;          // the gradient that colours its text, or -1
        std::size_t next = 0;  // its next raw child
        std::vector<Node> kids;
        std::uint16_t tallest = 0;   // the height of its tallest kid,
        std::size_t tallest_at = 0;  // whose tag or text starts there
    };

    static void see(Frame& f, std::uint16_t height, std::size_t at) {
        if (height <= f.tallest) return;
        f.tallest = height;
        f.tallest_at = at;
    }

    // Adds what the finished frame makes to its parent's kids; false when it makes a node too
    // deep (the read fails at the node's tag, the outermost of the levels that are too many).
    bool finish(Frame& done, Frame& parent) {
        RawNode& raw = nodes_[done.raw];
        Node node = std::move(raw.node);
        std::vector<Node>& kids = done.kids;
        if (raw.type == RawNode::Type::contents) {
            node->children.assign(kids.begin(), kids.end());
        } else if (node->style.empty()) {
            for (Node& kid : kids) append(parent.kids, std::move(kid));
            see(parent, done.tallest, done.tallest_at);
            return true;
        } else if (kids.size() == 1 &&
                   (attributes(node->style) & attributes(kids.front()->style)) == 0) {
            add_style(kids.front()->style, node->style);
            node = std::move(kids.front());
        } else {
            adopt(*node, kids);
        }
        if (!measure(*node)) {
            fail(Failure::Limit::components, raw.at);
            return false;
        }
        see(parent, node->height, raw.at);
        parent.kids.push_back(std::move(node));
        return true;
    }

    // The model's tree of the raw one, made without recursion: gradients colour the text
    // inside them, each raw node is finished once what it holds is.
    Ptr build() {
        std::vector<Frame> frames;
        frames.push_back(Frame{0, -1, 0, {}, 0, 0});
        while (true) {
            Frame& f = frames.back();
            const RawNode& raw = nodes_[f.raw];
            if (f.next < raw.children.size()) {
                RawNode& child = nodes_[raw.children[f.next++]];
                if (child.type != RawNode::Type::text) {
                    const int g = child.gradient >= 0 ? child.gradient
                                  : child.colors      ? -1
                                                      : f.gradient;
                    frames.push_back(Frame{raw.children[f.next - 1], g, 0, {}, 0, 0});
                } else if (f.gradient < 0) {
                    append(f.kids, plain(std::move(child.text)));
                    see(f, 1, child.at);
                } else {
                    color_runs(child, gradients_[f.gradient], f.kids);
                    see(f, 1, child.at);
                }
                continue;
            }
            if (frames.size() == 1) break;
            Frame done = std::move(frames.back());
            frames.pop_back();
            if (!finish(done, frames.back())) return nullptr;
        }
        std::vector<Node>& kids = frames.front().kids;
        if (kids.size() == 1) return std::move(kids.front());
        auto root = std::make_shared<Component>();
        if (!adopt(*root, kids)) {
            fail(Failure::Limit::components, frames.front().tallest_at);
            return nullptr;
        }
        return root;
    }

    std::string_view s_;
    std::size_t levels_;
    std::vector<RawNode> nodes_;
    std::vector<Open> stack_;
    std::unordered_map<std::string, std::uint32_t> open_count_;
    std::vector<Gradient> gradients_;
    std::string pending_;  // text not yet placed, unescaped
    std::size_t pending_at_ = 0;
    std::size_t chars_ = 0;  // characters placed so far
    minimessage::TagParts tag_;
    std::optional<Failure> failure_;
};

std::string position(std::string_view s, std::size_t at) {
    std::size_t line = 1, line_start = 0;
    for (std::size_t k = 0; k < at; ++k) {
        if (s[k] == '\n') {
            ++line;
            line_start = k + 1;
        }
    }
    const std::size_t column = utf8::count_scalars(s.substr(line_start, at - line_start)) + 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

std::variant<Ptr, ReadError> from_minimessage(std::string_view text) {
    std::string cleaned;
    if (!utf8::is_valid(text)) {
        cleaned = utf8::with_replacements(text);
        text = cleaned;
    }
    Parser parser(text, max_depth);
    if (Ptr read = parser.run()) return read;
    const Failure& failure = parser.failure();
    const bool tags = failure.limit == Failure::Limit::tags;
    return ReadError{std::string("invalid MiniMessage: ") + (tags ? "tags" : "components") +
                     " nest deeper than " + std::to_string(tags ? max_open_tags : max_depth) +
                     position(text, failure.at)};
}

}  // namespace vorlet::component
