"""A minimal writer of TensorFlow GraphDef files (protocol buffers encoded by hand).

Only what a frozen inference graph needs: nodes with string inputs and attributes of the kinds
string, int, float, bool, type, shape, tensor and int list. Field numbers follow TensorFlow's
graph.proto, node_def.proto, attr_value.proto, tensor.proto and tensor_shape.proto.
"""
import struct

DT_FLOAT = 1
DT_INT32 = 3


def _varint(n):
    if n < 0:
        n += 1 << 64  # int64 fields encode negatives as 10-byte two's complement
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def _key(field, wire):
    return _varint((field << 3) | wire)


def _len_field(field, payload):
    return _key(field, 2) + _varint(len(payload)) + payload


def _int_field(field, value):
    return _key(field, 0) + _varint(int(value))


def _shape(dims):
    # TensorShapeProto: repeated Dim dim = 2 { int64 size = 1 }
    return b"".join(_len_field(2, _int_field(1, d)) for d in dims)


def _tensor(array, dtype):
    # TensorProto: dtype = 1, tensor_shape = 2, tensor_content = 4 (little-endian raw values)
    import numpy as np
    arr = np.ascontiguousarray(array, dtype=np.float32 if dtype == DT_FLOAT else np.int32)
    return (_int_field(1, dtype) + _len_field(2, _shape(arr.shape)) +
            _len_field(4, arr.astype(arr.dtype.newbyteorder("<")).tobytes()))


class Attr:
    """One AttrValue: list = 1, s = 2, i = 3, f = 4, b = 5, type = 6, shape = 7, tensor = 8."""

    def __init__(self, payload):
        self.payload = payload

    @staticmethod
    def s(text):
        return Attr(_len_field(2, text.encode()))

    @staticmethod
    def i(value):
        return Attr(_int_field(3, value))

    @staticmethod
    def f(value):
        return Attr(_key(4, 5) + struct.pack("<f", value))

    @staticmethod
    def b(value):
        return Attr(_int_field(5, 1 if value else 0))

    @staticmethod
    def type(dtype):
        return Attr(_int_field(6, dtype))

    @staticmethod
    def shape(dims):
        return Attr(_len_field(7, _shape(dims)))

    @staticmethod
    def tensor(array, dtype=DT_FLOAT):
        return Attr(_len_field(8, _tensor(array, dtype)))

    @staticmethod
    def ints(values):
        # ListValue: repeated int64 i = 3, packed
        packed = b"".join(_varint(int(v)) for v in values)
        return Attr(_len_field(1, _len_field(3, packed)))


class GraphWriter:
    def __init__(self):
        self.nodes = []

    def node(self, name, op, inputs=(), **attrs):
        # NodeDef: name = 1, op = 2, input = 3, attr = 5 (map entries: key = 1, value = 2)
        body = _len_field(1, name.encode()) + _len_field(2, op.encode())
        for inp in inputs:
            body += _len_field(3, inp.encode())
        for key in sorted(attrs):
            entry = _len_field(1, key.encode()) + _len_field(2, attrs[key].payload)
            body += _len_field(5, entry)
        self.nodes.append(body)
        return name

    def const(self, name, array, dtype=DT_FLOAT):
        return self.node(name, "Const", dtype=Attr.type(dtype), value=Attr.tensor(array, dtype))

    def serialize(self, producer=27):
        # GraphDef: node = 1, versions = 4 (VersionDef producer = 1)
        out = b"".join(_len_field(1, n) for n in self.nodes)
        return out + _len_field(4, _int_field(1, producer))

    def write(self, path):
        with open(path, "wb") as f:
            f.write(self.serialize())
