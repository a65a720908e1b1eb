#!/usr/bin/env python3
"""Compare the coverage of two sets of the four built-in faces, glyph by glyph.

  scripts/check-faces.py OLD_DIR NEW_DIR      every code point, every face, sizes 8 to 48
  scripts/check-faces.py --sample DIR         digests of the fixed sample that
                                              tests/data/face_coverage.txt records

Each glyph is drawn as the font system draws it (src/glyphs/font_system.cpp): loaded unscaled
and unhinted, its whole-pixel box taken from the outline's control box, its points scaled to
26.6 and rounded one by one, then FreeType's anti-aliased 8-bit rasterizer. A small C++ probe
built against the system's FreeType (the one the core links) does the drawing; it is compiled
on first use into a cache folder. Exit status 1 if any glyph differs, with the first few
listed. tests/test_faces.py uses digests() for its fixed sample.
"""

from __future__ import annotations

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SLOTS = ("regular", "bold", "italic", "bold_italic")
SIZES = (8, 12, 16, 24, 32, 48)
# The sample: the missing glyph (-1), our own designs' pages and every 23rd code point of the
# rest of the plane, unmapped ones included (they draw the missing glyph).
SAMPLE = [-1, *range(0x20, 0x100), *range(0x100, 0x10000, 23)]
SAMPLE_GROUP = 128  # code points per recorded digest

PROBE_SOURCE = r"""
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// One glyph at one size: the box and the coverage, as the font system makes them.
struct Drawn {
    bool outlined = false;
    long x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<unsigned char> coverage;
    bool operator==(const Drawn& o) const {
        return outlined == o.outlined && x0 == o.x0 && y0 == o.y0 && w == o.w && h == o.h &&
               coverage == o.coverage;
    }
};

static Drawn draw(FT_Library lib, FT_Face face, FT_UInt gid, float size) {
    Drawn d;
    if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return d;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return d;
    FT_Outline* outline = &face->glyph->outline;
    d.outlined = true;
    if (outline->n_points == 0) return d;
    FT_BBox cb;
    FT_Outline_Get_CBox(outline, &cb);
    const double s = size, upm = face->units_per_EM;
    const double x0 = std::floor(double(cb.xMin) * s / upm),
                 y0 = std::floor(double(cb.yMin) * s / upm);
    const double x1 = std::ceil(double(cb.xMax) * s / upm),
                 y1 = std::ceil(double(cb.yMax) * s / upm);
    d.x0 = long(x0), d.y0 = long(y0), d.w = long(x1 - x0), d.h = long(y1 - y0);
    if (d.w == 0 || d.h == 0) return d;
    d.coverage.assign(size_t(d.w) * size_t(d.h), 0);
    const double k = 64.0 * double(size) / upm, dx = 64.0 * x0, dy = 64.0 * y0;
    for (int i = 0; i < outline->n_points; ++i) {
        FT_Vector& p = outline->points[i];
        p.x = FT_Pos(std::llround(double(p.x) * k - dx));
        p.y = FT_Pos(std::llround(double(p.y) * k - dy));
    }
    FT_Bitmap target{};
    target.rows = unsigned(d.h);
    target.width = unsigned(d.w);
    target.pitch = int(d.w);
    target.buffer = d.coverage.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(lib, outline, &target);
    return d;
}

static FT_Face open_face(FT_Library lib, const char* path) {
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path, 0, &face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(2);
    }
    return face;
}

// Code points of the face's charmap; -1 stands for the missing glyph (gid 0).
static std::vector<long> code_points(FT_Face face) {
    std::vector<long> cps{-1};
    FT_UInt gid = 0;
    for (FT_ULong cp = FT_Get_First_Char(face, &gid); gid != 0;
         cp = FT_Get_Next_Char(face, cp, &gid))
        cps.push_back(long(cp));
    return cps;
}

static FT_UInt glyph_of(FT_Face face, long cp) {
    return cp < 0 ? 0 : FT_Get_Char_Index(face, FT_ULong(cp));
}

static std::uint64_t fnv(const Drawn& d) {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    const long head[5] = {long(d.outlined), d.x0, d.y0, d.w, d.h};
    add(head, sizeof head);
    add(d.coverage.data(), d.coverage.size());
    return h;
}

// compare OLD NEW SIZE...: per face pair, "glyphs N differing N mapping N" and the first few
//   differences ("diff CP SIZE"); mapping counts code points whose presence differs.
// digest FONT SIZE... < code points: one line "CP SIZE HASH" per code point and size.
int main(int argc, char** argv) {
    if (argc < 4) return 2;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return 2;
    const bool compare = std::strcmp(argv[1], "compare") == 0;
    const int first_size = compare ? 4 : 3;
    std::vector<float> sizes;
    for (int i = first_size; i < argc; ++i) sizes.push_back(std::strtof(argv[i], nullptr));
    if (compare) {
        FT_Face a = open_face(lib, argv[2]), b = open_face(lib, argv[3]);
        const std::vector<long> ca = code_points(a), cb = code_points(b);
        long glyphs = 0, differing = 0, shown = 0;
        for (long cp : ca) {
            const FT_UInt ga = glyph_of(a, cp), gb = glyph_of(b, cp);
            for (float size : sizes) {
                ++glyphs;
                if (draw(lib, a, ga, size) == draw(lib, b, gb, size)) continue;
                ++differing;
                if (shown++ < 10) std::printf("diff %ld %g\n", cp, double(size));
            }
        }
        std::printf("glyphs %ld differing %ld mapping %ld\n", glyphs, differing,
                    long(ca.size() > cb.size() ? ca.size() - cb.size() : cb.size() - ca.size()) +
                        long(ca != cb));
    } else {
        FT_Face f = open_face(lib, argv[2]);
        long cp;
        while (std::scanf("%ld", &cp) == 1) {
            for (float size : sizes)
                std::printf(
                    "%ld %g %016llx\n", cp, double(size),
                    static_cast<unsigned long long>(fnv(draw(lib, f, glyph_of(f, cp), size))));
        }
    }
    return 0;
}
"""


class ProbeUnavailable(Exception):
    """The probe cannot be built here (no compiler or no FreeType headers)."""


def probe() -> Path:
    """The compiled probe, built on first use (cached by the hash of its source)."""
    tag = hashlib.sha256(PROBE_SOURCE.encode()).hexdigest()[:16]
    cache = Path(os.environ.get("XDG_CACHE_HOME", tempfile.gettempdir())) / "vorlet-face-probe"
    exe = cache / f"probe-{tag}"
    if exe.exists():
        return exe
    cache.mkdir(parents=True, exist_ok=True)
    # Debian's libfreetype-dev puts the headers here; pkg-config says so where it is installed.
    flags = ["-I/usr/include/freetype2", "-lfreetype"]
    if shutil.which("pkg-config"):
        found = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2"],
                               capture_output=True, text=True)
        if found.returncode == 0:
            flags = found.stdout.split()
    cxx = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
    if not cxx:
        raise ProbeUnavailable("no C++ compiler")
    with tempfile.TemporaryDirectory(dir=cache) as tmp:
        src = Path(tmp) / "probe.cpp"
        src.write_text(PROBE_SOURCE)
        out = Path(tmp) / "probe"
        built = subprocess.run([cxx, "-std=c++17", "-O2", "-o", str(out), str(src), *flags],
                               capture_output=True, text=True)
        if built.returncode != 0:
            raise ProbeUnavailable(f"the probe does not build against FreeType:\n{built.stderr}")
        os.replace(out, exe)
    return exe


def compare(old: Path, new: Path, sizes=SIZES):
    """{slot: (glyphs compared, glyphs differing, mapping differences, first differences)}."""
    exe = probe()
    out = {}
    for slot in SLOTS:
        files = [str(old / f"{slot}.ttf"), str(new / f"{slot}.ttf")]
        run = subprocess.run([str(exe), "compare", *files, *map(str, sizes)], check=True,
                             capture_output=True, text=True)
        lines = run.stdout.splitlines()
        _, glyphs, _, differing, _, mapping = lines[-1].split()
        out[slot] = (int(glyphs), int(differing), int(mapping), lines[:-1])
    return out


def digests(font: Path, code_points, sizes=SIZES):
    """{(code point, size): 64-bit digest of the drawn glyph}; -1 is the missing glyph."""
    run = subprocess.run([str(probe()), "digest", str(font), *map(str, sizes)], check=True,
                         input="\n".join(map(str, code_points)), capture_output=True, text=True)
    out = {}
    for line in run.stdout.splitlines():
        cp, size, value = line.split()
        out[int(cp), float(size)] = value
    return out


def sample_digests(font_dir: Path):
    """Lines "SLOT SIZE FIRST LAST DIGEST": one digest per face, size and group of the sample."""
    lines = []
    for slot in SLOTS:
        drawn = digests(font_dir / f"{slot}.ttf", SAMPLE)
        for size in SIZES:
            for k in range(0, len(SAMPLE), SAMPLE_GROUP):
                group = SAMPLE[k:k + SAMPLE_GROUP]
                text = "".join(f"{cp} {drawn[cp, float(size)]}\n" for cp in group)
                digest = hashlib.sha256(text.encode()).hexdigest()[:16]
                lines.append(f"{slot} {size} {group[0]} {group[-1]} {digest}")
    return lines


def main(argv):
    if len(argv) == 2 and argv[0] == "--sample":
        print("\n".join(sample_digests(Path(argv[1]))))
        return 0
    if len(argv) != 2:
        sys.exit("usage: scripts/check-faces.py OLD_DIR NEW_DIR | --sample DIR")
    old, new = map(Path, argv)
    total = bad = 0
    for slot, (glyphs, differing, mapping, shown) in compare(old, new).items():
        print(f"{slot:<12} glyphs compared {glyphs:>7}  differing {differing}"
              f"  mapping differences {mapping}")
        for line in shown:
            print("   ", line)
        total += glyphs
        bad += differing + mapping
    sizes = ", ".join(map(str, SIZES))
    print(f"all faces: {total} glyphs compared at sizes {sizes}; {bad} differ")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
