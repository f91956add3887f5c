#!/usr/bin/python3
# hostile.py STUB OUT KIND: writes a screen saver of STUB and a package that used to hang the
# saver or keep it from input (KIND: wmf-huge-record, emf-huge-busy, all-entries-fail), with one
# good picture behind the hostile ones where there is one.
import struct
import sys

stub, out, kind = sys.argv[1], sys.argv[2], sys.argv[3]


def bmp(w, h):
    row = (w * 3 + 3) & ~3
    pixels = bytes([0, 0, 255] * w + [0] * (row - w * 3)) * h
    return b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54) + struct.pack(
        '<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0) + pixels


def wmf_huge_record():
    # 32 bytes: the header and one record that claims 0x80000000 words.
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, 16, 0, 0x80000000, 0)
    return header + struct.pack('<IH', 0x80000000, 0x0201) + b'\0' * 8


def emf_huge_busy():
    frame = 8000 * 2540 // 96
    records = b''.join(struct.pack('<II4i', 43, 24, 0, 0, 8000, 8000) for _ in range(3000))
    eof = struct.pack('<IIIII', 14, 20, 0, 16, 20)
    total = 88 + len(records) + len(eof)
    header = struct.pack('<II4i4iIIIIHHIII2i2i', 1, 88, 0, 0, 7999, 7999, 0, 0, frame, frame,
                         0x464D4520, 0x10000, total, 3002, 1, 0, 0, 0, 0, 1024, 768, 320, 240)
    assert len(header) == 88
    return header + records + eof


code = open(stub, 'rb').read()
pieces = []  # (bytes, ext)
if kind == 'wmf-huge-record':
    pieces = [(wmf_huge_record(), b'.wmf'), (bmp(40, 30), b'.bmp')]
elif kind == 'emf-huge-busy':
    pieces = [(emf_huge_busy(), b'.emf'), (bmp(40, 30), b'.bmp')]
elif kind == 'all-entries-fail':
    pieces = [(b'X', b'.bmp')] * 100000
else:
    sys.exit('unknown kind ' + kind)

body = bytearray(code)
table = bytearray()
placed = {}
for data, ext in pieces:
    key = (id(data), ext)
    if key not in placed:
        placed[key] = len(body)
        body += data
    table += struct.pack('<ii', placed[key], len(data)) + ext.ljust(5, b'\0') + b'\0' * 3
table_at = len(body)
body += table
trailer_size = 394
data_offset = len(body) + trailer_size - table_at
header = struct.pack('<iiiiiiII', data_offset, len(pieces), 2, len(table), 0, 0, 0x000000, 0x800000)
header += bytes([0, 1, 1]) + kind.encode().ljust(32, b'\0')[:32] + b'\0' * 202 + b'\0' * 102 + b'\0' * 5 + b'\0' * 5 + b'\0' * 3
assert len(header) == 384
body += header + b'Veltoramix'
open(out, 'wb').write(body)
