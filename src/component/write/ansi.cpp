/*
 * Writes a component as terminal text, with or without hyperlinks. Without links, the resolved
 * spans go straight to the plain terminal writer; with them, the runs of detail::event_runs are
 * gathered into groups under one cleaned URL, and each linked group is written between an opening
 * and a closing sequence. An error from either reading is returned before any text is made.
 */
#include "component/write/ansi.h"

#include <string_view>
#include <utility>

#include "component/read/resolve.h"
#include "component/write/html_runs.h"
#include "scan/utf8.h"

namespace vorlet::component {
namespace {

// The URL as an OSC 8 parameter: no control character can end the sequence early.
std::string terminal_url(std::string_view url) {
    std::string out;
    for (std::size_t i = 0; i < url.size();) {
        const utf8::Decoded d = utf8::decode(url, i);
        if (!utf8::is_control(d.cp)) out += url.substr(i, d.len);
        i += d.len;
    }
    return out;
}

void append_hyperlink(std::string& out, std::string_view url) {
    out += "\x1b]8;;";
    out += url;
    out += "\x1b\\";
}

}  // namespace

std::variant<std::string, ReadError> to_ansi(const Component& c, AnsiColors colors, bool links,
                                             const ReadOptions& options) {
    if (!links) {
        auto shown = resolve(c, options);
        if (auto* error = std::get_if<ReadError>(&shown)) return std::move(*error);
        return vorlet::to_ansi(std::get<Vorlet>(shown), colors);
    }
    auto runs = detail::event_runs(c, options);
    if (auto* error = std::get_if<ReadError>(&runs)) return std::move(*error);
    // Runs under one link (or none) are written together, so that a text without links is
    // to_ansi's own.
    std::string out;
    Vorlet group;
    std::string group_url;
    const auto flush = [&] {
        if (group.empty()) return;
        if (!group_url.empty()) append_hyperlink(out, group_url);
        out += vorlet::to_ansi(group, colors);
        // An empty URL ends the link.
        if (!group_url.empty()) append_hyperlink(out, "");
        group = Vorlet();
    };
    for (const detail::EventRun& run : std::get<std::vector<detail::EventRun>>(runs)) {
        const std::string* url = run.url();
        std::string next = url ? terminal_url(*url) : std::string();
        // Compared after cleaning, so neighbouring runs that differ only in hover or insertion
        // stay in one group; a URL left empty by cleaning counts as no link.
        if (next != group_url) {
            // Must come before group_url changes: flush writes the old group under the old URL.
            flush();
            group_url = std::move(next);
        }
        for (std::size_t i = 0; i < run.spans.size(); ++i) {
            group.append(run.spans[i].text, run.spans.look(i));
        }
    }
    // No change of URL follows the last group, so it is written here.
    flush();
    return out;
}

}  // namespace vorlet::component
