/*
 * Writes a component as an HTML fragment, one run of equal events at a time. to_html takes the
 * runs from detail::event_runs; append_run renders the spans of each and wraps them in a link or
 * span element if an event can be carried as an attribute. Attribute values pass through
 * append_attribute, which escapes them. A failed reading of the component is returned as the
 * error, while a failed reading of a hover text only loses the title.
 */
#include "component/write/html.h"

#include <optional>
#include <string_view>
#include <utility>

#include "component/read/resolve.h"
#include "component/write/html_runs.h"
#include "component/write/write_rules.h"
#include "write/writer_common.h"
#include "write/writers.h"

namespace vorlet::component {
namespace {

constexpr std::string_view kLinkRel = "nofollow noopener noreferrer";

// What the markup characters of an attribute value become; a newline stays one.
std::string_view attribute_escape(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        case '\n':
            return "&#10;";
        default:
            // Empty means the character needs no escape; append_attribute tests for that.
            return {};
    }
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out += name;
    out += "=\"";
    // The same switch serves the test and the replacement, so a character picked out by the test
    // has a replacement to write.
    writer::for_each_display_piece(
        value, [](char c) { return !attribute_escape(c).empty(); },
        [&out](std::string_view run) { out += run; },
        [&out](char c) { out += attribute_escape(c); });
    out.push_back('"');
}

// The plain text a hover shows, when it shows text the options can resolve.
std::optional<std::string> tooltip(const HoverEvent* hover, const ReadOptions& options) {
    if (hover == nullptr || hover->action != HoverEvent::Action::show_text || !hover->text) {
        return std::nullopt;
    }
    auto shown = resolve(*hover->text, options);
    if (!std::holds_alternative<Vorlet>(shown)) return std::nullopt;
    return std::get<Vorlet>(shown).plain_text();
}

void append_run(std::string& out, const detail::EventRun& run, bool classes,
                const ReadOptions& options) {
    const std::string inner = vorlet::to_html(run.spans, classes);
    const std::string* url = run.url();
    // A URL that fails the check gives no link, but the run's text and its other attributes are
    // still written.
    const bool link = url && detail::is_untrusted_url(*url);
    const std::optional<std::string> title = tooltip(run.hover, options);
    const std::string* copy =
        run.click && run.click->action == ClickEvent::Action::copy_to_clipboard ? &run.click->value
                                                                                : nullptr;
    // Presence decides, not length: an empty insertion or hover text still gets an element. With
    // nothing to carry, the spans go out bare, so a component without events gains no markup here.
    if (!link && !title && !copy && !run.insertion) {
        out += inner;
        return;
    }
    out += link ? "<a" : "<span";
    if (link) {
        append_attribute(out, "href", *url);
        append_attribute(out, "rel", kLinkRel);
    }
    if (title) append_attribute(out, "title", *title);
    if (run.insertion) append_attribute(out, "data-insertion", *run.insertion);
    if (copy) append_attribute(out, "data-copy-to-clipboard", *copy);
    out.push_back('>');
    out += inner;
    // The same flag chose the opening tag, so the two match.
    out += link ? "</a>" : "</span>";
}

}  // namespace

std::variant<std::string, ReadError> to_html(const Component& c, bool classes,
                                             const ReadOptions& options) {
    auto runs = detail::event_runs(c, options);
    if (auto* error = std::get_if<ReadError>(&runs)) return std::move(*error);
    std::string out;
    for (const detail::EventRun& run : std::get<std::vector<detail::EventRun>>(runs)) {
        append_run(out, run, classes, options);
    }
    return out;
}

}  // namespace vorlet::component
