"""Renders formatted chat text (legacy "§" codes or a JSON component) to a PNG file.

    python examples/render.py '§6Hello §b§lworld' -o hello.png
    python examples/render.py --json '{"text":"Hi","color":"gold"}' --size 24 -o hi.png

The same as `vorlet render ...`; see `vorlet render --help` for the options.
"""
import pathlib
import sys

try:
    import vorlet_cli
except ImportError:  # a module installed before the command-line tool existed
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "python"))
    import vorlet_cli

if __name__ == "__main__":
    sys.exit(vorlet_cli.main(["render", *sys.argv[1:]]))
