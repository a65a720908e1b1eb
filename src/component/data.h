// Data a component keeps as it came: the payload of a custom click, an inline dialog, an item's
// components, a player profile, members the model does not know. An owned value tree typed as
// NBT is, so that it is written back to JSON, SNBT and NBT as it was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlet::component {

struct Data {
    enum class Type : std::uint8_t {
        null,     // JSON's null, or nothing there
        boolean,  // JSON's true and false (NBT has none: a byte)
        byte,
        short_,
        int_,
        long_,
        float_,
        double_,
        number,  // a JSON number, which has no NBT type until one is chosen for it
        string,
        list,
        compound,
        byte_array,
        int_array,
        long_array,
    };

    Type type = Type::null;
    bool flag = false;         // boolean
    std::int64_t integer = 0;  // byte, short, int, long; the elements of the arrays are items
    double real = 0;           // float, double; a JSON number's value
    // string: its text (valid UTF-8); number: the literal as written ("1.50", "1e2"), which
    // JSON writes back unchanged.
    std::string text;
    // list and the arrays: the elements; compound: the values, in the order read, with their
    // keys at the same index of `keys`.
    std::vector<Data> items;
    std::vector<std::string> keys;

    static Data null_value() { return {}; }
    static Data boolean_value(bool on) {
        Data d;
        d.type = Type::boolean;
        d.flag = on;
        return d;
    }
    static Data string_value(std::string_view s) {
        Data d;
        d.type = Type::string;
        d.text = s;
        return d;
    }
    static Data integer_value(Type type, std::int64_t value) {
        Data d;
        d.type = type;
        d.integer = value;
        return d;
    }
    static Data compound() {
        Data d;
        d.type = Type::compound;
        return d;
    }
    static Data list() {
        Data d;
        d.type = Type::list;
        return d;
    }

    bool is(Type t) const { return type == t; }
    bool is_container() const {
        return type == Type::list || type == Type::compound || type == Type::byte_array ||
               type == Type::int_array || type == Type::long_array;
    }
    std::size_t size() const { return items.size(); }

    // A compound's member by exact key (the last of a repeated one), or nullptr.
    const Data* find(std::string_view key) const {
        for (std::size_t i = keys.size(); i-- > 0;) {
            if (keys[i] == key) return &items[i];
        }
        return nullptr;
    }
    void add(std::string_view key, Data value) {
        keys.emplace_back(key);
        items.push_back(std::move(value));
    }

    friend bool operator==(const Data&, const Data&) = default;
};

}  // namespace vorlet::component
