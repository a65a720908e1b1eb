// Writing MiniMessage: colours as <red> or <#ff8800>, decorations by their full names (those
// of `decorations`), "<" and "\" in the text escaped with "\". Tags are opened only where the
// style changes; what read_minimessage makes of the output is the spans written, merged.
#include <algorithm>
#include <optional>
#include <vector>

#include "write/minimessage_syntax.h"
#include "write/writer_common.h"
#include "write/writers.h"

namespace vorlet {
namespace {

constexpr std::string_view kResetTag = "<reset>";

// A tag the writer holds open: a colour, or a decoration by its index.
struct WrittenTag {
    std::optional<TextColor> color;
    std::uint8_t decoration = 0;
};

void append_name(std::string& out, const WrittenTag& tag) {
    if (!tag.color) {
        out += decorations[tag.decoration].name;
    } else if (tag.color->is_named()) {
        out += tag.color->named_color().name();
    } else {
        writer::append_hex(out, tag.color->rgb());
    }
}

std::size_t name_size(const WrittenTag& tag) {
    if (!tag.color) return decorations[tag.decoration].name.size();
    return tag.color->is_named() ? tag.color->named_color().name().size() : writer::kHexSize;
}

void append_tag(std::string& out, const WrittenTag& tag, bool closing) {
    out += closing ? "</" : "<";
    append_name(out, tag);
    out.push_back('>');
}

bool holds_for(const WrittenTag& tag, const SpanView& span) {
    return tag.color ? span.color == tag.color : span.style.*decorations[tag.decoration].flag;
}

}  // namespace

// Each span with text: keep the open tags that still hold for it (the longest such run from
// the outermost), close the rest (or write <reset> and reopen the kept ones, if shorter), then
// open its colour and the decorations it still lacks.
std::string to_minimessage(const Vorlet& text) {
    std::size_t size = 0;
    for (const SpanView span : text) size += writer::span_text(text, span).size() + 24;
    std::string out;
    out.reserve(size);

    std::vector<WrittenTag> open;
    for (const SpanView span : text) {
        const std::string_view s = writer::span_text(text, span);
        if (s.empty()) continue;
        std::size_t kept = 0;
        while (kept < open.size() && holds_for(open[kept], span)) ++kept;
        if (kept < open.size()) {
            std::size_t by_reset = kResetTag.size(), by_closing = 0;
            for (std::size_t k = 0; k < kept; ++k) by_reset += name_size(open[k]) + 2;
            for (std::size_t k = kept; k < open.size(); ++k) by_closing += name_size(open[k]) + 3;
            if (by_reset < by_closing) {
                out += kResetTag;
                for (std::size_t k = 0; k < kept; ++k) append_tag(out, open[k], false);
            } else {
                for (std::size_t k = open.size(); k-- > kept;) append_tag(out, open[k], true);
            }
            open.resize(kept);
        }
        auto push = [&](WrittenTag tag) {
            append_tag(out, tag, false);
            open.push_back(tag);
        };
        const bool color_open =
            std::any_of(open.begin(), open.end(), [](const WrittenTag& t) { return t.color; });
        if (span.color && !color_open) push(WrittenTag{span.color, 0});
        for (std::size_t k = 0; k < decorations.size(); ++k) {
            if (!(span.style.*decorations[k].flag)) continue;
            const bool held = std::any_of(open.begin(), open.end(), [k](const WrittenTag& t) {
                return !t.color && t.decoration == k;
            });
            if (!held) push(WrittenTag{std::nullopt, static_cast<std::uint8_t>(k)});
        }
        minimessage::append_escaped(out, s);
    }
    return out;
}

}  // namespace vorlet
