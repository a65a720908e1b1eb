import builtins
import os
import re
from collections.abc import Callable, Iterable, Iterator, Mapping
from typing import Any, Final, Literal, Protocol, TypeAlias, TypedDict, Unpack, final, overload

from _typeshed import structseq
from PIL.Image import Image
from vorlet import Color, FontSystem, Vorlet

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
    "Component",
    "ClickEvent",
    "HoverEvent",
    "read",
    "read_status",
    "Status",
    "Players",
    "render_tooltip",
    "ArrowColumn",
    "strip_codes_column",
    "count_visible_column",
    "plain_text_column",
    "to_html_column",
    "to_ansi_column",
    "to_legacy_column",
    "to_json_column",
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
    def __reduce__(self) -> tuple[Callable[[dict[str, str]], Language], tuple[dict[str, str]]]: ...

# The readers of components (read_json, read_nbt, read_snbt, read_component) charge every
# character they give, from text, patterns and arguments alike, to `max_chars` (2**26 by
# default, None for no limit) and raise ValueError past it.
def read_json(
    text: str,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    max_chars: int | None = 67108864,
) -> Vorlet: ...
def read_legacy(text: str, *, code_char: _CodeChar = "§") -> Vorlet: ...

# strict=True raises ValueError for a span whose text holds "§", which legacy text cannot carry.
def to_legacy(text: Vorlet, *, code_char: _CodeChar = "§", strict: bool = False) -> str: ...
def to_html(
    text: Vorlet | Component,
    *,
    classes: bool = False,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
) -> str: ...

# The rules of the class names that to_html(..., classes=True) writes.
STYLESHEET: str

def to_ansi(
    text: Vorlet | Component,
    *,
    colors: Literal["truecolor", "256", "16", "none"] = "truecolor",
    links: bool = False,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
) -> str: ...
def to_minimessage(text: Vorlet) -> str: ...
def read_minimessage(text: str) -> Vorlet: ...
def read_nbt(
    data: bytes | bytearray | memoryview,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    max_chars: int | None = 67108864,
) -> Vorlet: ...
def read_snbt(
    text: str,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    max_chars: int | None = 67108864,
) -> Vorlet: ...
def read_component(
    obj: _Component,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    max_chars: int | None = 67108864,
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

# ---- components: Component, ClickEvent, HoverEvent -------------------------------------------

# Data a component keeps as it came (an event's payload, an item's components, a profile).
_Data: TypeAlias = "dict[str, _Data] | list[_Data] | str | int | float | bool | None"
_Kind: TypeAlias = Literal["text", "translatable", "keybind", "score", "selector", "nbt", "object"]

@final
class ClickEvent:
    def __new__(cls, action: str, value: str | int | Mapping[str, _Data]) -> ClickEvent: ...
    @property
    def action(self) -> str: ...
    @property
    def value(self) -> str | int | dict[str, _Data]: ...
    def __reduce__(self) -> tuple[Callable[[bytes], ClickEvent], tuple[bytes]]: ...
    def __copy__(self) -> ClickEvent: ...
    def __deepcopy__(self, memo: object) -> ClickEvent: ...
    def __hash__(self) -> int: ...
    def __eq__(self, other: object, /) -> bool: ...
    def __ne__(self, other: object, /) -> bool: ...

@final
class HoverEvent:
    def __new__(cls, action: str, value: Component | str | Mapping[str, Any]) -> HoverEvent: ...
    @property
    def action(self) -> str: ...
    @property
    def value(self) -> Component | dict[str, Any]: ...
    def __reduce__(self) -> tuple[Callable[[bytes], HoverEvent], tuple[bytes]]: ...
    def __copy__(self) -> HoverEvent: ...
    def __deepcopy__(self, memo: object) -> HoverEvent: ...
    def __hash__(self) -> int: ...
    def __eq__(self, other: object, /) -> bool: ...
    def __ne__(self, other: object, /) -> bool: ...

class _StyleChanges(TypedDict, total=False):
    color: str | Color | None
    shadow_color: tuple[int, int, int, int] | int | None
    bold: bool | None
    italic: bool | None
    underlined: bool | None
    strikethrough: bool | None
    obfuscated: bool | None
    font: str | None
    insertion: str | None
    click_event: ClickEvent | None
    hover_event: HoverEvent | None

class _Style(_StyleChanges, total=False):
    children: Iterable[Component | str]

@final
class Component:
    @staticmethod
    def text(text: str, **style: Unpack[_Style]) -> Component: ...
    @staticmethod
    def translatable(
        key: str,
        args: Iterable[Component | str] = (),
        *,
        fallback: str | None = None,
        **style: Unpack[_Style],
    ) -> Component: ...
    @staticmethod
    def keybind(name: str, **style: Unpack[_Style]) -> Component: ...
    @staticmethod
    def score(name: str, objective: str, **style: Unpack[_Style]) -> Component: ...
    @staticmethod
    def selector(
        pattern: str, *, separator: Component | str | None = None, **style: Unpack[_Style]
    ) -> Component: ...
    @staticmethod
    def nbt(
        path: str,
        *,
        block: str | None = None,
        entity: str | None = None,
        storage: str | None = None,
        interpret: bool = False,
        separator: Component | str | None = None,
        **style: Unpack[_Style],
    ) -> Component: ...
    @staticmethod
    def object(
        *,
        sprite: str | None = None,
        atlas: str | None = None,
        player: str | Mapping[str, _Data] | None = None,
        hat: bool = True,
        **style: Unpack[_Style],
    ) -> Component: ...
    @staticmethod
    def join(separator: Component | str | None, items: Iterable[Component | str]) -> Component: ...
    def append(self, *children: Component | str) -> Component: ...
    def with_style(self, **changes: Unpack[_StyleChanges]) -> Component: ...
    def replace_text(
        self,
        pattern: str | re.Pattern[str],
        replacement: str | Component | Callable[[re.Match[str]], str | Component],
        *,
        count: int = 0,
    ) -> Component: ...
    def compact(self) -> Component: ...
    def walk(self) -> list[Component]: ...
    @staticmethod
    def from_json(text: str) -> Component: ...
    @staticmethod
    def from_nbt(data: bytes | bytearray | memoryview) -> Component: ...
    @staticmethod
    def from_snbt(text: str) -> Component: ...
    @staticmethod
    def from_legacy(text: str, *, code_char: _CodeChar = "§") -> Component: ...
    @staticmethod
    def from_minimessage(text: str) -> Component: ...
    def resolve(
        self, *, language: Language | None = None, keybinds: Mapping[str, str] | None = None
    ) -> Vorlet: ...
    def plain_text(
        self, *, language: Language | None = None, keybinds: Mapping[str, str] | None = None
    ) -> str: ...
    def to_json(self, *, version: str | None = None) -> str: ...
    def to_nbt(self, *, version: str | None = None) -> bytes: ...
    def to_snbt(self, *, version: str | None = None) -> str: ...
    def to_object(self, *, version: str | None = None) -> _Component: ...
    def to_minimessage(self) -> str: ...
    def to_legacy(
        self,
        *,
        code_char: _CodeChar = "§",
        language: Language | None = None,
        keybinds: Mapping[str, str] | None = None,
    ) -> str: ...
    @property
    def kind(self) -> _Kind: ...
    @property
    def content(self) -> str | None: ...
    @property
    def key(self) -> str | None: ...
    @property
    def args(self) -> tuple[Component, ...] | None: ...
    @property
    def fallback(self) -> str | None: ...
    @property
    def name(self) -> str | None: ...
    @property
    def objective(self) -> str | None: ...
    @property
    def pattern(self) -> str | None: ...
    @property
    def separator(self) -> Component | None: ...
    @property
    def path(self) -> str | None: ...
    @property
    def block(self) -> str | None: ...
    @property
    def entity(self) -> str | None: ...
    @property
    def storage(self) -> str | None: ...
    @property
    def interpret(self) -> bool | None: ...
    @property
    def atlas(self) -> str | None: ...
    @property
    def sprite(self) -> str | None: ...
    @property
    def player(self) -> str | dict[str, _Data] | None: ...
    @property
    def hat(self) -> bool | None: ...
    @property
    def color(self) -> Color | None: ...
    @property
    def shadow_color(self) -> tuple[int, int, int, int] | None: ...
    @property
    def bold(self) -> bool | None: ...
    @property
    def italic(self) -> bool | None: ...
    @property
    def underlined(self) -> bool | None: ...
    @property
    def strikethrough(self) -> bool | None: ...
    @property
    def obfuscated(self) -> bool | None: ...
    @property
    def font(self) -> str | None: ...
    @property
    def insertion(self) -> str | None: ...
    @property
    def click_event(self) -> ClickEvent | None: ...
    @property
    def hover_event(self) -> HoverEvent | None: ...
    @property
    def children(self) -> tuple[Component, ...]: ...
    def __reduce__(self) -> tuple[Callable[[bytes], Component], tuple[bytes]]: ...
    def __copy__(self) -> Component: ...
    def __deepcopy__(self, memo: builtins.object) -> Component: ...
    def __hash__(self) -> int: ...
    def __eq__(self, other: builtins.object, /) -> bool: ...
    def __ne__(self, other: builtins.object, /) -> bool: ...

# ---- the front door: read, read_status -------------------------------------------------------

def read(
    value: _Component | bytes | bytearray | memoryview,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
) -> Vorlet: ...

@final
class Players(structseq[Any], tuple[int, int, tuple[Vorlet, ...]]):
    __match_args__: Final = ("online", "max", "sample")
    @property
    def online(self) -> int: ...
    @property
    def max(self) -> int: ...
    @property
    def sample(self) -> tuple[Vorlet, ...]: ...

@final
class Status(structseq[Any], tuple[Vorlet, Players | None, Vorlet | None, str | None]):
    __match_args__: Final = ("description", "players", "version", "favicon")
    @property
    def description(self) -> Vorlet: ...
    @property
    def players(self) -> Players | None: ...
    @property
    def version(self) -> Vorlet | None: ...
    @property
    def favicon(self) -> str | None: ...

def read_status(
    response: dict[str, Any] | str,
    *,
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
) -> Status: ...
# ---- columns: ArrowColumn and the column functions -------------------------------------------

# What the column functions read: any object of the Arrow PyCapsule interface.
class _ArrowArrayExporter(Protocol):
    def __arrow_c_array__(self, requested_schema: Any = None) -> tuple[Any, Any]: ...

class _ArrowStreamExporter(Protocol):
    def __arrow_c_stream__(self, requested_schema: Any = None) -> Any: ...

_ArrowArray: TypeAlias = _ArrowArrayExporter | _ArrowStreamExporter
_Form: TypeAlias = Literal["json", "legacy", "nbt", "snbt"]
_Errors: TypeAlias = Literal["raise", "null"]

@final
class ArrowColumn:
    """A column that a column function made, exported without a copy (pyarrow.array, polars.Series)."""

    def __arrow_c_schema__(self) -> Any: ...
    def __arrow_c_array__(self, requested_schema: Any = None) -> tuple[Any, Any]: ...
    def __arrow_c_stream__(self, requested_schema: Any = None) -> Any: ...
    def to_pylist(self) -> list[str | None] | list[int | None]: ...
    def __len__(self) -> int: ...

def strip_codes_column(
    array: _ArrowArray, *, code_char: _CodeChar = "§", errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def count_visible_column(
    array: _ArrowArray, *, code_char: _CodeChar = "§", errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def plain_text_column(
    array: _ArrowArray,
    *,
    form: _Form = "json",
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def to_html_column(
    array: _ArrowArray,
    *,
    form: _Form = "json",
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    classes: bool = False,
    errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def to_ansi_column(
    array: _ArrowArray,
    *,
    form: _Form = "json",
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    colors: Literal["truecolor", "256", "16", "none"] = "truecolor",
    errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def to_legacy_column(
    array: _ArrowArray,
    *,
    form: _Form = "json",
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    code_char: _CodeChar = "§",
    version: None = None,
    errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
def to_json_column(
    array: _ArrowArray,
    *,
    form: _Form = "json",
    language: Language | None = None,
    keybinds: Mapping[str, str] | None = None,
    version: None = None,
    errors: _Errors = "raise",
    threads: int | None = None,
) -> ArrowColumn: ...
