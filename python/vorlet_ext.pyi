import os
from collections.abc import Iterator, Mapping
from typing import Literal, TypeAlias, final, overload

from PIL.Image import Image
from vorlet import FontSystem, Vorlet

__version__: str

__all__ = [
    "Language",
    "read_json",
    "read_legacy",
    "to_legacy",
    "to_html",
    "STYLESHEET",
    "to_ansi",
    "to_minimessage",
    "read_minimessage",
    "read_nbt",
    "read_snbt",
    "read_component",
    "Picture",
    "measure",
    "render",
    "render_tooltip",
]

_CodeChar: TypeAlias = Literal["§", "&"]
# What read_component reads: what json.loads and NBT libraries make, subclasses included.
_Component: TypeAlias = "dict[str, _Component] | list[_Component] | str | int | float | bool | None"

@final
class Language:
    def __new__(cls, entries: Mapping[str, str]) -> Language: ...
    @staticmethod
    def from_json(text: str) -> Language: ...
    @staticmethod
    def from_minecraft_data(version: str | None = None) -> Language: ...
    @overload
    def get(self, key: str, default: None = None) -> str | None: ...
    @overload
    def get(self, key: str, default: str) -> str: ...
    @overload
    def get[T](self, key: str, default: T) -> str | T: ...
    def keys(self) -> list[str]: ...
    def values(self) -> list[str]: ...
    def items(self) -> list[tuple[str, str]]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, key: str, /) -> str: ...
    def __contains__(self, key: object, /) -> bool: ...
    def __iter__(self) -> Iterator[str]: ...
    def __eq__(self, other: object, /) -> bool: ...
    def __ne__(self, other: object, /) -> bool: ...

def read_json(
    text: str, *, language: Language | None = None, keybinds: Mapping[str, str] | None = None
) -> Vorlet: ...
def read_legacy(text: str, *, code_char: _CodeChar = "§") -> Vorlet: ...
def to_legacy(text: Vorlet, *, code_char: _CodeChar = "§") -> str: ...
def to_html(text: Vorlet, *, classes: bool = False) -> str: ...

# The rules of the class names that to_html(..., classes=True) writes.
STYLESHEET: str

def to_ansi(
    text: Vorlet, *, colors: Literal["truecolor", "256", "16", "none"] = "truecolor"
) -> str: ...
def to_minimessage(text: Vorlet) -> str: ...
def read_minimessage(text: str) -> Vorlet: ...
def read_nbt(
    data: bytes | bytearray | memoryview,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
) -> Vorlet: ...
def read_snbt(
    text: str, *, language: Language | None = None, keybinds: Mapping[str, str] | None = None
) -> Vorlet: ...
def read_component(
    obj: _Component, *, language: Language | None = None, keybinds: Mapping[str, str] | None = None
) -> Vorlet: ...

# ---- pictures: measure, render, render_tooltip, Picture --------------------------------------

@final
class Picture:
    """A picture of text: RGBA rows, exported without a copy as a (height, width, 4) array."""

    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def to_pillow(self) -> Image: ...
    def save(self, path: str | os.PathLike[str]) -> None:
        """The format its suffix names: .png always, others through Pillow. Raises ValueError
        for a picture without pixels (before the file is touched) or a suffix of no format."""
    def __buffer__(self, flags: int, /) -> memoryview: ...
    def __eq__(self, other: object, /) -> bool: ...
    def __ne__(self, other: object, /) -> bool: ...
    __hash__: None  # type: ignore[assignment]

def measure(
    fonts: FontSystem,
    text: Vorlet,
    *,
    size: float = 12.0,
    max_width: float | None = None,
    shadow: bool = True,
    line_spacing: float = 0.0,
) -> tuple[float, float]: ...
def render(
    fonts: FontSystem,
    text: Vorlet,
    *,
    size: float = 12.0,
    scale: int = 1,
    max_width: float | None = None,
    align: Literal["left", "center", "right"] = "left",
    shadow: bool = True,
    decorations: bool = True,
    obfuscated_seed: int | None = 0,
    padding: int = 1,
    background: str | tuple[int, int, int, int] | None = None,
    line_spacing: float = 0.0,
    max_pixels: int | None = 67108864,
) -> Picture: ...
def render_tooltip(
    fonts: FontSystem,
    lines: Vorlet | list[Vorlet] | tuple[Vorlet, ...],
    *,
    size: float = 12.0,
    scale: int = 1,
    max_width: float | None = None,
    obfuscated_seed: int | None = 0,
    max_pixels: int | None = 67108864,
) -> Picture: ...
