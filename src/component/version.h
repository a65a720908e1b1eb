// Game releases and what each one reads of a component: the one table that every writer asks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlet::component {

// A release: "1.8" ... "1.21.5", "1.21.9", "26.1" (the year-numbered releases).
struct Version {
    std::uint16_t major = 0, minor = 0, patch = 0;

    friend constexpr auto operator<=>(const Version&, const Version&) = default;
    friend constexpr bool operator==(const Version&, const Version&) = default;
};

// What changed in the component format, each with the first release that reads it.
enum class Feature : std::uint8_t {
    rgb_colors,         // "#rrggbb" (older: the nearest named colour)
    fonts,              // "font"
    hover_contents,     // hover events with "contents" (older: "value" only)
    network_nbt,        // components sent as NBT
    plain_arguments,    // "with" may hold numbers, booleans and strings
    bare_strings,       // a component without style or children may be a bare string
    no_empty_lists,     // an empty "extra" or top-level list is refused
    uuid_int_arrays,    // show_entity's UUID as four ints
    strict_events,      // an invalid or unknown click or hover event refuses the whole component
    item_components,    // show_item's "components" (older: "tag", an SNBT string)
    shadow_colors,      // "shadow_color"
    snake_case_events,  // click_event/hover_event with named fields; change_page as an int
    dialog_events,      // the show_dialog and custom click events
    objects,            // "object" contents: atlas sprites and player heads
    count,
};

struct FeatureRow {
    Feature feature;
    Version since;
};
inline constexpr std::array<FeatureRow, static_cast<std::size_t>(Feature::count)> features{{
    {Feature::rgb_colors, {1, 16, 0}},
    {Feature::fonts, {1, 16, 0}},
    {Feature::hover_contents, {1, 16, 0}},
    {Feature::network_nbt, {1, 20, 3}},
    {Feature::plain_arguments, {1, 20, 3}},
    {Feature::bare_strings, {1, 20, 3}},
    {Feature::no_empty_lists, {1, 20, 3}},
    {Feature::uuid_int_arrays, {1, 20, 3}},
    {Feature::strict_events, {1, 20, 3}},
    {Feature::item_components, {1, 20, 5}},
    {Feature::shadow_colors, {1, 21, 4}},
    {Feature::snake_case_events, {1, 21, 5}},
    {Feature::dialog_events, {1, 21, 6}},
    {Feature::objects, {1, 21, 9}},
}};
static_assert([] {
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (features[i].feature != static_cast<Feature>(i)) return false;
    }
    return true;
}());

// The oldest release a writer serves and the newest the project knows (what None means).
inline constexpr Version oldest_version{1, 8, 0};
inline constexpr Version newest_version{26, 1, 0};

constexpr bool reads(Version v, Feature f) {
    return v >= features[static_cast<std::size_t>(f)].since;
}

// "1.8", "1.20.3", "26.1": two or three dot-separated numbers without signs or leading zeros,
// a release of 1.8 to 1.21 or a year-numbered one, up to newest_version; nullopt for anything
// else.
std::optional<Version> parse_version(std::string_view name);

// The release's name as parse_version reads it ("1.21" for {1, 21, 0}).
std::string version_name(Version v);

}  // namespace vorlet::component
