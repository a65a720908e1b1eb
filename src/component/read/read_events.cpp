// Click and hover events in both forms:
// - camelCase, before 1.21.5: "clickEvent" {action, value} (change_page's page a string);
//   "hoverEvent" {action, contents} from 1.16, {action, value} before (show_item and
//   show_entity then as SNBT text: {id, Count, tag} and {type, id, name}, the name a JSON
//   text). Senders that serve both write "value" beside "contents"; "contents" counts.
// - snake_case, from 1.21.5: "click_event" and "hover_event" with their fields by name.
// An event of an action the model does not know is kept whole as an `other` event; one of a
// known action with a member it lacks, an extra member or a member of the wrong type is not
// read at all (its member stays as data).
#include <array>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "component/read/read_detail.h"
#include "tree/json.h"
#include "tree/snbt.h"

namespace vorlet::component::detail {
namespace {

using tree::Kind;
using tree::Value;

// Whether every member of `event` is one of `names`.
bool only(Value event, std::initializer_list<std::string_view> names) {
    for (auto it = event.begin(), e = event.end(); it != e; ++it) {
        const std::string_view key = (*it).as_string();
        ++it;
        bool known = false;
        for (const std::string_view n : names) known = known || key == n;
        if (!known) return false;
    }
    return true;
}

std::optional<Value> string_member(Value event, std::string_view key) {
    const std::optional<Value> v = event.find(key);
    return v && v->is(Kind::string) ? v : std::nullopt;
}

std::optional<std::int32_t> int_member(Value v) {
    const std::optional<std::int64_t> n = integer_of(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

struct ClickAction {
    std::string_view name;
    ClickEvent::Action action;
    std::string_view field;  // the snake_case member holding its value
};
constexpr std::array<ClickAction, 8> click_actions{{
    {"open_url", ClickEvent::Action::open_url, "url"},
    {"open_file", ClickEvent::Action::open_file, "path"},
    {"run_command", ClickEvent::Action::run_command, "command"},
    {"suggest_command", ClickEvent::Action::suggest_command, "command"},
    {"change_page", ClickEvent::Action::change_page, "page"},
    {"copy_to_clipboard", ClickEvent::Action::copy_to_clipboard, "value"},
    {"show_dialog", ClickEvent::Action::show_dialog, "dialog"},
    {"custom", ClickEvent::Action::custom, "id"},
}};

// A UUID as the model keeps it: a string, or four ints (an int array or a list of numbers).
std::optional<Data> uuid_of(Value v) {
    if (v.is(Kind::string)) return Data::string_value(clean_utf8(v.as_string()));
    if (!v.is(Kind::array)) return std::nullopt;
    Data ints;
    ints.type = Data::Type::int_array;
    for (const Value e : v) {
        const std::optional<std::int32_t> n = int_member(e.unwrapped());
        if (!n || ints.items.size() == 4) return std::nullopt;
        ints.items.push_back(Data::integer_value(Data::Type::int_, *n));
    }
    if (ints.items.size() != 4) return std::nullopt;
    return ints;
}

}  // namespace

bool Reader::click(Value event, bool snake_case, TextStyle& style) {
    if (!event.is(Kind::object)) return false;
    const std::optional<Value> action = string_member(event, "action");
    if (!action) return false;
    auto made = std::make_shared<ClickEvent>();
    ClickEvent& click = *made;
    click.name = clean_utf8(action->as_string());
    const ClickAction* known = nullptr;
    for (const ClickAction& a : click_actions) {
        if (a.name == action->as_string()) known = &a;
    }
    // Dialogs and custom actions came with the named fields.
    if (known && !snake_case &&
        (known->action == ClickEvent::Action::show_dialog ||
         known->action == ClickEvent::Action::custom)) {
        known = nullptr;
    }
    if (!known) {
        click.action = ClickEvent::Action::other;
        click.data = data(event);
        style.click = std::move(made);
        return true;
    }
    click.action = known->action;
    if (!snake_case) {
        const std::optional<Value> value = event.find("value");
        if (!value || !is_text(*value) || !only(event, {"action", "value"})) return false;
        if (click.action == ClickEvent::Action::change_page) {
            const std::optional<std::int32_t> page = parse_java_int(value->text());
            if (!page) return false;
            click.page = *page;
        } else {
            click.value = clean_utf8(value->text());
        }
        style.click = std::move(made);
        return true;
    }
    const std::optional<Value> value = event.find(known->field);
    if (!value) return false;
    switch (click.action) {
        case ClickEvent::Action::change_page: {
            const std::optional<std::int32_t> page = int_member(*value);
            if (!page || !only(event, {"action", "page"})) return false;
            click.page = *page;
            break;
        }
        case ClickEvent::Action::show_dialog:
            if (!only(event, {"action", "dialog"})) return false;
            if (value->is(Kind::string)) {
                click.value = clean_utf8(value->as_string());
            } else {
                click.data = data(*value);
            }
            break;
        case ClickEvent::Action::custom:
            if (!value->is(Kind::string) || !only(event, {"action", "id", "payload"})) {
                return false;
            }
            click.value = clean_utf8(value->as_string());
            if (const std::optional<Value> payload = event.find("payload")) {
                click.data = data(*payload);
            }
            break;
        default:
            if (!value->is(Kind::string) || !only(event, {"action", known->field})) return false;
            click.value = clean_utf8(value->as_string());
            break;
    }
    style.click = std::move(made);
    return true;
}

bool Reader::hover(Value event, bool snake_case, TextStyle& style, std::uint32_t self) {
    if (!event.is(Kind::object)) return false;
    const std::optional<Value> action = string_member(event, "action");
    if (!action) return false;
    auto made = std::make_shared<HoverEvent>();
    HoverEvent& hover = *made;
    hover.name = clean_utf8(action->as_string());
    const std::string_view name = action->as_string();
    // The components it holds, read once the event is known to be whole.
    std::optional<Value> text, entity_name;

    // The item and entity forms share their fields; `members` holds them (the event itself in
    // snake_case, "contents" or the parsed "value" in camelCase).
    const auto item = [&](Value members, std::string_view count_key, bool tag) {
        const std::optional<Value> id = string_member(members, "id");
        if (!id) return false;
        hover.id = clean_utf8(id->as_string());
        if (const std::optional<Value> count = members.find(count_key)) {
            const std::optional<std::int32_t> n = int_member(*count);
            if (!n) return false;
            hover.count = *n;
        }
        if (const std::optional<Value> components = members.find("components")) {
            if (!components->is(Kind::object)) return false;
            hover.components = data(*components);
        }
        if (const std::optional<Value> t = members.find("tag"); t && tag) {
            if (!t->is(Kind::string)) return false;
            hover.tag = clean_utf8(t->as_string());
        }
        return true;
    };
    const auto entity = [&](Value members, std::string_view type_key, std::string_view uuid_key) {
        const std::optional<Value> type = string_member(members, type_key);
        const std::optional<Value> uuid = members.find(uuid_key);
        if (!type || !uuid) return false;
        std::optional<Data> id = uuid_of(*uuid);
        if (!id) return false;
        hover.entity_type = clean_utf8(type->as_string());
        hover.uuid = std::move(*id);
        entity_name = members.find("name");
        return !entity_name || !entity_name->is(Kind::null);
    };

    bool whole = false;
    if (name == "show_text") {
        hover.action = HoverEvent::Action::show_text;
        if (snake_case) {
            text = event.find("value");
            whole = text && only(event, {"action", "value"});
        } else {
            text = event.find("contents");
            if (!text) text = event.find("value");
            whole = text && only(event, {"action", "contents", "value"});
        }
        whole = whole && !text->is(Kind::null);
    } else if (name == "show_item") {
        hover.action = HoverEvent::Action::show_item;
        if (snake_case) {
            whole =
                only(event, {"action", "id", "count", "components"}) && item(event, "count", false);
        } else if (const std::optional<Value> contents = event.find("contents")) {
            if (contents->is(Kind::string)) {
                hover.id = clean_utf8(contents->as_string());
                whole = true;
            } else {
                whole = contents->is(Kind::object) &&
                        only(*contents, {"id", "count", "tag", "components"}) &&
                        item(*contents, "count", true);
            }
            whole = whole && only(event, {"action", "contents", "value"});
        } else if (const std::optional<Value> value = event.find("value")) {
            // {id, Count, tag} in SNBT; the tag is kept as it is written.
            const std::optional<std::string_view> snbt = old_value_text(*value);
            if (snbt) {
                if (const std::optional<Value> members = parse_old_value(*snbt)) {
                    whole = only(*members, {"id", "Count", "tag"}) &&
                            item(*members, "Count", false) && only(event, {"action", "value"});
                    if (members->find("tag")) {
                        const std::optional<std::string_view> tag = snbt_member_text(*snbt, "tag");
                        whole = whole && tag;
                        if (tag) hover.tag = clean_utf8(*tag);
                    }
                }
            }
        }
    } else if (name == "show_entity") {
        hover.action = HoverEvent::Action::show_entity;
        if (snake_case) {
            whole = only(event, {"action", "id", "uuid", "name"}) && entity(event, "id", "uuid");
        } else if (const std::optional<Value> contents = event.find("contents")) {
            whole = contents->is(Kind::object) && only(*contents, {"type", "id", "name"}) &&
                    entity(*contents, "type", "id") && only(event, {"action", "contents", "value"});
        } else if (const std::optional<Value> value = event.find("value")) {
            // {type, id, name} in SNBT, the name a component in JSON.
            const std::optional<std::string_view> snbt = old_value_text(*value);
            const std::optional<Value> members = snbt ? parse_old_value(*snbt) : std::nullopt;
            whole = members && only(*members, {"type", "id", "name"}) &&
                    only(event, {"action", "value"}) && entity(*members, "type", "id");
            // A name that is no JSON is the name itself, as the oldest releases wrote it.
            if (whole && entity_name) {
                if (!entity_name->is(Kind::string)) return false;
                auto parsed = json::parse(entity_name->as_string(), json::game);
                if (std::holds_alternative<tree::Document>(parsed)) {
                    entity_name = keep(std::get<tree::Document>(std::move(parsed))).root();
                }
            }
        }
    } else {
        hover.action = HoverEvent::Action::other;
        hover.data = data(event);
        whole = true;
    }
    if (!whole) return false;
    if (text) read_later(*text, &hover.text, self);
    if (entity_name) read_later(*entity_name, &hover.entity_name, self);
    style.hover = std::move(made);
    return true;
}

std::optional<std::string_view> Reader::old_value_text(Value value) {
    if (value.is(Kind::string)) return value.as_string();
    // A component of plain text: what the old game printed to read it.
    if (value.is(Kind::object) && only(value, {"text"})) {
        if (const std::optional<Value> text = string_member(value, "text")) {
            return text->as_string();
        }
    }
    return std::nullopt;
}

std::optional<Value> Reader::parse_old_value(std::string_view snbt) {
    auto parsed = snbt::parse(snbt);
    if (!std::holds_alternative<tree::Document>(parsed)) return std::nullopt;
    const Value root = keep(std::get<tree::Document>(std::move(parsed))).root();
    if (!root.is(Kind::object)) return std::nullopt;
    return root;
}

}  // namespace vorlet::component::detail
