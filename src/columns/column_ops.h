// What a column call does to each row: the same core functions the per-row calls use, on the
// row's bytes where they lie, writing into the block of the result being made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "columns/page_buffer.h"
#include "read/dialect.h"
#include "read/game_reading.h"
#include "write/writers.h"

namespace vorlet::columns {

// How rows are written: JSON, legacy text, network NBT (bytes) or SNBT.
enum class TextForm : std::uint8_t { json, legacy, nbt, snbt };

enum class Operation : std::uint8_t {
    strip_codes,    // the text without its codes
    count_visible,  // how many scalar values strip_codes keeps (a count, not text)
    plain_text,     // the text a reader shows
    html,
    ansi,
    legacy,
    json,
};

struct RowOperation {
    Operation operation = Operation::strip_codes;
    TextForm form = TextForm::json;          // how rows are read, but for the first two
    CodeChar code_char = CodeChar::section;  // the codes stripped or counted; the legacy writer's
    ReadOptions read{};
    bool classes = false;                       // html
    AnsiColors colors = AnsiColors::truecolor;  // ansi

    bool gives_counts() const { return operation == Operation::count_visible; }
    bool reads_form() const {
        return operation != Operation::strip_codes && operation != Operation::count_visible;
    }
    // Rows are bytes (NBT) rather than UTF-8.
    bool reads_bytes() const { return reads_form() && form == TextForm::nbt; }
};

// Appends the row's result to `out`; false with the reader's message in `error` when the row
// cannot be read. The row is UTF-8 unless the operation reads bytes.
bool write_row(const RowOperation& op, std::string_view row, PageBuffer& out, std::string& error);
// The row's count, for an operation that gives counts.
std::int64_t count_row(const RowOperation& op, std::string_view row);

}  // namespace vorlet::columns
