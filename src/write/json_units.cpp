#include "write/json_units.h"

#include <optional>

#include "write/json_units_impl.h"

namespace vorlet::json_units {
namespace {

using namespace impl;
using vorlet::detail::ScanPath;

// The vector writers of a path, AVX2 where the processor has it; none for the portable one.
template <class Unit>
std::optional<Writers<Unit>> vector_writers(ScanPath path) {
#if defined(__x86_64__)
    if (path == ScanPath::Best || path == ScanPath::Avx2) {
        path = has_avx2() ? ScanPath::Avx2 : ScanPath::Sse2;
    }
    if (path == ScanPath::Avx2) return avx2_writers<Unit>();
    if (path == ScanPath::Sse2) return sse2_writers<Unit>();
#else
    (void)path;
#endif
    return std::nullopt;
}

}  // namespace

JsonExtent detail::measure(ScanPath path, std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    Counts c;
    std::size_t i = 0;
    // Counting is the same for every unit width.
    if (const auto w = vector_writers<std::uint8_t>(path)) i = w->count(p, s.size(), 0, c);
    for (; i < s.size(); ++i) c.add(p[i]);
    return c.extent(s.size());
}

template <class Unit>
Writer<Unit> detail::writer(ScanPath path) {
    if (const auto w = vector_writers<Unit>(path)) return w->text;
    return portable::write<Unit>;
}

template <class Unit>
void detail::write_spans(ScanPath path, const Vorlet& text, Unit* out, std::size_t units) {
    if (const auto w = vector_writers<Unit>(path)) return w->spans(text, out, units);
    portable::write_spans(text, out, units);
}

JsonExtent measure(std::string_view s) {
    return detail::measure(ScanPath::Best, s);
}

template <class Unit>
Writer<Unit> writer() {
    return detail::writer<Unit>(ScanPath::Best);
}

#define VORLET_JSON_UNITS(Unit)                     \
    template Writer<Unit> writer();                 \
    template Writer<Unit> detail::writer(ScanPath); \
    template void detail::write_spans(ScanPath, const Vorlet&, Unit*, std::size_t);
VORLET_JSON_UNITS(std::uint8_t)
VORLET_JSON_UNITS(char16_t)
VORLET_JSON_UNITS(char32_t)
#undef VORLET_JSON_UNITS

}  // namespace vorlet::json_units
