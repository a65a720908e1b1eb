// The storage of a Vorlet: its span records and its text in one heap block, so that a text
// costs one allocation however many spans it has. A short text (a chat line) is then one small
// block, which the allocator hands out and takes back quickly and in memory it reuses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vorlet {

// Records (a trivially copyable `Record`) at the start of the block, the text's bytes after
// their room. Either part grows on its own: a full part doubles (or takes what reserve asks
// for), moving both into a new block; room never shrinks.
template <class Record>
class SpanStore {
    static_assert(std::is_trivially_copyable_v<Record> &&
                  alignof(Record) <= alignof(std::max_align_t));

  public:
    SpanStore() noexcept = default;
    SpanStore(const SpanStore& other) { copy_from(other); }
    SpanStore(SpanStore&& other) noexcept { take(other); }
    SpanStore& operator=(const SpanStore& other) {
        if (this != &other) {
            spans_ = bytes_ = 0;
            copy_from(other);
        }
        return *this;
    }
    SpanStore& operator=(SpanStore&& other) noexcept {
        if (this != &other) {
            ::operator delete(block_);
            take(other);
        }
        return *this;
    }
    ~SpanStore() { ::operator delete(block_); }

    std::size_t spans() const noexcept { return spans_; }
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t span_room() const noexcept { return span_room_; }
    std::size_t byte_room() const noexcept { return byte_room_; }
    const Record* records() const noexcept { return block_; }
    Record* records() noexcept { return block_; }
    // Null while there is no block.
    const char* text() const noexcept { return reinterpret_cast<const char*>(block_ + span_room_); }
    char* text() noexcept { return reinterpret_cast<char*>(block_ + span_room_); }

    // Room for `spans` records and `bytes` bytes in all.
    void reserve(std::size_t spans, std::size_t bytes) {
        if (spans > span_room_ || bytes > byte_room_) {
            move_to(std::max(spans, span_room_), std::max(bytes, byte_room_));
        }
    }
    // Takes the first n bytes of the text's room as the text (n <= byte_room()): for a writer
    // that fills text() directly.
    void set_bytes(std::size_t n) noexcept { bytes_ = n; }
    // The same for the first n records (n <= span_room()).
    void set_spans(std::size_t n) noexcept { spans_ = n; }

    void push_record(const Record& r) {
        if (spans_ == span_room_) move_to(grown(span_room_, spans_ + 1), byte_room_);
        block_[spans_++] = r;
    }
    Record& last_record() noexcept { return block_[spans_ - 1]; }
    void append_text(const char* p, std::size_t n) {
        if (n == 0) return;  // p may then be null, which memcpy must not see
        if (n > byte_room_ - bytes_) move_to(span_room_, grown(byte_room_, bytes_ + n));
        std::memcpy(text() + bytes_, p, n);
        bytes_ += n;
    }

    friend bool operator==(const SpanStore& a, const SpanStore& b) {
        return a.spans_ == b.spans_ && a.bytes_ == b.bytes_ &&
               std::equal(a.block_, a.block_ + a.spans_, b.block_) &&
               (a.bytes_ == 0 || std::memcmp(a.text(), b.text(), a.bytes_) == 0);
    }

  private:
    static std::size_t grown(std::size_t room, std::size_t needed) noexcept {
        return std::max(needed, 2 * room);
    }
    void move_to(std::size_t span_room, std::size_t byte_room) {
        auto* const block =
            static_cast<Record*>(::operator new(span_room * sizeof(Record) + byte_room));
        if (spans_ > 0) std::memcpy(block, block_, spans_ * sizeof(Record));
        if (bytes_ > 0) std::memcpy(block + span_room, text(), bytes_);
        ::operator delete(block_);
        block_ = block;
        span_room_ = span_room;
        byte_room_ = byte_room;
    }
    void copy_from(const SpanStore& other) {
        reserve(other.spans_, other.bytes_);
        if (other.spans_ > 0) std::memcpy(block_, other.block_, other.spans_ * sizeof(Record));
        if (other.bytes_ > 0) std::memcpy(text(), other.text(), other.bytes_);
        spans_ = other.spans_;
        bytes_ = other.bytes_;
    }
    // Takes over other's block, leaving it empty.
    void take(SpanStore& other) noexcept {
        block_ = std::exchange(other.block_, nullptr);
        spans_ = std::exchange(other.spans_, 0);
        span_room_ = std::exchange(other.span_room_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        byte_room_ = std::exchange(other.byte_room_, 0);
    }

    Record* block_ = nullptr;
    std::size_t spans_ = 0;
    std::size_t span_room_ = 0;
    std::size_t bytes_ = 0;
    std::size_t byte_room_ = 0;
};

}  // namespace vorlet
