#!/usr/bin/env python3
"""Pictures of the corpus templates as the designer stores them in Picture.PropData: the class name
as a short string, then the graphic's stream (a bitmap and a JPEG with their length in front). Each
picture is 60 by 40 pixels: its left half red (raster) or blue (metafiles), the rest white or empty.
Prints NAME=HEX lines; the templates hold these texts."""
import struct
import zlib

W, H = 60, 40
RED = (0xE0, 0x20, 0x20)


def short_string(text):
    return bytes([len(text)]) + text.encode('ascii')


def png():
    rows = b''
    for y in range(H):
        rows += b'\0' + b''.join(bytes(RED) if x < W // 2 else b'\xff\xff\xff' for x in range(W))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def bmp():
    stride = (W * 3 + 3) & ~3
    pixels = b''
    for y in range(H):
        row = b''.join(bytes(reversed(RED)) if x < W // 2 else b'\xff\xff\xff' for x in range(W))
        pixels += row + b'\0' * (stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def wmf_record(function, params=b''):
    return struct.pack('<IH', (6 + len(params)) // 2, function) + params


def wmf():
    # A placeable metafile of 60 by 40 units at 96 units an inch: a blue rectangle over the left half.
    records = [
        wmf_record(0x020B, struct.pack('<hh', 0, 0)),            # SETWINDOWORG y, x
        wmf_record(0x020C, struct.pack('<hh', H, W)),            # SETWINDOWEXT y, x
        wmf_record(0x02FC, struct.pack('<HBBBBH', 0, 0x20, 0x40, 0xE0, 0, 0)),  # CREATEBRUSHINDIRECT
        wmf_record(0x012D, struct.pack('<H', 0)),                # SELECTOBJECT brush
        wmf_record(0x02FA, struct.pack('<HhhBBBB', 5, 0, 0, 0, 0, 0, 0)),  # CREATEPENINDIRECT null pen
        wmf_record(0x012D, struct.pack('<H', 1)),                # SELECTOBJECT pen
        wmf_record(0x041B, struct.pack('<hhhh', H, W // 2, 0, 0)),  # RECTANGLE bottom, right, top, left
    ]
    body = b''.join(records) + wmf_record(0x0000)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(body)) // 2, 2, max(len(r) for r in records) // 2, 0)
    placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, W, H, 96, 0)
    checksum = 0
    for i in range(0, 20, 2):
        checksum ^= struct.unpack('<H', placeable[i:i + 2])[0]
    return placeable + struct.pack('<H', checksum) + header + body


def emr(kind, payload):
    return struct.pack('<II', kind, 8 + len(payload)) + payload


def emf():
    # 60 by 40 device units, a frame of 15.88 by 10.58 mm: a blue rectangle over the left half.
    records = [
        emr(39, struct.pack('<IIII', 1, 0, 0x00E04020, 0)),     # CREATEBRUSHINDIRECT 1: BGR E0,40,20
        emr(37, struct.pack('<I', 1)),                          # SELECTOBJECT brush
        emr(37, struct.pack('<I', 0x80000008)),                 # SELECTOBJECT NULL_PEN
        emr(43, struct.pack('<iiii', 0, 0, W // 2, H)),         # RECTANGLE
    ]
    eof = emr(14, struct.pack('<III', 0, 16, 20))
    body = b''.join(records) + eof
    total = 88 + len(body)
    header = (struct.pack('<II', 1, 88) + struct.pack('<iiii', 0, 0, W - 1, H - 1)
              + struct.pack('<iiii', 0, 0, W * 2646 // 100, H * 2646 // 100)
              + struct.pack('<IIIIHHIIIiiii', 0x464D4520, 0x10000, total, len(records) + 2, 2, 0, 0, 0, 0,
                            1024, 768, 271, 203))
    return header + body


def main():
    print('PNG=' + (short_string('TPngImage') + png()).hex().upper())
    print('BMP=' + (short_string('TBitmap') + struct.pack('<I', len(bmp())) + bmp()).hex().upper())
    print('WMF=' + (short_string('TMetafile') + wmf()).hex().upper())
    print('EMF=' + (short_string('TMetafile') + emf()).hex().upper())


if __name__ == '__main__':
    main()
