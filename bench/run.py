"""Runs every benchmark in one go and reports vorlet beside its peers.

    python bench/run.py [--write]

Legacy codes (bench_legacy: pure-Python forms), JSON components (bench_json: the json module),
mcstatus's MOTD parser (bench_peers), fonts (bench_fonts: Pillow), rendering (bench_render:
Pillow) and pictures (bench_pictures: vorlet.render and Pillow). Prints one table of ratios
(peer time / vorlet time, above 1: vorlet is faster); with
--write also writes the tracked report docs/benchmarks.md and its bar chart docs/benchmarks.png.
"""
import argparse
import datetime
import importlib.metadata
import os
import pathlib
import platform
import re
import subprocess
import sys
import time

BENCH = pathlib.Path(__file__).resolve().parent
ROOT = BENCH.parent
sys.path.insert(0, str(BENCH))

import bench_ext  # noqa: E402
import bench_json  # noqa: E402
import bench_legacy  # noqa: E402
import bench_peers  # noqa: E402
import vorlet  # noqa: E402

FACES = ("regular", "bold", "italic", "bold_italic")
# A result line of bench_fonts.py / bench_render.py / bench_pictures.py: "<case> ... vorlet
# <figure> <peer> <figure> ratio <r>x", the peer Pillow or vorlet.render, optionally with a glyph
# count before "vorlet".
ROW = re.compile(r"^\s+(?P<case>.+?)\s+(?:(?P<glyphs>\d+) glyphs\s+)?vorlet\s+(?P<ours>.+?)\s+"
                 r"(?P<peer>Pillow|vorlet\.render)\s+(?P<theirs>.+?)\s+ratio\s+(?P<ratio>[\d.]+)x\s*$")


class Row:
    def __init__(self, group, case, ours, peer, theirs, ratio):
        self.group, self.case, self.ours, self.peer = group, case, ours, peer
        self.theirs, self.ratio = theirs, ratio


def mbps(nbytes, seconds):
    return f"{nbytes / seconds / 1e6:,.1f} MB/s"


def legacy_rows():
    return [Row("legacy codes", f"{op} ({text})", f"{ours:,.1f} MB/s", "pure Python",
                f"{theirs:,.1f} MB/s", ratio)
            for text, op, ours, theirs, ratio in bench_legacy.measure()]


def json_rows():
    rows, _ = bench_json.measure()
    return [Row("JSON components", name, mbps(n, ours), "json module", mbps(n, theirs),
                theirs / ours) for name, ours, theirs, n in rows]


def peer_rows(notes):
    out = []
    for name, ours, theirs, n, note in bench_peers.measure():
        out.append(Row("mcstatus MOTD", name, mbps(n, ours), "mcstatus", mbps(n, theirs),
                       theirs / ours))
        if note:
            notes.append(f"mcstatus, {name}: {note}.")
    return out


def ext_rows(goals):
    rows = []
    for op, peer, ours, theirs, n, goal in bench_ext.measure():
        ratio = theirs / ours
        rows.append(Row("vorlet_ext", op, mbps(n, ours), peer, mbps(n, theirs), ratio))
        if ratio < goal:
            goals.append(f"vorlet_ext, {op} vs {peer}: {ratio:.2f}x, goal {goal:.2f}x")
    return rows


def fonts_dir():
    """A directory with the four generated faces, which the Pillow sides open as files."""
    env = os.environ.get("VORLET_FONTS_DIR")
    candidates = ([pathlib.Path(env)] if env else []) + [ROOT / "fonts" / "out"]
    candidates += sorted((ROOT / "build").glob("*/fonts"))
    for d in candidates:
        if all((d / f"{face}.ttf").exists() for face in FACES):
            return d
    sys.exit("the generated faces were not found: build the module first (they land in "
             "build/*/fonts) or set VORLET_FONTS_DIR")


def script_rows(script, group, goals):
    """Runs a benchmark script that prints 'vorlet ... Pillow ... ratio' lines and parses them."""
    env = dict(os.environ, VORLET_FONTS_DIR=str(fonts_dir()))
    proc = subprocess.run([sys.executable, str(BENCH / script)], capture_output=True, text=True,
                          env=env)
    if proc.returncode != 0:
        sys.exit(f"{script} failed:\n{proc.stdout}{proc.stderr}")
    def tidy(figure):
        return re.sub(r"\(\s+", "(", re.sub(r"\s+", " ", figure.strip()))

    rows, section = [], ""
    for line in proc.stdout.splitlines():
        m = ROW.match(line)
        if m:
            # A section named like the group adds nothing to the case name.
            case = m["case"] if section in ("", group) else f"{section}: {m['case']}"
            rows.append(Row(group, case, tidy(m["ours"]), m["peer"], tidy(m["theirs"]),
                            float(m["ratio"])))
        elif line.strip().startswith("goal"):
            where = group if section in ("", group) else f"{group}, {section}"
            goals.append(f"{where}: {line.strip()}")
        elif line and not line[0].isspace():
            # Section headers: "measure (regular face, size 16)", "render vs Pillow ...".
            section = re.split(r" \(| vs ", line)[0].strip()
    if not rows:
        sys.exit(f"{script} printed no result lines:\n{proc.stdout}")
    return rows


def table(rows):
    head = ("benchmark", "case", "vorlet", "peer", "peer figure", "ratio")
    cells = [(r.group, r.case, r.ours, r.peer, r.theirs, f"{r.ratio:.1f}x") for r in rows]
    widths = [max(len(c[i]) for c in [head, *cells]) for i in range(len(head))]
    lines = ["  ".join(c.ljust(w) for c, w in zip(head, widths)).rstrip()]
    lines.append("  ".join("-" * w for w in widths))
    lines += ["  ".join(c.ljust(w) for c, w in zip(cell, widths)).rstrip() for cell in cells]
    return "\n".join(lines)


def markdown(rows):
    out = ["| benchmark | case | vorlet | peer | peer figure | ratio |",
           "|---|---|---:|---|---:|---:|"]
    out += [f"| {r.group} | {r.case} | {r.ours} | {r.peer} | {r.theirs} | **{r.ratio:.1f}x** |"
            for r in rows]
    return "\n".join(out)


def chart(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    groups = list(dict.fromkeys(r.group for r in rows))
    colors = dict(zip(groups, plt.get_cmap("tab10").colors))
    fig, ax = plt.subplots(figsize=(9, 0.32 * len(rows) + 1.4), dpi=110)
    y = range(len(rows))[::-1]
    ax.barh(list(y), [r.ratio for r in rows], color=[colors[r.group] for r in rows])
    ax.set_yticks(list(y), [f"{r.case}" for r in rows], fontsize=8)
    ax.set_xscale("log")
    ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}x"))
    ax.axvline(1.0, color="black", linewidth=0.8)
    for yi, r in zip(y, rows):
        ax.text(r.ratio * 1.05, yi, f"{r.ratio:.1f}x", va="center", fontsize=7)
    ax.set_xlabel("speed-up over the peer (peer time / vorlet time, log scale)")
    ax.legend(handles=[plt.Rectangle((0, 0), 1, 1, color=colors[g]) for g in groups],
              labels=groups, fontsize=8, loc="lower right")
    ax.set_xlim(right=max(r.ratio for r in rows) * 3)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def where(module):
    """Which build is measured: the installed module or one from the tree (PYTHONPATH)."""
    if module.is_relative_to(ROOT) and not module.is_relative_to(pathlib.Path(sys.prefix)):
        return f"built in {module.parent.relative_to(ROOT)}/"
    return f"installed in {pathlib.Path(sys.prefix).name}"


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass

    def version(dist):
        try:
            return importlib.metadata.version(dist)
        except importlib.metadata.PackageNotFoundError:
            return "not installed"

    return (f"{cpu}, {os.cpu_count()} logical CPUs; Python {platform.python_version()}; "
            f"Pillow {version('pillow')}, mcstatus {version('mcstatus')}; "
            f"vorlet {where(pathlib.Path(vorlet.__file__))}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--write", action="store_true",
                    help="also write benchmarks.md and benchmarks.png into --out-dir")
    ap.add_argument("--out-dir", type=pathlib.Path, default=ROOT / "docs")
    args = ap.parse_args()

    goals, notes = [], []
    steps = [("bench_legacy", legacy_rows), ("bench_json", json_rows),
             ("bench_peers", lambda: peer_rows(notes)),
             ("bench_ext", lambda: ext_rows(goals)),
             ("bench_fonts", lambda: script_rows("bench_fonts.py", "fonts", goals)),
             ("bench_render", lambda: script_rows("bench_render.py", "render", goals)),
             ("bench_pictures", lambda: script_rows("bench_pictures.py", "pictures", goals))]
    rows = []
    t0 = time.perf_counter()
    for name, step in steps:
        print(f"running {name} ...", file=sys.stderr, flush=True)
        rows += step()
    print(table(rows))
    for line in goals + notes:
        print(line)
    if not args.write:
        return

    args.out_dir.mkdir(parents=True, exist_ok=True)
    chart(rows, args.out_dir / "benchmarks.png")
    today = datetime.date.today().isoformat()
    doc = [
        "# Benchmarks",
        "",
        f"Measured {today} with `python bench/run.py --write` "
        f"({time.perf_counter() - t0:.0f} s) on {machine()}.",
        "",
        "Each row times vorlet and a peer doing the same work in the same process run; the "
        "ratio is the peer's time over vorlet's (above 1: vorlet is faster). Figures are the "
        "best of several rounds.",
        "",
        "![Speed-up over the peer](benchmarks.png)",
        "",
        markdown(rows),
        "",
        "Peers: *pure Python* is a regular expression for stripping and counting and a "
        "character loop for parsing (`bench/bench_legacy.py`); *json module* is `json.loads` "
        "and `json.dumps` of the same components (`bench/bench_json.py`); *mcstatus* is "
        "`mcstatus.motd.Motd.parse` with `to_plain` and `to_minecraft`, given `json.loads` "
        "output for JSON (`bench/bench_peers.py`); *Pillow* opens, measures and draws the same "
        "generated faces (`bench/bench_fonts.py`, `bench/bench_render.py`). *vorlet_ext* rows "
        "compare its readers and writers with a pure-Python reader of the same rules "
        "(`bench/game_reader.py`), vorlet itself, mcstatus, nbtlib and amulet-nbt on the same "
        "components (`bench/bench_ext.py`).",
        "",
    ]
    if goals or notes:
        doc += [f"- {line}" for line in goals + notes] + [""]
    (args.out_dir / "benchmarks.md").write_text("\n".join(doc), encoding="utf-8")
    print(f"wrote {args.out_dir / 'benchmarks.md'} and {args.out_dir / 'benchmarks.png'}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
