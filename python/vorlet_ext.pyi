# ---- pictures: measure, render, Picture ------------------------------------------------------
# (Another area's stub lines come before this block.)
import os
from typing import Literal, final

from PIL.Image import Image
from vorlet import FontSystem, Vorlet

__all__ = ["Picture", "measure", "render"]

@final
class Picture:
    """A picture of text: RGBA rows, exported without a copy as a (height, width, 4) array."""

    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    def to_pillow(self) -> Image: ...
    def save(self, path: str | os.PathLike[str]) -> None: ...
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
) -> Picture: ...
