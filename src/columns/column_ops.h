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

enum class RowStatus : std::uint8_t { ok, failed, not_utf8 };

// Appends the row's result to `out`; `failed` with the reader's message in `error` when the
// row cannot be read. Rows of an operation that does not read bytes must be UTF-8, and are
// checked here (by the stripping itself where it can).
RowStatus write_row(const RowOperation& op, std::string_view row, PageBuffer& out,
                    std::string& error);
// Whether a pass much cheaper than the operation finds the size of each row's result (stripping
// "§" codes), so that threads can write the rows straight into the result once it is known.
bool sized_by_measuring(const RowOperation& op);
// The bytes write_row would append for the row, or -1 when it is not UTF-8.
std::int64_t measure_row(const RowOperation& op, std::string_view row);
// Writes the row's result, of the size measured (which found it UTF-8), at `out`. With `slack`,
// up to kWriteSlack bytes after it may be overwritten.
inline constexpr std::size_t kWriteSlack = 16;
void write_measured_row(const RowOperation& op, std::string_view row, char* out, bool slack);

// The row's count, for an operation that gives counts; -1 when the row is not UTF-8.
std::int64_t count_row(const RowOperation& op, std::string_view row);

}  // namespace vorlet::columns
