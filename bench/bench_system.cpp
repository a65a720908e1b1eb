// Font system costs measured in C++, without the Python call around them: loading the four
// faces (against opening them with bare FreeType), rasterizing, metrics and measuring.
// Build with -DVORLET_BUILD_BENCH=ON, run build/<dir>/bench_system (best of several rounds per
// figure).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "embedded_fonts.h"
#include "glyphs/font_system.h"
#include "scan/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest round, since interruptions and cold caches only add time. The start value
// 1e300 loses to any real measurement, so it comes back unchanged only when rounds is 0 or less.
template <class F>
double best_seconds(int rounds, F&& f) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Opening the faces and nothing else: the floor under FontSystem::create().
void open_faces_only() {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    for (auto blob : {vorlet::fonts::regular(), vorlet::fonts::bold(), vorlet::fonts::italic(),
                      vorlet::fonts::bold_italic()}) {
        FT_Face face;
        FT_New_Memory_Face(lib, blob.data, static_cast<FT_Long>(blob.size), 0, &face);
    }
    // Closes the faces too, as they belong to the library, so each round starts from nothing.
    // FT_New_Memory_Face reads the blobs in place, which is why they must stay valid up to here.
    FT_Done_FreeType(lib);
}

std::vector<char32_t> code_points(const std::string& s) {
    std::vector<char32_t> out;
    vorlet::utf8::for_each(s, [&](char32_t c) { out.push_back(c); });
    return out;
}

}  // namespace

int main() {
    using vorlet::FontStyle;
    using vorlet::FontSystem;

    open_faces_only();  // fault the embedded pages in before timing anything
    const double open_s = best_seconds(20, open_faces_only);
    // The result dies inside the lambda, so teardown is part of this figure just as
    // FT_Done_FreeType is part of open_s, and the difference printed below compares like with
    // like.
    const double create_s = best_seconds(20, [] { auto r = FontSystem::create(); });
    std::printf("load: FontSystem::create %.3f ms, FreeType open only %.3f ms (tables %.3f ms)\n",
                create_s * 1e3, open_s * 1e3, (create_s - open_s) * 1e3);

    auto made = FontSystem::create();
    if (auto* e = std::get_if<vorlet::FontLoadError>(&made)) {
        std::fprintf(stderr, "%s\n", e->message.c_str());
        return 1;
    }
    const FontSystem& fs = std::get<FontSystem>(made);

    const std::string latin = "The quick brown fox jumps over the lazy dog, 0123456789!";
    const std::string cjk = "\u4E2D\u6587\u65E5\u672C\u8A9E\uD55C\uAD6D\uC5B4\u4E16\u754C";
    for (const auto& [name, text] : {std::pair{"latin", latin}, std::pair{"cjk", cjk}}) {
        // Decoded before the clock starts, so the figure includes no UTF-8 work.
        const std::vector<char32_t> cps = code_points(text);
        for (float size : {8.0f, 16.0f, 64.0f}) {
            const int reps = size > 32 ? 20 : 100;
            // Summing the coverage sizes and testing the sum in the printf keeps the optimizer
            // from dropping the calls.
            std::size_t sink = 0;
            const double s = best_seconds(5, [&] {
                for (int r = 0; r < reps; ++r) {
                    for (char32_t c : cps)
                        sink += fs.rasterize(c, FontStyle::Regular, size).coverage.size();
                }
            });
            // One round rasterizes reps times the number of code points: cjk has 10, so size 64
            // makes 20 * 10 = 200 glyphs, and a best round of 0.01 s prints as 50 us/glyph.
            std::printf("rasterize %-5s size %2.0f: %.2f us/glyph%s\n", name, size,
                        s / (reps * cps.size()) * 1e6, sink ? "" : " ");
        }
    }

    {
        const std::vector<char32_t> cps = code_points(latin);
        float sink = 0;
        const double s = best_seconds(5, [&] {
            for (int r = 0; r < 1000; ++r) {
                for (char32_t c : cps) sink += fs.metrics(c, FontStyle::Regular, 16).advance_width;
            }
        });
        std::printf("metrics: %.3f us/glyph%s\n", s / (1000 * cps.size()) * 1e6, sink ? "" : " ");
    }
    {
        // Each repeat adds 53 UTF-8 bytes but 30 scalars, so the text ends just past 1 MiB with
        // 593,550 scalars. The ns/char figure divides by scalars, not bytes.
        std::string text;
        while (text.size() < 1 << 20) text += "\u00A7aHello \u00A7lworld\u00A7r, " + cjk + " ";
        const std::size_t chars = vorlet::utf8::count_scalars(text);
        float sink = 0;
        const double s = best_seconds(5, [&] { sink += fs.measure_text(text, 16); });
        std::printf("measure_text: %.2f ns/char (%zu chars)%s\n", s / chars * 1e9, chars,
                    sink ? "" : " ");
    }
}
