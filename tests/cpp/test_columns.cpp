/*
 * Checks columnar text processing against the per-row functions it must agree with. Rows given as
 * optional strings are laid out by hand in Arrow's C layout, viewed, run through an operation and
 * read back as optional strings for comparison. Layout faults come first, because bad lengths and
 * offsets have to be caught before text bytes are read. Several runs repeat with different thread
 * counts, since neither the result nor the reported row may depend on them. The parallel loop, the
 * growing buffer and the export, with its ownership rules, are then tested by themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "columns/arrow_export.h"
#include "columns/column_run.h"
#include "columns/page_buffer.h"
#include "columns/parallel.h"
#include "columns/strip_utf8.h"
#include "columns/text_input.h"
#include "columns/utf8_check.h"
#include "model/text.h"
#include "read/game_reading.h"
#include "read/json_component_testing.h"

namespace vorlet::columns {
namespace {

// A string array laid out by hand, as a producer lays one out; nullopt rows are null.
struct Strings {
    // Starts with 0 because Arrow keeps one offset more than there are rows: row i is the bytes
    // from offsets[i] up to offsets[i + 1].
    std::vector<std::int64_t> offsets{0};
    std::string data;
    std::vector<std::uint8_t> validity;
    std::vector<std::int32_t> offsets32;
    // The array points at this member, so replacing an entry here changes what later views of the
    // array read.
    const void* buffers[3] = {};
    ArrowArray array{};

    // A null row adds no bytes but still adds an offset, so its begin equals its end. The rows
    // "a", null, "bc" give the offsets 0, 1, 1, 3 and the validity byte 5, which is bits 0 and 2.
    explicit Strings(const std::vector<std::optional<std::string>>& rows) {
        // One bit per row, rounded up to whole bytes: 9 rows take (9 + 7) / 8 = 2 bytes. All bits
        // start as null, and the loop sets those of rows that have text.
        validity.assign((rows.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]) {
                data += *rows[i];
                validity[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
            }
            offsets.push_back(static_cast<std::int64_t>(data.size()));
        }
        // The narrow copy and the buffer pointers are made after the loop, because appending can
        // move a vector's or string's storage and would leave earlier pointers dangling.
        offsets32.assign(offsets.begin(), offsets.end());
        buffers[0] = validity.data();
        buffers[1] = offsets32.data();
        buffers[2] = data.data();
        array.length = static_cast<std::int64_t>(rows.size());
        // In Arrow's C interface -1 means the nulls were not counted, so whoever needs the number
        // has to take it from the validity bits.
        array.null_count = -1;
        array.n_buffers = 3;
        array.buffers = buffers;
    }
    // A copied array would still point at the buffers of the object it was copied from.
    Strings(const Strings&) = delete;

    // Asking for 64-bit offsets repoints buffers[1] and leaves it so; use one Strings object with
    // one offset width. A refused layout is thrown, which fails the test with the message instead
    // of going on without a view.
    TextArray view(TextType type = {TextLayout::offsets32, false}) {
        if (type.layout == TextLayout::offsets64) buffers[1] = offsets.data();
        auto v = TextArray::view(array, type);
        if (auto* problem = std::get_if<std::string>(&v)) throw std::runtime_error(*problem);
        return std::get<TextArray>(v);
    }
};

// The poll for runs that should reach their end: it answers true, meaning carry on.
const std::function<bool()> kGoOn = [] { return true; };

// The way back from a result to the form the rows were given in. It suits text results; a count
// column keeps its numbers in the offsets buffer and has no text to slice.
std::vector<std::optional<std::string>> rows_of(const ResultColumn& c) {
    std::vector<std::optional<std::string>> rows;
    for (std::int64_t i = 0; i < c.length; ++i) {
        const auto* bits = reinterpret_cast<const std::uint8_t*>(c.validity.data());
        // The bitmap is looked at when there are nulls, so a column without them may leave it
        // empty. Bits run from the lowest up: row 10 is bit 2 of byte 1.
        if (c.null_count > 0 && ((bits[i / 8] >> (i % 8)) & 1) == 0) {
            rows.emplace_back();
            continue;
        }
        std::int64_t begin, end;
        // The column type decides the width of the offsets. Reading 32-bit offsets through a
        // 64-bit pointer would fuse two of them into one.
        if (c.type == ResultColumn::Type::utf8) {
            const auto* o = reinterpret_cast<const std::int32_t*>(c.offsets.data());
            begin = o[i], end = o[i + 1];
        } else {
            const auto* o = reinterpret_cast<const std::int64_t*>(c.offsets.data());
            begin = o[i], end = o[i + 1];
        }
        rows.emplace_back(
            std::string(c.data.data() + begin, static_cast<std::size_t>(end - begin)));
    }
    return rows;
}

// Enough rows for many blocks: every 7th null, every 5th with codes, some not ASCII.
std::vector<std::optional<std::string>> chat_rows(std::size_t n) {
    std::vector<std::optional<std::string>> rows;
    for (std::size_t i = 0; i < n; ++i) {
        // Rows 3, 10, 17 and so on. This test comes first, so row 10 is null although 10 is also a
        // multiple of 5.
        if (i % 7 == 3) {
            rows.emplace_back();
        } else {
            std::string row = "line " + std::to_string(i) + " of the chat log";
            // Puts codes at both ends and adds characters of two and three bytes, so byte counts
            // and character counts differ in these rows.
            if (i % 5 == 0) row = "\u00a7c\u00a7l" + row + " \u00a7r\u00e9t\u00e9 \u2605";
            rows.emplace_back(row);
        }
    }
    return rows;
}

// Sets the operation and the form and leaves the other options at their defaults. The strip and
// count tests keep the json form although their rows are not JSON.
RowOperation op_of(Operation operation, TextForm form = TextForm::json) {
    RowOperation op;
    op.operation = operation;
    op.form = form;
    return op;
}

// ---- types and shapes -----------------------------------------------------------------------

TEST(ColumnTypes, FormatStringsOfText) {
    struct Case {
        const char* format;
        std::optional<TextType> type;
    };
    // In Arrow's format strings a capital means 64-bit offsets, a leading v means views, and z is
    // binary where u is text; binary sets the flag. "uu" makes sure that the whole string is
    // matched, not just its first letter.
    const Case cases[] = {
        {"u", TextType{TextLayout::offsets32, false}},
        {"U", TextType{TextLayout::offsets64, false}},
        {"vu", TextType{TextLayout::views, false}},
        {"z", TextType{TextLayout::offsets32, true}},
        {"Z", TextType{TextLayout::offsets64, true}},
        {"vz", TextType{TextLayout::views, true}},
        {"l", std::nullopt},
        {"+s", std::nullopt},
        {"", std::nullopt},
        {"uu", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(text_type(c.format), c.type) << c.format;
}

TEST(ColumnShapes, RefusedBeforeAnyRowIsRead) {
    Strings s({"a", "b"});
    ArrowArray a = s.array;
    const TextType type{TextLayout::offsets32, false};
    // Takes the struct by value, so a case can go on changing its own copy. Being refused means
    // that view() returned a message instead of an array.
    const auto refused = [&](ArrowArray array) {
        return std::holds_alternative<std::string>(TextArray::view(array, type));
    };
    EXPECT_FALSE(refused(a));
    a.length = -1;
    EXPECT_TRUE(refused(a));
    // Each fault starts from the intact array again, so a refusal can come from that fault alone.
    a = s.array;
    // With the length of 2 the last row would end at INT64_MAX + 1, so offset plus length cannot
    // be computed without overflow.
    a.offset = INT64_MAX - 1;
    EXPECT_TRUE(refused(a));
    a = s.array;
    // An array with offsets needs three buffers: validity, offsets and data.
    a.n_buffers = 2;
    EXPECT_TRUE(refused(a));
    // A null validity pointer is allowed and means no nulls; the missing offsets are what gets
    // this array refused.
    const void* no_offsets[3] = {nullptr, nullptr, s.data.data()};
    a = s.array;
    a.buffers = no_offsets;
    EXPECT_TRUE(refused(a));
    a.length = 0;  // no row, nothing to read
    EXPECT_FALSE(refused(a));
}

TEST(ColumnShapes, OffsetsThatLeaveTheBuffer) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> offsets;
        // The index of the first row whose range is not usable, or -1 when all rows asked about
        // are fine.
        std::int64_t first_outside;
    };
    // The offsets 0, 4, 2, 5 make row 1 run from 4 back to 2, so the answer is 1. In the last case
    // rows 0 and 1 are fine and row 2 runs from 2 to 1.
    const Case cases[] = {
        {"in order", {0, 2, 2, 5}, -1},
        {"decreasing", {0, 4, 2, 5}, 1},
        {"negative first", {-3, 1, 2, 5}, 0},
        {"decreasing at the end", {0, 1, 2, 1}, 2},
    };
    std::string data = "hello";
    for (const Case& c : cases) {
        // No validity buffer, so no row is null and none can be passed over by the check.
        const void* buffers[3] = {nullptr, c.offsets.data(), data.data()};
        ArrowArray a{};
        a.length = 3;
        a.n_buffers = 3;
        a.buffers = buffers;
        const TextArray t = std::get<TextArray>(TextArray::view(a, {TextLayout::offsets32, false}));
        EXPECT_EQ(t.first_outside(0, 3), c.first_outside) << c.name;
    }
    // No data buffer: only empty rows are inside it.
    const std::vector<std::int32_t> offsets = {0, 0, 3};
    const void* buffers[3] = {nullptr, offsets.data(), nullptr};
    ArrowArray a{};
    a.length = 2;
    a.n_buffers = 3;
    a.buffers = buffers;
    const TextArray t = std::get<TextArray>(TextArray::view(a, {TextLayout::offsets32, false}));
    // Row 0 runs from 0 to 0 and needs no data. Row 1 claims three bytes of a buffer that is not
    // there, so widening the range to two rows finds it.
    EXPECT_EQ(t.first_outside(0, 1), -1);
    EXPECT_EQ(t.first_outside(0, 2), 1);
}

// A view: the length, then the inline bytes or prefix, buffer index and offset.
std::array<std::int32_t, 4> view(std::int32_t length, std::int32_t buffer, std::int32_t offset) {
    // The prefix is left at 0 rather than set to the text's first bytes; the case expected to be
    // inside shows that the bounds check does not compare it.
    return {length, 0, buffer, offset};
}

TEST(ColumnShapes, ViewsCheckedAgainstTheirBuffers) {
    const std::string long_text = "a row longer than twelve bytes";
    // The views layout ends with a buffer of data buffer sizes, which lets a view be checked
    // against a real end; the offset layouts carry no such size.
    const std::int64_t sizes[1] = {static_cast<std::int64_t>(long_text.size())};
    const std::int32_t n = static_cast<std::int32_t>(long_text.size());
    struct Case {
        const char* name;
        std::array<std::int32_t, 4> view;
        bool inside;
    };
    // The text has 30 bytes, so length 30 at offset 1 would end at 31, one past the buffer. The
    // negative offset uses length 13, the shortest that is not held inline, because an inline view
    // has no buffer or offset to check.
    const Case cases[] = {
        {"whole buffer", view(n, 0, 0), true},       {"inline", {5, 0x6c6c6568, 0x6f, 0}, true},
        {"past the end", view(n, 0, 1), false},      {"negative length", view(-1, 0, 0), false},
        {"no such buffer", view(n, 1, 0), false},    {"negative buffer", view(n, -1, 0), false},
        {"negative offset", view(13, 0, -1), false},
    };
    for (const Case& c : cases) {
        const std::uint8_t valid = 1;
        const void* buffers[4] = {&valid, c.view.data(), long_text.data(), sizes};
        ArrowArray a{};
        a.length = 1;
        a.n_buffers = 4;
        a.buffers = buffers;
        const TextArray t = std::get<TextArray>(TextArray::view(a, {TextLayout::views, false}));
        EXPECT_EQ(t.first_outside(0, 1), c.inside ? -1 : 0) << c.name;
        if (c.inside) {
            EXPECT_EQ(t.row(0).size(), static_cast<std::size_t>(c.view[0])) << c.name;
        }
        // A null row's view is never looked at.
        const std::uint8_t null = 0;
        // The array points at this table, so swapping one entry turns the row null. Views that
        // were just found outside must now pass.
        buffers[0] = &null;
        const TextArray nulls = std::get<TextArray>(TextArray::view(a, {TextLayout::views, false}));
        EXPECT_EQ(nulls.first_outside(0, 1), -1) << c.name;
    }
}

// ---- stripping ------------------------------------------------------------------------------

// The column's stripping walks its own way: it must keep what strip_codes keeps, on texts made
// of the pieces where the walk could go wrong (codes at block edges, a last lone "§", code
// characters of every length, "\xc2" not starting "§").
TEST(ColumnStripping, KeepsWhatStripCodesKeeps) {
    const std::string pieces[] = {
        "a",      "hello ", "\u00a7",     "\u00a7c",          "\u00a7\u00a7",    "\u00e9",
        "\u00a2", "\u2605", "\U0001F600", "\u00a7\U0001F600", "0123456789abcdef"};
    // A fixed seed makes the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Between 0 and 23 pieces, so the empty text is covered as well.
        const int n = static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        // The output gets kStripSlack bytes more than the text. The returned end tells how much of
        // it is result; the buffer's size does not.
        std::string out(text.size() + kStripSlack, '\0');
        char* end = strip_section_codes(text, out.data());
        ASSERT_NE(end, nullptr) << text;
        EXPECT_EQ(std::string(out.data(), end), strip_codes(text)) << text;
        end = strip_section_codes<false>(text, out.data());  // trusting the UTF-8
        EXPECT_EQ(std::string(out.data(), end), strip_codes(text)) << text;
        // Measuring has to give exactly the number of bytes that stripping wrote, since a size
        // taken from it stands in for the real output.
        EXPECT_EQ(measure_section_stripped(text), end - out.data()) << text;
        EXPECT_EQ(count_section_visible(text), static_cast<std::int64_t>(count_visible_chars(text)))
            << text;
        EXPECT_TRUE(valid_utf8(text));
    }
}

// Bad bytes are reported in three ways: a null end pointer, a count of -1, and false from the
// validity check.
TEST(ColumnStripping, RefusesWhatIsNotUtf8) {
    // Covers a sequence cut off by the end, a lead byte without its continuation, a stray byte
    // after sixteen ASCII ones, and bad bytes right after a "§", where the code's own character is
    // being skipped.
    const std::string bad[] = {
        "\xff",           "abc\xc3",
        "\xc3(",          "\xed\xa0\x80",      // a surrogate
        "\xc0\xaf",       "\xf4\x90\x80\x80",  // overlong, past U+10FFFF
        "\u00a7\xff",     "0123456789abcdef\x80",
        "\u00a7\xe2\x98",
    };
    for (const std::string& text : bad) {
        std::string out(text.size() + kStripSlack, '\0');
        EXPECT_EQ(strip_section_codes(text, out.data()), nullptr) << text;
        EXPECT_EQ(count_section_visible(text), -1) << text;
        EXPECT_FALSE(valid_utf8(text)) << text;
    }
}

// ---- runs -----------------------------------------------------------------------------------

TEST(ColumnRuns, SameResultForAnyThreadCount) {
    const auto rows = chat_rows(30000);
    Strings s(rows);
    const TextArray arrays[] = {s.view()};
    // Worked out row by row without the column code, so each thread count is held to the same
    // reference and not just to the other runs.
    std::vector<std::optional<std::string>> expected;
    for (const auto& row : rows) {
        expected.push_back(row ? std::optional<std::string>(strip_codes(*row)) : std::nullopt);
    }
    for (unsigned threads : {1u, 2u, 8u}) {
        RunOutcome out = run_column(arrays, {TextLayout::offsets32, false},
                                    op_of(Operation::strip_codes), {threads, false}, kGoOn);
        ASSERT_EQ(out.kind, RunOutcome::Kind::done) << threads;
        EXPECT_EQ(out.column->type, ResultColumn::Type::utf8);
        // Nulls are the rows with i % 7 == 3. 30000 is 4285 * 7 + 5, and the last five rows
        // include one more, row 29998, which makes 4286.
        EXPECT_EQ(out.column->null_count, static_cast<std::int64_t>(30000 / 7 + 1));
        EXPECT_EQ(rows_of(*out.column), expected) << threads;
    }
}

TEST(ColumnRuns, SlicesAndChunksJoinInOrder) {
    const auto rows = chat_rows(9000);
    Strings s(rows);
    // Three slices of one array, at offsets that are not a multiple of 8: the validity of the
    // result is joined bit by bit there.
    TextArray parts[3];
    // 2999 leaves 7 when divided by 8 and 6003 leaves 3, so both inner cuts fall inside a validity
    // byte.
    const std::int64_t cuts[] = {0, 2999, 6003, 9000};
    std::vector<std::optional<std::string>> expected;
    for (int p = 0; p < 3; ++p) {
        // Copies the struct but shares the buffers; offset and length alone choose the slice.
        ArrowArray a = s.array;
        a.offset = cuts[p];
        a.length = cuts[p + 1] - cuts[p];
        // These views do not go through Strings::view, so the 64-bit offsets have to be put in
        // place here.
        s.buffers[1] = s.offsets.data();
        parts[p] = std::get<TextArray>(TextArray::view(a, {TextLayout::offsets64, false}));
    }
    for (const auto& row : rows) expected.push_back(row);
    RunOutcome out = run_column(parts, {TextLayout::offsets64, false},
                                op_of(Operation::plain_text, TextForm::legacy), {8, false}, kGoOn);
    ASSERT_EQ(out.kind, RunOutcome::Kind::done);
    EXPECT_EQ(out.column->type, ResultColumn::Type::large_utf8);
    std::vector<std::optional<std::string>> plain;
    // The reference reads each row as legacy text by itself and keeps nulls as nulls.
    for (const auto& row : rows) {
        plain.push_back(
            row ? std::optional<std::string>(read_legacy(*row, CodeChar::section).plain_text())
                : std::nullopt);
    }
    EXPECT_EQ(rows_of(*out.column), plain);
}

TEST(ColumnRuns, CountsAreInt64) {
    Strings s({"\u00a7ca\u00e9", std::nullopt, "", "\u00a7"});
    const TextArray arrays[] = {s.view()};
    RunOutcome out = run_column(arrays, {TextLayout::offsets32, false},
                                op_of(Operation::count_visible), {1, false}, kGoOn);
    ASSERT_EQ(out.kind, RunOutcome::Kind::done);
    EXPECT_EQ(out.column->type, ResultColumn::Type::int64);
    // Count results have no text, and their values lie in the offsets buffer, one int64 per row.
    const auto* counts = reinterpret_cast<const std::int64_t*>(out.column->offsets.data());
    // "§c" is dropped and "a" and "é" remain: two characters, though three bytes. The lone "§" in
    // row 3 counts as none.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 0);
    EXPECT_EQ(out.column->null_count, 1);
}

TEST(ColumnRuns, WritersAreThePerRowOnes) {
    const std::string json = R"({"text":"Hi","color":"red","extra":[{"text":" <b>","bold":true}]})";
    Strings s({json});
    const TextArray arrays[] = {s.view()};
    const Vorlet read = std::get<Vorlet>(read_json(json));
    struct Case {
        Operation op;
        std::string expected;
    };
    // op_of passes no writer options, so the arguments used here (inline styles, truecolor, "§")
    // also pin the defaults of RowOperation.
    const Case cases[] = {
        {Operation::plain_text, read.plain_text()},
        {Operation::html, to_html(read, false)},
        {Operation::ansi, to_ansi(read, AnsiColors::truecolor)},
        {Operation::legacy, to_legacy(read, U'\u00a7')},
        {Operation::json, json_testing::to_json(read)},
    };
    for (const Case& c : cases) {
        RunOutcome out =
            run_column(arrays, {TextLayout::offsets32, false}, op_of(c.op), {1, false}, kGoOn);
        ASSERT_EQ(out.kind, RunOutcome::Kind::done);
        EXPECT_EQ(rows_of(*out.column)[0], c.expected);
    }
}

// Rows that fail in several blocks: raising names the first, whatever the threads; nulls
// mode keeps going and nulls exactly those rows.
TEST(ColumnRuns, FirstFailingRowWhateverTheThreads) {
    std::vector<std::optional<std::string>> rows;
    for (int i = 0; i < 20000; ++i) {
        // 4998, 9997, 14996 and 19995 hold cut-off JSON: four rows, far enough apart for different
        // threads to meet them.
        rows.emplace_back(i % 4999 == 4998 ? std::string("{\"text\":") : std::string("\"row\""));
    }
    Strings s(rows);
    const TextArray arrays[] = {s.view()};
    for (unsigned threads : {1u, 2u, 8u}) {
        RunOutcome raised = run_column(arrays, {TextLayout::offsets32, false},
                                       op_of(Operation::plain_text), {threads, false}, kGoOn);
        EXPECT_EQ(raised.kind, RunOutcome::Kind::row_failed);
        // A later bad row may be reached sooner by another thread, but the lowest index has to
        // win.
        EXPECT_EQ(raised.row, 4998) << threads;
        EXPECT_NE(raised.message.find("invalid JSON"), std::string::npos) << raised.message;
        RunOutcome nulled = run_column(arrays, {TextLayout::offsets32, false},
                                       op_of(Operation::plain_text), {threads, true}, kGoOn);
        ASSERT_EQ(nulled.kind, RunOutcome::Kind::done);
        EXPECT_EQ(nulled.column->null_count, 4);
        const auto out = rows_of(*nulled.column);
        EXPECT_FALSE(out[4998]);
        // The row right after a failed one keeps its text, so nulling must not shift or lose its
        // neighbours.
        EXPECT_EQ(out[4999], "row");
    }
}

TEST(ColumnRuns, BytesThatAreNotUtf8) {
    Strings s({"fine", "\xc3(", "\xed\xa0\x80"});
    const TextArray arrays[] = {s.view()};
    RunOutcome out = run_column(arrays, {TextLayout::offsets32, false},
                                op_of(Operation::strip_codes), {1, false}, kGoOn);
    EXPECT_EQ(out.kind, RunOutcome::Kind::not_utf8);
    // Rows 1 and 2 are both malformed; without nulls mode the first one is named. With it, both
    // become null and the run finishes.
    EXPECT_EQ(out.row, 1);
    out = run_column(arrays, {TextLayout::offsets32, false}, op_of(Operation::strip_codes),
                     {1, true}, kGoOn);
    ASSERT_EQ(out.kind, RunOutcome::Kind::done);
    EXPECT_EQ(out.column->null_count, 2);
}

TEST(ColumnRuns, OutsideBuffersIsFoundBeforeReading) {
    auto rows = chat_rows(20000);
    Strings s(rows);
    // Changed in place after the layout was built: the buffer pointer still leads to this vector.
    // Row 14999 is not null (14999 % 7 is 5), so the check has to look at it.
    s.offsets32[15000] = s.offsets32[14999] - 1;  // row 14999 ends before it starts
    const TextArray arrays[] = {s.view()};
    for (unsigned threads : {1u, 8u}) {
        // Nulls mode is on and the run still fails: offsets that leave the buffer are a fault of
        // the array, not of one row's text.
        RunOutcome out = run_column(arrays, {TextLayout::offsets32, false},
                                    op_of(Operation::strip_codes), {threads, true}, kGoOn);
        EXPECT_EQ(out.kind, RunOutcome::Kind::outside_buffers);
        EXPECT_EQ(out.row, 14999);
    }
}

TEST(ColumnRuns, PollStopsTheRun) {
    // Long enough that a poll comes (one every 10 ms) before the end.
    Strings s(chat_rows(1000000));
    const TextArray arrays[] = {s.view()};
    for (unsigned threads : {1u, 4u}) {
        // Answers false the first time it is asked, so a single poll has to be enough to end the
        // run, with one thread or with four.
        const std::function<bool()> poll = [] { return false; };
        RowOperation op = op_of(Operation::html, TextForm::legacy);
        RunOutcome out =
            run_column(arrays, {TextLayout::offsets32, false}, op, {threads, false}, poll);
        EXPECT_EQ(out.kind, RunOutcome::Kind::stopped) << threads;
    }
}

TEST(ColumnRuns, EmptyInput) {
    // No arrays at all, which is less than one array of length 0. The result must still be a
    // proper column.
    RunOutcome out = run_column({}, {TextLayout::offsets32, false}, op_of(Operation::strip_codes),
                                {4, false}, kGoOn);
    ASSERT_EQ(out.kind, RunOutcome::Kind::done);
    EXPECT_EQ(out.column->length, 0);
    EXPECT_NE(out.column->offsets.data(), nullptr);  // the one offset
}

// ---- threads --------------------------------------------------------------------------------

TEST(ColumnThreads, EveryItemOnceAndErrorsRethrown) {
    for (unsigned threads : {1u, 8u}) {
        // The counters start at zero and are atomic because several threads write them. Adding
        // instead of setting a flag shows an item that ran twice as 2.
        std::vector<std::atomic<int>> seen(1000);
        Progress progress;
        EXPECT_TRUE(run_parallel(
            seen.size(), threads, [&](std::size_t i) { seen[i].fetch_add(1); }, kGoOn, progress));
        for (const auto& s : seen) EXPECT_EQ(s.load(), 1);

        // A second Progress, because the first belongs to a finished run. After the throw it has
        // to say stopping, and the exception has to reach the caller's thread.
        Progress failed;
        EXPECT_THROW(run_parallel(
                         1000, threads,
                         [](std::size_t i) {
                             if (i == 500) throw std::runtime_error("item");
                         },
                         kGoOn, failed),
                     std::runtime_error);
        EXPECT_TRUE(failed.stopping());
    }
}

// ---- buffers and export ---------------------------------------------------------------------

TEST(ColumnBuffers, GrowingKeepsTheBytes) {
    PageBuffer b(10);
    // room(n) hands out space for n bytes after the current size; set_size then makes the written
    // bytes count, so the next room starts behind them.
    std::memcpy(b.room(5), "hello", 5);
    b.set_size(5);
    // A megabyte on top of five bytes forces the buffer to grow. Storage may move, so pointers
    // from earlier calls are stale and data() is read again below.
    char* more = b.room(1 << 20);
    EXPECT_GE(b.capacity(), (1u << 20) + 5);
    EXPECT_EQ(std::string(b.data(), 5), "hello");
    EXPECT_EQ(more, b.data() + 5);
    b.release();
    EXPECT_EQ(b.data(), nullptr);
}

TEST(ColumnExport, ExportsHoldTheColumnUntilReleased) {
    Strings s({"a", std::nullopt});
    const TextArray arrays[] = {s.view()};
    RunOutcome out = run_column(arrays, {TextLayout::offsets32, false},
                                op_of(Operation::strip_codes), {1, false}, kGoOn);
    auto column = std::make_shared<const ResultColumn>(std::move(*out.column));
    ArrowArray array;
    export_array(column, &array);
    // The exported array holds a reference of its own, so the buffers outlive the caller's pointer
    // if need be.
    EXPECT_EQ(column.use_count(), 2);
    EXPECT_EQ(array.length, 2);
    EXPECT_EQ(array.null_count, 1);
    EXPECT_EQ(array.n_buffers, 3);
    EXPECT_NE(array.buffers[2], nullptr);
    array.release(&array);
    // A null release pointer is Arrow's mark for a released struct, and the reference goes with
    // it.
    EXPECT_EQ(array.release, nullptr);
    EXPECT_EQ(column.use_count(), 1);

    ArrowArrayStream stream;
    export_stream(column, &stream);
    ArrowSchema schema;
    ASSERT_EQ(stream.get_schema(&stream, &schema), 0);
    EXPECT_STREQ(schema.format, "u");
    schema.release(&schema);
    // The stream yields the column as one array. get_next overwrites the struct, so the array has
    // to be released before the next call or its reference would leak.
    ASSERT_EQ(stream.get_next(&stream, &array), 0);
    ASSERT_NE(array.release, nullptr);
    array.release(&array);
    ASSERT_EQ(stream.get_next(&stream, &array), 0);
    EXPECT_EQ(array.release, nullptr);  // the end
    // The count returns to 1 when both the stream and the array it gave out have let go.
    stream.release(&stream);
    EXPECT_EQ(column.use_count(), 1);
}

}  // namespace
}  // namespace vorlet::columns
