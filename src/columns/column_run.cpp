#include "columns/column_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

namespace vorlet::columns {
namespace {

// Blocks start at multiples of this many rows of their array.
constexpr std::int64_t kRowAlign = 64;
// A block holds about this much input: enough to keep a thread busy for a while, little enough
// to share out evenly. A block whose text is written into a buffer of its own holds less, so
// that the buffers being joined into the result (kJoinBytes at most) add little to its memory.
constexpr std::uint64_t kMinBlockBytes = std::uint64_t{64} << 10;
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kMaxBufferedBlockBytes = std::uint64_t{1} << 20;
constexpr std::size_t kJoinBytes = std::size_t{8} << 20;
// Blocks per thread at least, where there are rows enough, so that threads finish together.
constexpr std::uint64_t kBlocksPerThread = 4;
constexpr std::int64_t kMaxOffset32 = std::numeric_limits<std::int32_t>::max();

struct Block {
    std::size_t array;
    std::int64_t begin, end;  // rows of the array
    std::int64_t first_row;   // of the result
};

struct BlockResult {
    PageBuffer data;                  // the text, unless it is measured first
    std::int64_t bytes = 0;           // of text
    std::vector<std::uint8_t> valid;  // bit k: row first_row + k is not null
    std::int64_t nulls = 0;
    RunOutcome::Kind problem = RunOutcome::Kind::done;
    std::int64_t problem_row = -1;  // of the result
    std::string message;

    void set_null(std::int64_t k) {
        valid[static_cast<std::size_t>(k >> 3)] &= static_cast<std::uint8_t>(~(1u << (k & 7)));
        ++nulls;
    }
    void note(RunOutcome::Kind kind, std::int64_t row, std::string text) {
        if (problem != RunOutcome::Kind::done) return;
        problem = kind;
        problem_row = row;
        message = std::move(text);
    }
};

// One block per array for one thread, whose text then needs no joining; else blocks of about
// the same input, several for each thread.
std::vector<Block> plan_blocks(std::span<const TextArray> arrays, unsigned threads,
                               std::uint64_t max_block_bytes) {
    std::uint64_t rows = 0, bytes = 0;
    for (const TextArray& a : arrays) {
        rows += static_cast<std::uint64_t>(a.length());
        bytes += a.bytes_hint(0, a.length());
    }
    std::vector<Block> blocks;
    if (rows == 0) return blocks;
    const std::uint64_t average = std::max<std::uint64_t>(1, bytes / rows);
    const std::uint64_t target = std::clamp(bytes / (std::uint64_t{threads} * kBlocksPerThread),
                                            kMinBlockBytes, max_block_bytes);
    const auto aligned =
        static_cast<std::int64_t>((target / average + kRowAlign - 1) / kRowAlign * kRowAlign);
    const std::int64_t step =
        threads == 1 ? std::numeric_limits<std::int64_t>::max() : std::max(kRowAlign, aligned);
    std::int64_t first_row = 0;
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        const std::int64_t n = arrays[i].length();
        for (std::int64_t begin = 0; begin < n; begin += std::min(step, n - begin)) {
            const std::int64_t end = begin + std::min(step, n - begin);
            blocks.push_back({i, begin, end, first_row + begin});
        }
        first_row += n;
    }
    return blocks;
}

// The result's offsets, 32 or 64 bits wide.
struct Offsets {
    char* base;
    bool wide;

    std::int64_t get(std::int64_t i) const {
        return wide ? reinterpret_cast<const std::int64_t*>(base)[i]
                    : reinterpret_cast<const std::int32_t*>(base)[i];
    }
    void set(std::int64_t i, std::int64_t value) const {
        if (wide) {
            reinterpret_cast<std::int64_t*>(base)[i] = value;
        } else {
            reinterpret_cast<std::int32_t*>(base)[i] = static_cast<std::int32_t>(value);
        }
    }
    void add(std::int64_t from, std::int64_t to, std::int64_t amount) const {
        if (amount == 0) return;
        if (wide) {
            auto* o = reinterpret_cast<std::int64_t*>(base);
            for (std::int64_t i = from; i < to; ++i) o[i] += amount;
        } else {
            auto* o = reinterpret_cast<std::int32_t*>(base);
            const auto a = static_cast<std::int32_t>(amount);
            for (std::int64_t i = from; i < to; ++i) o[i] += a;
        }
    }
};

class ColumnRun {
  public:
    ColumnRun(std::span<const TextArray> arrays, TextType input, const RowOperation& op,
              const RunSettings& settings, const std::function<bool()>& poll)
        : arrays_(arrays),
          op_(op),
          settings_(settings),
          poll_(poll),
          blocks_(plan_blocks(arrays, settings.threads,
                              op.gives_counts() || sized_by_measuring(op)
                                  ? kMaxBlockBytes
                                  : kMaxBufferedBlockBytes)),
          results_(blocks_.size()) {
        // One block writes straight into its buffer, which becomes the result's.
        measured_ = sized_by_measuring(op) && blocks_.size() > 1;
        column_.type = result_type(op, input);
        for (const TextArray& a : arrays) column_.length += a.length();
    }

    RunOutcome run() {
        if (!parallel([this](std::size_t i) { check(i); })) return stopped();
        if (const BlockResult* r = first_problem()) return outcome_of(*r);
        make_offsets();
        if (!parallel([this](std::size_t i) { compute(i); })) return stopped();
        if (std::any_of(results_.begin(), results_.end(), [](const BlockResult& r) {
                return r.problem == RunOutcome::Kind::too_large;
            })) {
            return too_large();
        }
        if (!settings_.errors_as_nulls) {
            if (const BlockResult* r = first_problem()) return outcome_of(*r);
        }
        if (!op_.gives_counts()) {
            if (!join_text()) return too_large();
            if (!parallel([this](std::size_t i) { join_block(i); }, join_threads())) {
                return stopped();
            }
        }
        join_validity();
        RunOutcome out;
        out.column = std::move(column_);
        return out;
    }

  private:
    bool wide() const { return column_.type != ResultColumn::Type::utf8; }

    bool parallel(const std::function<void(std::size_t)>& work) {
        return parallel(work, settings_.threads);
    }
    bool parallel(const std::function<void(std::size_t)>& work, unsigned threads) {
        return run_parallel(blocks_.size(), threads, work, poll_, progress_);
    }

    static RunOutcome stopped() {
        RunOutcome out;
        out.kind = RunOutcome::Kind::stopped;
        return out;
    }
    static RunOutcome too_large() {
        RunOutcome out;
        out.kind = RunOutcome::Kind::too_large;
        return out;
    }
    static RunOutcome outcome_of(const BlockResult& r) {
        RunOutcome out;
        out.kind = r.problem;
        out.row = r.problem_row;
        out.message = r.message;
        return out;
    }
    const BlockResult* first_problem() const {
        for (const BlockResult& r : results_) {
            if (r.problem != RunOutcome::Kind::done) return &r;
        }
        return nullptr;
    }

    void check(std::size_t i) {
        const Block& b = blocks_[i];
        const std::int64_t bad = arrays_[b.array].first_outside(b.begin, b.end);
        if (bad >= 0) {
            results_[i].note(RunOutcome::Kind::outside_buffers, b.first_row + bad - b.begin, {});
        }
    }

    void make_offsets() {
        const auto rows = static_cast<std::size_t>(column_.length);
        // Counts, or one offset more than rows.
        const std::size_t width = op_.gives_counts() || wide() ? 8 : 4;
        const std::size_t entries = op_.gives_counts() ? rows : rows + 1;
        column_.offsets.reserve(std::max<std::size_t>(1, entries * width));
        column_.offsets.advise_large_pages();
        column_.offsets.set_size(entries * width);  // zero: the first offset among them
    }

    // The earliest block that failed, for a run that ends at the first failure: blocks after it
    // need not run, blocks before it must, as one of them may fail earlier.
    void note_failed(std::size_t i) {
        std::size_t seen = first_failed_.load(std::memory_order_relaxed);
        while (i < seen && !first_failed_.compare_exchange_weak(seen, i)) {
        }
    }

    void compute(std::size_t i) {
        if (!settings_.errors_as_nulls && i > first_failed_.load(std::memory_order_relaxed)) {
            return;
        }
        const Block& b = blocks_[i];
        const TextArray& array = arrays_[b.array];
        BlockResult& r = results_[i];
        const std::int64_t rows = b.end - b.begin;
        r.valid.assign(static_cast<std::size_t>((rows + 7) / 8), 0xFF);
        const bool counts = op_.gives_counts();
        const Offsets offsets{column_.offsets.data(), wide()};
        auto* values = reinterpret_cast<std::int64_t*>(column_.offsets.data());
        if (!counts && !measured_) {
            r.data.reserve(std::max<std::uint64_t>(4096, array.bytes_hint(b.begin, b.end)));
            // The one block's buffer becomes the result's, filled but for its end.
            if (blocks_.size() == 1) r.data.advise_large_pages();
        }
        std::string error;
        for (std::int64_t k = 0; k < rows; ++k) {
            if (progress_.stopping()) return;
            const std::int64_t row = b.first_row + k;
            if (array.is_null(b.begin + k)) {
                r.set_null(k);
            } else {
                const std::string_view text = array.row(b.begin + k);
                RowStatus status = RowStatus::ok;
                if (counts) {
                    const std::int64_t n = count_row(op_, text);
                    values[row] = n < 0 ? 0 : n;
                    if (n < 0) status = RowStatus::not_utf8;
                } else if (measured_) {
                    const std::int64_t n = measure_row(op_, text);
                    if (n < 0) status = RowStatus::not_utf8;
                    r.bytes += std::max<std::int64_t>(n, 0);
                } else {
                    status = write_row(op_, text, r.data, error);
                }
                if (status != RowStatus::ok) {
                    if (status == RowStatus::failed) {
                        r.note(RunOutcome::Kind::row_failed, row, std::move(error));
                    } else {
                        r.note(RunOutcome::Kind::not_utf8, row, {});
                    }
                    r.set_null(k);
                    if (!settings_.errors_as_nulls) return note_failed(i);
                }
            }
            if (counts) continue;
            const auto size = measured_ ? r.bytes : static_cast<std::int64_t>(r.data.size());
            if (!wide() && size > kMaxOffset32) {
                r.problem = RunOutcome::Kind::too_large;
                progress_.stop();
                return;
            }
            offsets.set(row + 1, size);
        }
    }

    // Makes room for every block's text: false when it passes what 32-bit offsets reach.
    bool join_text() {
        std::int64_t total = 0;
        bases_.resize(results_.size());
        for (std::size_t i = 0; i < results_.size(); ++i) {
            BlockResult& r = results_[i];
            if (!measured_) r.bytes = static_cast<std::int64_t>(r.data.size());
            bases_[i] = total;
            total += r.bytes;
        }
        if (!wide() && total > kMaxOffset32) return false;
        if (results_.size() == 1) {
            column_.data = std::move(results_[0].data);  // already in place
        } else if (total > 0) {
            column_.data.reserve(static_cast<std::size_t>(total) + (measured_ ? kWriteSlack : 0));
            column_.data.advise_large_pages();
            column_.data.set_size(static_cast<std::size_t>(total));
        }
        return true;
    }

    // Threads for joining: buffered blocks in flight at once hold at most about kJoinBytes.
    unsigned join_threads() const {
        if (measured_) return settings_.threads;
        std::int64_t largest = 1;
        for (const BlockResult& r : results_) largest = std::max(largest, r.bytes);
        const auto fit = static_cast<std::int64_t>(kJoinBytes) / largest;
        return static_cast<unsigned>(std::clamp<std::int64_t>(fit, 1, settings_.threads));
    }

    // A block's text written or moved to its place, its offsets made the result's.
    void join_block(std::size_t i) {
        const Block& b = blocks_[i];
        BlockResult& r = results_[i];
        char* const out = column_.data.data() + bases_[i];
        if (measured_) {
            write_measured(b, r, out);
        } else if (results_.size() > 1 && r.bytes > 0) {
            std::memcpy(out, r.data.data(), static_cast<std::size_t>(r.bytes));
        }
        r.data.release();
        const Offsets offsets{column_.offsets.data(), wide()};
        offsets.add(b.first_row + 1, b.first_row + (b.end - b.begin) + 1, bases_[i]);
    }

    // The block's rows, measured before, written at `out`; a row may overwrite what follows
    // it but for the last rows of a block, whose next bytes another thread may be writing. The
    // last block's may: the result has room past its end.
    void write_measured(const Block& b, const BlockResult& r, char* out) {
        const TextArray& array = arrays_[b.array];
        const Offsets offsets{column_.offsets.data(), wide()};
        const bool last = &r == &results_.back();
        std::int64_t start = 0;
        for (std::int64_t k = 0; k < b.end - b.begin; ++k) {
            const std::int64_t end = offsets.get(b.first_row + k + 1);
            if (end > start) {
                const bool slack = last || end + static_cast<std::int64_t>(kWriteSlack) <= r.bytes;
                write_measured_row(op_, array.row(b.begin + k), out + start, slack);
            }
            start = end;
        }
    }

    void join_validity() {
        std::int64_t nulls = 0;
        for (const BlockResult& r : results_) nulls += r.nulls;
        column_.null_count = nulls;
        if (nulls == 0) return;
        const auto bytes = static_cast<std::size_t>((column_.length + 7) / 8);
        column_.validity.reserve(bytes);
        column_.validity.set_size(bytes);
        auto* out = reinterpret_cast<std::uint8_t*>(column_.validity.data());
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const Block& b = blocks_[i];
            const std::vector<std::uint8_t>& valid = results_[i].valid;
            const std::int64_t rows = b.end - b.begin;
            if (b.first_row % 8 == 0) {
                const auto whole = static_cast<std::size_t>(rows / 8);
                std::memcpy(out + b.first_row / 8, valid.data(), whole);
                if (rows % 8 != 0) {
                    const auto mask = static_cast<std::uint8_t>((1u << (rows % 8)) - 1);
                    out[b.first_row / 8 + whole] |= valid[whole] & mask;
                }
                continue;
            }
            for (std::int64_t k = 0; k < rows; ++k) {
                if ((valid[static_cast<std::size_t>(k >> 3)] >> (k & 7)) & 1) {
                    const std::int64_t row = b.first_row + k;
                    out[row >> 3] |= static_cast<std::uint8_t>(1u << (row & 7));
                }
            }
        }
    }

    std::span<const TextArray> arrays_;
    const RowOperation& op_;
    const RunSettings& settings_;
    const std::function<bool()>& poll_;
    std::vector<Block> blocks_;
    std::vector<BlockResult> results_;
    std::vector<std::int64_t> bases_;
    bool measured_ = false;  // blocks measure their text first, then write it in place
    ResultColumn column_;
    Progress progress_;
    std::atomic<std::size_t> first_failed_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

const char* ResultColumn::format() const {
    switch (type) {
        case Type::utf8:
            return "u";
        case Type::large_utf8:
            return "U";
        default:
            return "l";
    }
}

ResultColumn::Type result_type(const RowOperation& op, TextType input) {
    if (op.gives_counts()) return ResultColumn::Type::int64;
    return input.layout == TextLayout::offsets32 ? ResultColumn::Type::utf8
                                                 : ResultColumn::Type::large_utf8;
}

RunOutcome run_column(std::span<const TextArray> arrays, TextType input, const RowOperation& op,
                      const RunSettings& settings, const std::function<bool()>& poll) {
    return ColumnRun(arrays, input, op, settings, poll).run();
}

}  // namespace vorlet::columns
