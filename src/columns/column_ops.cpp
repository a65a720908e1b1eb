#include "columns/column_ops.h"

#include <cstring>
#include <memory>
#include <utility>
#include <variant>

#include "columns/strip_utf8.h"
#include "columns/utf8_check.h"
#include "model/text.h"
#include "scan/utf8.h"
#include "write/json_layout.h"
#include "write/json_units.h"

namespace vorlet::columns {
namespace {

void append(PageBuffer& out, std::string_view s) {
    if (s.empty()) return;
    std::memcpy(out.room(s.size()), s.data(), s.size());
    out.set_size(out.size() + s.size());
}

// The compact JSON writer's layout (Vorlet.to_json's), written as UTF-8 into the block.
struct JsonSink {
    PageBuffer& out;
    void append_piece(const json_layout::Piece& p) { append(out, p.text()); }
    void push_back(char c) { append(out, std::string_view(&c, 1)); }
    void append_escaped(std::string_view s) {
        json_units::for_each_run(
            s, [&](std::string_view run) { append(out, run); },
            [&](const json_units::Escape& e) { append(out, std::string_view(e.text, e.size)); });
    }
};

std::variant<Vorlet, ReadError> read_row(const RowOperation& op, std::string_view row) {
    switch (op.form) {
        case TextForm::json:
            return read_json(row, op.read);
        case TextForm::legacy:
            return read_legacy(row, CodeChar::section);
        case TextForm::nbt:
            return read_nbt(row, op.read);
        default:
            return read_snbt(row, op.read);
    }
}

char32_t code_point(CodeChar c) {
    return c == CodeChar::section ? U'\u00a7' : U'&';
}

void write_text(const RowOperation& op, const Vorlet& text, PageBuffer& out) {
    switch (op.operation) {
        case Operation::html:
            return append(out, to_html(text, op.classes));
        case Operation::ansi:
            return append(out, to_ansi(text, op.colors));
        case Operation::legacy:
            return append(out, to_legacy(text, code_point(op.code_char)));
        case Operation::json: {
            JsonSink sink{out};
            return json_layout::append_text(sink, text);
        }
        default:
            return append(out, text.text());
    }
}

// Without "§" codes straight into the block, which never holds more than the row.
RowStatus strip_into(std::string_view row, PageBuffer& out) {
    char* end = strip_section_codes(row, out.room(row.size() + kStripSlack));
    if (end == nullptr) return RowStatus::not_utf8;
    out.set_end(end);
    return RowStatus::ok;
}

}  // namespace

RowStatus write_row(const RowOperation& op, std::string_view row, PageBuffer& out,
                    std::string& error) {
    if (op.operation == Operation::strip_codes && op.code_char == CodeChar::section) {
        return strip_into(row, out);
    }
    if (!op.reads_bytes() && !valid_utf8(row)) return RowStatus::not_utf8;
    if (op.operation == Operation::strip_codes) {
        // "&" codes are what read_legacy reads as codes, hex forms included: no other scan
        // knows them.
        append(out, read_legacy(row, op.code_char).text());
        return RowStatus::ok;
    }
    std::variant<Vorlet, ReadError> read = read_row(op, row);
    if (auto* failed = std::get_if<ReadError>(&read)) {
        error = std::move(failed->message);
        return RowStatus::failed;
    }
    write_text(op, std::get<Vorlet>(read), out);
    return RowStatus::ok;
}

bool sized_by_measuring(const RowOperation& op) {
    return op.operation == Operation::strip_codes && op.code_char == CodeChar::section;
}

std::int64_t measure_row(const RowOperation&, std::string_view row) {
    return measure_section_stripped(row);
}

void write_measured_row(const RowOperation&, std::string_view row, char* out, bool slack) {
    static_assert(kWriteSlack >= kStripSlack);
    // Measuring checked the row's UTF-8.
    if (slack) {
        strip_section_codes<false>(row, out);
        return;
    }
    char small[4096];
    std::unique_ptr<char[]> large;
    char* room = small;
    if (row.size() + kStripSlack > sizeof small) {
        large.reset(new char[row.size() + kStripSlack]);
        room = large.get();
    }
    const char* end = strip_section_codes<false>(row, room);
    std::memcpy(out, room, static_cast<std::size_t>(end - room));
}

std::int64_t count_row(const RowOperation& op, std::string_view row) {
    if (op.code_char == CodeChar::section) return count_section_visible(row);
    if (!valid_utf8(row)) return -1;
    return static_cast<std::int64_t>(utf8::count_scalars(read_legacy(row, op.code_char).text()));
}

}  // namespace vorlet::columns
