// Arrow structs taken over from their producer: moved in (the producer's copy is marked
// released, as the interface moves them) and released exactly once, when the owner goes.
#pragma once

#include <utility>

#include "columns/arrow_c.h"

namespace vorlet::columns {

template <class T>
class Owned {
  public:
    Owned() = default;
    // Moves `source` in; it is left released.
    static Owned take(T* source) {
        Owned owned;
        owned.value_ = *source;
        source->release = nullptr;
        return owned;
    }
    Owned(Owned&& other) noexcept : value_(other.value_) { other.value_.release = nullptr; }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.value_;
            other.value_.release = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    bool released() const { return value_.release == nullptr; }
    const T& get() const { return value_; }
    // For the producer's callbacks, which take a pointer to the struct.
    T* pointer() { return &value_; }

    void reset() noexcept {
        if (value_.release != nullptr) value_.release(&value_);
        value_.release = nullptr;
    }

  private:
    T value_{};
};

using OwnedArray = Owned<ArrowArray>;
using OwnedSchema = Owned<ArrowSchema>;
using OwnedStream = Owned<ArrowArrayStream>;

}  // namespace vorlet::columns
