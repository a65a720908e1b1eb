// One column call: the rows of every input array shared out in contiguous blocks over worker
// threads, each block written into buffers of its own (no two threads write the same byte), then
// joined in row order, so that the result is the same for any number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "columns/column_ops.h"
#include "columns/page_buffer.h"
#include "columns/parallel.h"
#include "columns/text_input.h"

namespace vorlet::columns {

// A finished column, as Arrow lays it out.
struct ResultColumn {
    enum class Type : std::uint8_t { utf8, large_utf8, int64 };

    Type type = Type::utf8;
    std::int64_t length = 0;
    std::int64_t null_count = 0;
    PageBuffer validity;  // empty when no row is null
    PageBuffer offsets;   // or the counts
    PageBuffer data;      // empty for counts

    // "u", "U" or "l".
    const char* format() const;
};

// The type of the result of `op` over arrays of type `input`: counts are int64; text keeps the
// width of the input's offsets, and views (which carry no offsets) give 64-bit ones.
ResultColumn::Type result_type(const RowOperation& op, TextType input);

struct RunSettings {
    unsigned threads = 1;
    bool errors_as_nulls = false;  // else the first row that cannot be read ends the call
};

struct RunOutcome {
    enum class Kind : std::uint8_t {
        done,
        row_failed,       // `row` could not be read, with the reader's `message`
        outside_buffers,  // `row` reaches outside its array's buffers; nothing was read
        not_utf8,         // `row` of a string array is not UTF-8
        too_large,        // the text passes what 32-bit offsets reach
        stopped,          // poll asked to stop
    };
    Kind kind = Kind::done;
    std::optional<ResultColumn> column;  // when done
    std::int64_t row = -1;               // counted across the arrays, from 0
    std::string message;
};

// Runs `op` over the rows of `arrays` (all of type `input`), in order. poll is called from the
// calling thread between blocks or while it waits; false stops the run. No row is read before
// every row's offsets were checked.
RunOutcome run_column(std::span<const TextArray> arrays, TextType input, const RowOperation& op,
                      const RunSettings& settings, const std::function<bool()>& poll);

}  // namespace vorlet::columns
