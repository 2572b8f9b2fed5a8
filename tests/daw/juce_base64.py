#!/usr/bin/env python3
"""JUCE's own text form of a block of bytes (MemoryBlock::toBase64Encoding),
in which JUCE's LV2 wrapper keeps the plug-in's state: the byte count, a dot,
then the bytes as one little-endian number in six-bit digits of JUCE's table.
  juce_base64.py < bytes > text"""
import sys

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def encode(data: bytes) -> str:
    number = int.from_bytes(data, "little")
    digits = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(TABLE[(number >> (6 * i)) & 63] for i in range(digits))


if __name__ == "__main__":
    if sys.argv[1:]:
        sys.exit(__doc__)
    sys.stdout.write(encode(sys.stdin.buffer.read()))
