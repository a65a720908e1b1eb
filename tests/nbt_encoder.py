"""A small NBT encoder, written the way the game writes: the tests' binary components, and the
benchmark's corpus as a server sends it."""
import struct

TAGS = {name: i for i, name in enumerate(
    ["end", "byte", "short", "int", "long", "float", "double", "byte_array", "string", "list",
     "compound", "int_array", "long_array"])}
NUMBERS = {"byte": ">b", "short": ">h", "int": ">i", "long": ">q", "float": ">f", "double": ">d"}
ARRAYS = {"byte_array": ">b", "int_array": ">i", "long_array": ">q"}


def mutf8(text):
    """Java's modified UTF-8: UTF-16 units, NUL as C0 80, each surrogate in three bytes."""
    out = bytearray()
    units = text.encode("utf-16-be", "surrogatepass")
    for i in range(0, len(units), 2):
        u = int.from_bytes(units[i:i + 2], "big")
        if 0 < u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes([0xC0 | u >> 6, 0x80 | u & 0x3F])
        else:
            out += bytes([0xE0 | u >> 12, 0x80 | u >> 6 & 0x3F, 0x80 | u & 0x3F])
    return struct.pack(">H", len(out)) + bytes(out)


def tag_of(value):
    """Plain Python values as tags: str a string, bool a byte, int an int, float a double, dict
    a compound, list a list (of mixed types: compounds wrapped as {"": value}); (tag, value)
    pairs name the tag."""
    if isinstance(value, tuple):
        return value
    if isinstance(value, bool):
        return "byte", int(value)
    for kind, tag in ((str, "string"), (int, "int"), (float, "double"), (dict, "compound"),
                      (list, "list")):
        if isinstance(value, kind):
            return tag, value
    raise TypeError(value)


def payload(tag, value):
    if tag in NUMBERS:
        return struct.pack(NUMBERS[tag], value)
    if tag == "string":
        return mutf8(value)
    if tag in ARRAYS:
        return struct.pack(">i", len(value)) + b"".join(struct.pack(ARRAYS[tag], v)
                                                       for v in value)
    if tag == "compound":
        out = b""
        for key, member in value.items():
            member_tag, member_value = tag_of(member)
            out += bytes([TAGS[member_tag]]) + mutf8(key) + payload(member_tag, member_value)
        return out + b"\x00"
    assert tag == "list"
    elements = [tag_of(v) for v in value]
    kinds = {t for t, _ in elements}
    if len(kinds) > 1:  # mixed: the game wraps every element that is not a compound
        elements = [(t, v) if t == "compound" else ("compound", {"": (t, v)})
                    for t, v in elements]
        kinds = {"compound"}
    element_tag = kinds.pop() if kinds else "end"
    return (bytes([TAGS[element_tag]]) + struct.pack(">i", len(elements))
            + b"".join(payload(t, v) for t, v in elements))


def nbt(value):
    """One network tag: its type byte and payload, no root name."""
    tag, v = tag_of(value)
    return bytes([TAGS[tag]]) + payload(tag, v)
