#include "columns/column_ops.h"

#include <cstring>
#include <utility>
#include <variant>

#include "model/text.h"
#include "scan/legacy_scan.h"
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

// Without "§" codes straight into the block: it never holds more than the row.
void strip_section_codes(std::string_view row, PageBuffer& out) {
    char* end = out.room(row.size());
    for_each_visible_run(row, [&end](std::string_view run) {
        std::memcpy(end, run.data(), run.size());
        end += run.size();
    });
    out.set_end(end);
}

}  // namespace

bool write_row(const RowOperation& op, std::string_view row, PageBuffer& out, std::string& error) {
    if (op.operation == Operation::strip_codes) {
        // "&" codes are what read_legacy reads as codes, hex forms included: no other scan
        // knows them.
        if (op.code_char == CodeChar::section) {
            strip_section_codes(row, out);
        } else {
            append(out, read_legacy(row, op.code_char).text());
        }
        return true;
    }
    std::variant<Vorlet, ReadError> read = read_row(op, row);
    if (auto* failed = std::get_if<ReadError>(&read)) {
        error = std::move(failed->message);
        return false;
    }
    write_text(op, std::get<Vorlet>(read), out);
    return true;
}

std::int64_t count_row(const RowOperation& op, std::string_view row) {
    if (op.code_char == CodeChar::section) {
        return static_cast<std::int64_t>(count_visible_chars(row));
    }
    return static_cast<std::int64_t>(utf8::count_scalars(read_legacy(row, op.code_char).text()));
}

}  // namespace vorlet::columns
