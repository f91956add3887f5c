#!/usr/bin/python3
# The big inputs of the big-pieces e2e, written as they are made (never held whole), and a
# package whose pieces are swapped for them.
#
#   pieces.py wmf FILE RECORDS POINTS    a placeable WMF of RECORDS polygons of POINTS points
#   pieces.py subblock-gif FILE SMALL BLOCKS  the GIF SMALL with a comment of BLOCKS one-byte
#                                            sub-blocks
#   pieces.py swap PACKAGE OUT INDEX FILE  PACKAGE with picture INDEX's bytes taken from FILE
import struct
import sys


def wmf(path, records, points):
    # The placeable header (1440 per inch, 4 x 3 inches), then the plain header.
    words = 3 + 1 + 2 * points
    with open(path, "wb") as out:
        head = struct.pack("<IhhhhhHI", 0x9AC6CDD7, 0, 0, 0, 5760, 4320, 1440, 0)
        checksum = 0
        for (w,) in struct.iter_unpack("<H", head[:20]):
            checksum ^= w
        out.write(head + struct.pack("<H", checksum))
        out.write(struct.pack("<HHHIHIH", 1, 9, 0x300, 9 + 5 + records * words + 3, 0, words, 0))
        out.write(struct.pack("<IHhh", 5, 0x020C, 4320, 5760))  # the window extent
        poly = bytearray(struct.pack("<IHh", words, 0x0324, points))
        for i in range(points):
            poly += struct.pack("<hh", (i * 37) % 5760, (i * 53) % 4320)
        poly = bytes(poly)
        for _ in range(records):
            out.write(poly)
        out.write(struct.pack("<IH", 3, 0))


def subblock_gif(path, small, blocks):
    # SMALL's blocks with the comment put after its colour table.
    with open(small, "rb") as f:
        gif = f.read()
    packed = gif[10]
    at = 13 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0)
    with open(path, "wb") as out:
        out.write(gif[:at])
        out.write(b"\x21\xfe")
        chunk = b"\x01c" * 65536
        left = blocks
        while left:
            n = min(left, 65536)
            out.write(chunk[: 2 * n])
            left -= n
        out.write(b"\x00")
        out.write(gif[at:])


def swap(package, out_path, index, piece):
    with open(package, "rb") as f:
        data = f.read()
    size = len(data)
    header = data[size - 394 : size - 10]
    data_offset, count = struct.unpack_from("<ii", header, 0)
    table = size - data_offset
    entries = [list(struct.unpack_from("<ii8s", data, table + 16 * i)) for i in range(count)]
    first = min(e[0] for e in entries)
    last = max(e[0] + e[1] for e in entries)
    with open(out_path, "wb") as out, open(piece, "rb") as big:
        out.write(data[:first])
        at = first
        for e in sorted(range(count), key=lambda i: entries[i][0]):
            start = at
            if e == index:
                while True:
                    chunk = big.read(1 << 20)
                    if not chunk:
                        break
                    out.write(chunk)
                    at += len(chunk)
            else:
                out.write(data[entries[e][0] : entries[e][0] + entries[e][1]])
                at += entries[e][1]
            entries[e][0], entries[e][1] = start, at - start
        rest = bytearray(data[last:])
        for i, e in enumerate(entries):
            struct.pack_into("<ii8s", rest, table - last + 16 * i, *e)
        out.write(rest)


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "wmf":
        wmf(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif kind == "subblock-gif":
        subblock_gif(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif kind == "swap":
        swap(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit("unknown kind " + kind)
