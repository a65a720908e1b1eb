#include "component/write/html_runs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "component/read/resolve.h"

namespace vorlet::component::detail {
namespace {

// The runs are found by resolving a copy of the tree in which each component that sets an
// event sits between two marker texts: an opening one naming it and a closing one. Resolve
// shows them where the component's own text goes, whatever the patterns do with it, and they
// nest as the components do. The markers are noncharacters in UTF-8, EF B7 90..AF:
// U+FDD0 opens, U+FDD1 closes, U+FDE0..U+FDEF are the hex digits of the component's index.
constexpr unsigned char kMarkerLead0 = 0xEF, kMarkerLead1 = 0xB7;
constexpr unsigned char kOpen = 0x90, kClose = 0x91, kFirstDigit = 0xA0;

bool is_marker(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == kMarkerLead0 &&
           static_cast<unsigned char>(s[i + 1]) == kMarkerLead1 &&
           static_cast<unsigned char>(s[i + 2]) >= 0x90 &&
           static_cast<unsigned char>(s[i + 2]) <= 0xAF;
}

bool holds_markers(std::string_view s) {
    for (std::size_t i = s.find(static_cast<char>(kMarkerLead0)); i != std::string_view::npos;
         i = s.find(static_cast<char>(kMarkerLead0), i + 1)) {
        if (is_marker(s, i)) return true;
    }
    return false;
}

void append_marker(std::string& out, unsigned char last) {
    out.push_back(static_cast<char>(kMarkerLead0));
    out.push_back(static_cast<char>(kMarkerLead1));
    out.push_back(static_cast<char>(last));
}

bool sets_events(const Component& c) {
    return c.style.click || c.style.hover || c.style.insertion;
}

Ptr text_leaf(std::string text) {
    auto leaf = std::make_shared<Component>();
    leaf->content = std::move(text);
    return leaf;
}

class Marker {
  public:
    // The marked copy of a root, which always is a copy.
    Component root(const Component& c) {
        Component copy = c;
        mark_within(copy);
        if (!sets_events(c)) return copy;
        Component wrapper;
        wrapper.children = wrapped(c, std::make_shared<const Component>(std::move(copy)));
        return wrapper;
    }

    // What index i stands for.
    const std::vector<const Component*>& marked() const { return marked_; }

  private:
    // The node itself when nothing under it sets an event.
    Ptr mark(const Ptr& node) {
        Component copy = *node;
        const bool changed = mark_within(copy);
        if (!sets_events(*node)) {
            return changed ? std::make_shared<const Component>(std::move(copy)) : node;
        }
        auto wrapper = std::make_shared<Component>();
        wrapper->children = wrapped(*node, std::make_shared<const Component>(std::move(copy)));
        return wrapper;
    }

    // Marks the children and arguments, the parts of a tree that resolve shows; whether any
    // changed.
    bool mark_within(Component& c) {
        bool changed = false;
        for (std::vector<Ptr>* list : {&c.args, &c.children}) {
            for (Ptr& p : *list) {
                Ptr marked = mark(p);
                changed |= marked != p;
                p = std::move(marked);
            }
        }
        return changed;
    }

    std::vector<Ptr> wrapped(const Component& original, Ptr copy) {
        std::string open;
        append_marker(open, kOpen);
        const std::size_t index = marked_.size();
        marked_.push_back(&original);
        int shift = 0;
        while ((index >> shift) >> 4 != 0) shift += 4;
        for (; shift >= 0; shift -= 4) {
            append_marker(open, static_cast<unsigned char>(kFirstDigit + (index >> shift & 15)));
        }
        std::string close;
        append_marker(close, kClose);
        return {text_leaf(std::move(open)), std::move(copy), text_leaf(std::move(close))};
    }

    std::vector<const Component*> marked_;
};

// The events in force at one depth of the markers.
struct Events {
    const ClickEvent* click = nullptr;
    const HoverEvent* hover = nullptr;
    const std::string* insertion = nullptr;

    Events under(const Component& c) const {
        Events e = *this;
        if (c.style.click) e.click = c.style.click.get();
        if (c.style.hover) e.hover = c.style.hover.get();
        if (c.style.insertion) e.insertion = &*c.style.insertion;
        return e;
    }
    friend bool operator==(const Events&, const Events&) = default;
};

class RunCutter {
  public:
    explicit RunCutter(const std::vector<const Component*>& marked) : marked_(marked) {
        stack_.push_back({});
    }

    void span(std::string_view s, Look look) {
        std::size_t start = 0, i = 0;
        while (i < s.size()) {
            if (!is_marker(s, i)) {
                ++i;
                continue;
            }
            add(s.substr(start, i - start), look);
            i = marker(s, i);
            start = i;
        }
        add(s.substr(start), look);
    }

    std::vector<EventRun> finish() {
        flush();
        if (runs_.empty()) runs_.emplace_back();
        return std::move(runs_);
    }

  private:
    void add(std::string_view text, Look look) {
        if (text.empty()) return;
        if (!(events_ == stack_.back())) {
            flush();
            events_ = stack_.back();
        }
        current_.append_joined(text, look);
    }

    void flush() {
        if (current_.empty()) return;
        runs_.push_back({std::move(current_), events_.click, events_.hover, events_.insertion});
        current_ = Vorlet();
    }

    // Reads the marker at i; returns where what follows it starts.
    std::size_t marker(std::string_view s, std::size_t i) {
        const auto kind = static_cast<unsigned char>(s[i + 2]);
        i += 3;
        if (kind == kClose) {
            if (stack_.size() > 1) stack_.pop_back();
            return i;
        }
        std::size_t index = 0;
        while (is_marker(s, i) && static_cast<unsigned char>(s[i + 2]) >= kFirstDigit) {
            index = index << 4 | (static_cast<unsigned char>(s[i + 2]) - kFirstDigit);
            i += 3;
        }
        const Events& outer = stack_.back();
        stack_.push_back(index < marked_.size() ? outer.under(*marked_[index]) : outer);
        return i;
    }

    const std::vector<const Component*>& marked_;
    std::vector<Events> stack_;
    Events events_;
    Vorlet current_;
    std::vector<EventRun> runs_;
};

bool any_events(const Component& root) {
    std::vector<const Component*> todo{&root};
    while (!todo.empty()) {
        const Component* c = todo.back();
        todo.pop_back();
        if (sets_events(*c)) return true;
        for (const std::vector<Ptr>* list : {&c->args, &c->children}) {
            for (const Ptr& p : *list) todo.push_back(p.get());
        }
    }
    return false;
}

}  // namespace

std::variant<std::vector<EventRun>, ReadError> event_runs(const Component& c,
                                                          const ReadOptions& options) {
    auto plain = resolve(c, options);
    if (auto* error = std::get_if<ReadError>(&plain)) return std::move(*error);
    Vorlet& shown = std::get<Vorlet>(plain);
    if (!any_events(c) || holds_markers(shown.text())) {
        std::vector<EventRun> one(1);
        one[0].spans = std::move(shown);
        return one;
    }
    Marker marker;
    Component marked = marker.root(c);
    // The markers add a few charges to each visit the plain reading paid for, and that reading
    // kept within its budget: this one need not be held to it again.
    marked.source_size = c.source_size * 64 + (std::size_t{1} << 22);
    auto with_markers = resolve(marked, options);
    if (auto* error = std::get_if<ReadError>(&with_markers)) return std::move(*error);
    const Vorlet& spans = std::get<Vorlet>(with_markers);
    RunCutter cutter(marker.marked());
    for (std::size_t i = 0; i < spans.size(); ++i) cutter.span(spans[i].text, spans.look(i));
    return cutter.finish();
}

}  // namespace vorlet::component::detail
