// The syntax of MiniMessage that its readers and writers share: how text and tags are written
// (minimessage_reader.cpp states the rules), the names of the tags and the escape of text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/color.h"
#include "model/look.h"

namespace vorlet::minimessage {

// ---- Text and tags ----

// Walks `s`: text goes to h.text(piece) (escapes resolved; one text may come in many pieces),
// each tag to h.tag(inner, at) with what lies between its "<" and ">" and the offset of its
// "<". A tag the handler does not take (it returns false) is text, "<" and ">" included.
template <class Handler>
void scan(std::string_view s, Handler& h) {
    // The position of the quote closing the one at `open`, or npos.
    const auto closing_quote = [s](std::size_t open) {
        for (std::size_t k = open + 1; k < s.size(); ++k) {
            if (s[k] == '\\') {
                ++k;
            } else if (s[k] == s[open]) {
                return k;
            }
        }
        return std::string_view::npos;
    };
    // Reads the tag starting at s[at] == '<'; returns where reading goes on.
    const auto tag_at = [&](std::size_t at) {
        for (std::size_t j = at + 1; j < s.size(); ++j) {
            const char c = s[j];
            if (c == '>') {
                if (!h.tag(s.substr(at + 1, j - at - 1), at)) h.text(s.substr(at, j + 1 - at));
                return j + 1;
            }
            if (c == '<') {
                h.text(s.substr(at, j - at));
                return j;
            }
            if ((c == '\'' || c == '"') && s[j - 1] == ':') {
                j = closing_quote(j);
                if (j == std::string_view::npos) break;
            }
        }
        h.text(s.substr(at));
        return s.size();
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t next = s.find_first_of("\\<", i);
        if (next == std::string_view::npos) {
            h.text(s.substr(i));
            return;
        }
        if (s[next] == '\\') {
            const bool escapes = next + 1 < s.size() && (s[next + 1] == '<' || s[next + 1] == '\\');
            h.text(s.substr(i, next - i));
            h.text(s.substr(next + escapes, 1));
            i = next + 1 + escapes;
        } else {
            h.text(s.substr(i, next - i));
            i = tag_at(next);
        }
    }
}

// A tag taken apart. Reused from tag to tag, so that its strings keep their room.
struct TagParts {
    bool closing = false;       // "</...>"
    bool self_closing = false;  // "<.../>"
    bool negated = false;       // "<!name>"
    std::string name;           // folded to lower case, without "!"
    std::vector<std::string> args;
    std::vector<bool> quoted;  // by argument: whether it was written in quotes
};

inline bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Splits the inside of a tag at its top-level ":" into the name and the arguments, unquoting
// quoted arguments; false when the name is no tag name (empty, or other than lower-case ASCII
// letters, digits, "_" and "-" after an optional "!" or "#"), which makes the tag text.
inline bool parse_tag(std::string_view inner, TagParts& tag) {
    tag.closing = !inner.empty() && inner.front() == '/';
    if (tag.closing) inner.remove_prefix(1);
    tag.self_closing = !tag.closing && !inner.empty() && inner.back() == '/';
    if (tag.self_closing) inner.remove_suffix(1);

    tag.name.clear();
    std::size_t k = 0;
    for (; k < inner.size() && inner[k] != ':'; ++k) tag.name.push_back(inner[k]);
    std::size_t count = 0;
    while (k < inner.size()) {
        ++k;  // the ":"
        if (count == tag.args.size()) {
            tag.args.emplace_back();
            tag.quoted.push_back(false);
        }
        std::string& arg = tag.args[count];
        arg.clear();
        tag.quoted[count++] = k < inner.size() && (inner[k] == '\'' || inner[k] == '"');
        if (tag.quoted[count - 1]) {
            const char quote = inner[k++];
            for (; k < inner.size() && inner[k] != quote; ++k) {
                if (inner[k] == '\\' && k + 1 < inner.size() &&
                    (inner[k + 1] == quote || inner[k + 1] == '\\')) {
                    ++k;
                }
                arg.push_back(inner[k]);
            }
            ++k;  // the closing quote
        }
        for (; k < inner.size() && inner[k] != ':'; ++k) arg.push_back(inner[k]);
    }
    tag.args.resize(count);
    tag.quoted.resize(count);

    for (char& c : tag.name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    tag.negated = !tag.name.empty() && tag.name.front() == '!';
    const std::size_t first = tag.negated || (!tag.name.empty() && tag.name.front() == '#');
    if (tag.name.size() == first) return false;
    for (std::size_t j = first; j < tag.name.size(); ++j) {
        if (!is_name_char(tag.name[j])) return false;
    }
    if (tag.negated) tag.name.erase(0, 1);
    return true;
}

// Text as MiniMessage: "<" and "\" escaped with "\".
inline void append_escaped(std::string& out, std::string_view s) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (s[k] != '<' && s[k] != '\\') continue;
        out.append(s, start, k - start);
        out.push_back('\\');
        start = k;
    }
    out.append(s, start);
}

// ---- Names ----

// The decoration a tag names (its row of `decorations`): the full names and the short ones.
inline std::optional<std::uint8_t> decoration_named(std::string_view name) {
    struct Alias {
        std::string_view name;
        std::uint8_t decoration;
    };
    static constexpr std::array<Alias, 6> aliases{{
        {"b", 0},
        {"i", 1},
        {"em", 1},
        {"u", 2},
        {"st", 3},
        {"obf", 4},
    }};
    for (std::size_t k = 0; k < decorations.size(); ++k) {
        if (decorations[k].name == name) return static_cast<std::uint8_t>(k);
    }
    for (const Alias& a : aliases) {
        if (a.name == name) return a.decoration;
    }
    return std::nullopt;
}

// The colour a tag's name is: "#rrggbb" or a colour's name.
inline std::optional<TextColor> color_named(std::string_view name) {
    if (!name.empty() && name.front() == '#') return TextColor::from_hex(name);
    if (auto named = NamedColor::from_name(name)) return TextColor::named(*named);
    return std::nullopt;
}

// The other tags, by what they do. Every reader knows the first group; the tags from
// `insertion` on are the component model's only (the span reader takes them as text).
enum class TagName : std::uint8_t {
    color,  // <color:c> and its spellings
    reset,
    newline,
    gradient,
    rainbow,
    hover,
    click,
    insert,  // <insert:text>: what a shift-click inserts
    font,
    insertion,  // <insertion:text>, the same as <insert>
    shadow,
    transition,
    keybind,
    translate,
    translate_or,  // with a fallback
    selector,
    score,
    nbt,
};

struct NamedTag {
    std::string_view name;
    TagName tag;
};
inline constexpr std::array<NamedTag, 26> tag_names{{
    {"color", TagName::color},
    {"colour", TagName::color},
    {"c", TagName::color},
    {"reset", TagName::reset},
    {"newline", TagName::newline},
    {"br", TagName::newline},
    {"gradient", TagName::gradient},
    {"rainbow", TagName::rainbow},
    {"hover", TagName::hover},
    {"click", TagName::click},
    {"insert", TagName::insert},
    {"font", TagName::font},
    {"insertion", TagName::insertion},
    {"shadow", TagName::shadow},
    {"transition", TagName::transition},
    {"key", TagName::keybind},
    {"lang", TagName::translate},
    {"tr", TagName::translate},
    {"translate", TagName::translate},
    {"lang_or", TagName::translate_or},
    {"tr_or", TagName::translate_or},
    {"translate_or", TagName::translate_or},
    {"selector", TagName::selector},
    {"sel", TagName::selector},
    {"score", TagName::score},
    {"nbt", TagName::nbt},
}};

// "data" is nbt's other spelling; kept apart from the table so that its first row for each tag
// is the name writers write.
inline std::optional<TagName> tag_named(std::string_view name) {
    for (const NamedTag& t : tag_names) {
        if (t.name == name) return t.tag;
    }
    if (name == "data") return TagName::nbt;
    return std::nullopt;
}

// The name writers write for a tag: its first row in the table.
constexpr std::string_view name_of(TagName tag) {
    for (const NamedTag& t : tag_names) {
        if (t.tag == tag) return t.name;
    }
    return {};
}

}  // namespace vorlet::minimessage
