#!/usr/bin/env python3
"""Puts a state document into the VST3 state Ardour saved for the one VST3
plug-in of a session file, in place. Ardour keeps that state as a VST3
preset in base64: a header naming the class and where the chunk list is, the
component's data, then the list. JUCE's component data is the plug-in's
state followed by JUCE's own trailer, which is kept as it is.
  vst3_state.py SESSION.ardour < DOCUMENT"""
import base64
import re
import struct
import sys

HEADER = struct.Struct("<4si32sq")
ENTRY = struct.Struct("<4sqq")
TRAILER_NAME = b"JUCEPrivateData"


def replace_state(preset: bytes, document: bytes) -> bytes:
    magic, version, class_id, list_offset = HEADER.unpack_from(preset)
    if magic != b"VST3" or preset[list_offset:list_offset + 4] != b"List":
        raise ValueError("not a VST3 preset")
    (count,) = struct.unpack_from("<i", preset, list_offset + 4)
    entries = [ENTRY.unpack_from(preset, list_offset + 8 + i * ENTRY.size) for i in range(count)]
    component = next((e for e in entries if e[0] == b"Comp"), None)
    if component is None or count != 1:
        raise ValueError("expected the component's data alone")
    _, offset, size = component
    data = preset[offset:offset + size]
    # JUCE's trailer, read from the end: zero, its private data, their size,
    # its name. Before it, the plug-in's state (none, if the plug-in had
    # made none yet when Ardour saved).
    if not data.endswith(TRAILER_NAME):
        raise ValueError("the component's data has no JUCE trailer")
    (private_size,) = struct.unpack_from("<q", data, len(data) - len(TRAILER_NAME) - 8)
    trailer = len(TRAILER_NAME) + 8 + private_size + 8
    if trailer > len(data) or data[len(data) - trailer:len(data) - trailer + 8] != bytes(8):
        raise ValueError("the component's data has no JUCE trailer")
    data = document + data[len(data) - trailer:]
    body = HEADER.pack(magic, version, class_id, HEADER.size + len(data)) + data
    return body + b"List" + struct.pack("<i", 1) + ENTRY.pack(b"Comp", HEADER.size, len(data))


def main(argv: list) -> int:
    if len(argv) != 1:
        sys.exit(__doc__)
    with open(argv[0], encoding="utf-8") as f:
        text = f.read()
    chunks = re.findall(r"<chunk>([^<]*)</chunk>", text)
    if len(chunks) != 1:
        sys.exit(f"expected one VST3 state in {argv[0]}, found {len(chunks)}")
    preset = replace_state(base64.b64decode(chunks[0]), sys.stdin.buffer.read())
    text = text.replace(chunks[0], base64.b64encode(preset).decode("ascii"))
    with open(argv[0], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
