#!/usr/bin/env python3
"""Writes data/checksum_vectors.json: JSON inputs with their canonical text,
editor text and checksum as Python's json module and zlib compute them.

The C++ tests compare against these, so the checksum is checked against an
independent implementation. Run once; commit the output.
"""
import json
import os
import random
import struct
import zlib

KEY = "ABCDE"  # test key, independent of the build's key

INPUTS = [
    ("two members and a checksum", '{"SERIAL": 12, "PRODUCT_ID": 40, "CHECKSUM": 123}'),
    ("checksum first", '{"CHECKSUM": 1, "SERIAL": 12, "PRODUCT_ID": 40}'),
    ("checksum between", '{"SERIAL": 12, "CHECKSUM": 77, "PRODUCT_ID": 40}'),
    ("only checksum", '{"CHECKSUM": 5}'),
    ("empty object", '{}'),
    ("duplicate names", '{"A": 1, "B": 2, "A": 3, "C": {"x": 1, "x": [2]}}'),
    ("escapes", r'{"q\"b\\s/\/": "\b\f\n\r\t \u0001 \u001f \u007f ~"}'),
    ("non-ascii", '{"\u00e9t\u00e9": "caf\u00e9 \u20ac \ud83d\ude00 \u00ff", "MODBUS ADD PRESET": 3}'),
    ("raw utf-8", '{"temp \u00b0C": "\u00b5s \U0001f600"}'),
    ("integers", '{"a": 0, "b": -0, "c": -5, "d": 65535, "e": 4294967295,'
                 ' "f": 9223372036854775807, "g": -9223372036854775808, "h": 18446744073709551615}'),
    ("literals", '{"t": true, "f": false, "n": null}'),
    ("floats", '{"hundred": 100.0, "e2": 1e2, "big": 1e16, "below": 1e15, "ten4": 1e-4,'
               ' "ten5": 1e-5, "tenth": 0.1, "negzero": -0.0, "huge": 1.5e300, "tiny": 5e-324,'
               ' "max": 1.7976931348623157e308, "sum": 0.30000000000000004, "x": 123456789.125,'
               ' "y": 9007199254740993.0, "z": 2.5e-5, "w": -1234567890123456.7, "v": 0.00012345}'),
    ("nesting", '{"a": {"b": [1, [], {}, [true, false, null]], "c": {}}, "d": []}'),
    ("top-level array", '[1, {"a": 2}, "x"]'),
    ("whitespace and line ends", '\r\n{\r\n\t"SERIAL" :12 ,\r\n   "PRODUCT_ID":40}\r\n'),
]


def random_floats(seed, count):
    rng = random.Random(seed)
    values = []
    while len(values) < count:
        value = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        if value == value and abs(value) != float("inf"):
            values.append(value)
    for exponent in range(-8, 20):
        values.append(rng.random() * 10.0 ** exponent)
        values.append(float(10 ** exponent) if exponent >= 0 else 10.0 ** exponent)
    return values


def vector(name, text):
    obj = json.loads(text)
    data = obj
    if isinstance(data, dict):
        data = dict(data)
        data.pop("CHECKSUM", None)
    canonical = json.dumps(data, indent=0)
    return {
        "name": name,
        "input": text,
        "canonical": canonical,
        "editor": json.dumps(obj, indent=4),
        "checksum": zlib.crc32((canonical + KEY).encode("utf-8")),
    }


def main():
    vectors = [vector(name, text) for name, text in INPUTS]
    vectors.append(vector("random floats", json.dumps(random_floats(20260101, 300))))
    out = {"key": KEY, "vectors": vectors}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "checksum_vectors.json")
    with open(path, "w", encoding="ascii") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
