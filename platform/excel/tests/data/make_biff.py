#!/usr/bin/env python3
# Writes the small binary workbooks of this folder (biff*.xls) that LibreOffice cannot write:
# BIFF2, BIFF3 and BIFF4 sheets, BIFF5 workbooks in the code pages 1251 and 932, and a BIFF8
# workbook in the mini stream of its compound file whose texts run on across CONTINUE records.
# Run by hand from this folder; the tests read the files it wrote, and compare them with
# LibreOffice's reading of the same files.
import struct


def rec(rid, body=b''):
    return struct.pack('<HH', rid, len(body)) + body


# ---- Compound file

def compound(streams, mini):
    """streams: [(name, bytes)]; mini: store them in the mini stream (each under 4096 bytes)."""
    S = 512
    ENDC, FREE, FATS = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    sectors = []          # bytes of each sector after the header
    fat = []

    def add_chain(data, size):
        start = len(sectors)
        n = max(1, (len(data) + size - 1) // size)
        for i in range(n):
            chunk = data[i * size:(i + 1) * size]
            sectors.append(chunk + b'\0' * (size - len(chunk)))
            fat.append(start + i + 1 if i + 1 < n else ENDC)
        return start

    entries = []
    ministream = b''
    minifat = []
    for name, data in streams:
        if mini:
            start = len(ministream) // 64
            n = (len(data) + 63) // 64
            ministream += data + b'\0' * (n * 64 - len(data))
            minifat += [start + i + 1 if i + 1 < n else ENDC for i in range(n)]
            entries.append((name, 2, start, len(data)))
        else:
            padded = data if len(data) >= 4096 else data + b'\0' * (4096 - len(data))
            entries.append((name, 2, add_chain(padded, S), len(padded)))
    root_start, root_size = ENDC, 0
    minifat_start, minifat_count = ENDC, 0
    if mini:
        root_start = add_chain(ministream, S)
        root_size = len(ministream)
        mf = b''.join(struct.pack('<I', v) for v in minifat)
        mf += struct.pack('<I', FREE) * ((-len(minifat)) % 128)
        minifat_start = add_chain(mf, S)
        minifat_count = len(mf) // S
    # Directory: root and the streams, a flat tree through right siblings.
    d = b''
    names = ['Root Entry'] + [e[0] for e in entries]
    for i, name in enumerate(names):
        enc = name.encode('utf-16-le')
        e = enc + b'\0' * (64 - len(enc))
        e += struct.pack('<H', len(enc) + 2)
        typ = 5 if i == 0 else 2
        e += bytes([typ, 1])
        left = FREE
        right = i + 1 if 0 < i < len(names) - 1 else FREE
        child = 1 if i == 0 and len(names) > 1 else FREE
        e += struct.pack('<III', left, right, child)
        e += b'\0' * 16 + b'\0' * 4 + b'\0' * 16
        if i == 0:
            e += struct.pack('<IQ', root_start, root_size)
        else:
            e += struct.pack('<IQ', entries[i - 1][2], entries[i - 1][3])
        d += e
    d += (b'\0' * 64 + struct.pack('<H', 0) + b'\0\0' + struct.pack('<III', FREE, FREE, FREE) + b'\0' * 52) * ((-len(names)) % 4)
    dir_start = add_chain(d, S)
    nfat = 1
    while (len(sectors) + nfat + 127) // 128 > nfat:
        nfat += 1
    fat_start = len(sectors)
    fat += [FATS] * nfat
    fat += [FREE] * (nfat * 128 - len(fat))
    for i in range(nfat):
        sectors.append(b''.join(struct.pack('<I', v) for v in fat[i * 128:(i + 1) * 128]))
    h = bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16
    h += struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
    h += struct.pack('<IIIIIIIII', 0, nfat, dir_start, 0, 4096, minifat_start, minifat_count, ENDC, 0)
    difat = [fat_start + i for i in range(nfat)] + [FREE] * (109 - nfat)
    h += b''.join(struct.pack('<I', v) for v in difat)
    return h + b''.join(sectors)


# ---- BIFF8 texts

def u16text(s, length_bytes=2):
    wide = any(ord(c) > 255 for c in s)
    n = struct.pack('<H' if length_bytes == 2 else '<B', len(s))
    return n + bytes([1 if wide else 0]) + (s.encode('utf-16-le') if wide else s.encode('latin-1'))


def biff8_bof(dt):
    return rec(0x0809, struct.pack('<HHHHII', 0x0600, dt, 0x0DBB, 0x07CC, 0, 6))


# Cell formats mark every attribute as their own (the bits of "used attributes").
def xf8(fmt):
    return rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, fmt, 0x0001, 0x20, 0, 0, 0xFC, 0, 0, 0x20C0))


def style_xfs8():
    out = b''
    for _ in range(15):
        out += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    return out


def font8():
    name = 'Arial'
    return rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + bytes([len(name), 0]) + name.encode())


def sst_with_continues(strings):
    """An SST whose records are cut short, so that texts run on into CONTINUE records: cut inside
    the characters of the first text (switching from one to two bytes a character), between two
    texts, and inside the rich-text runs of the third."""
    parts = []
    body = struct.pack('<II', len(strings) + 6, len(strings) + 4)
    # 1: 'Сводный прайс-лист' begins as one byte a character ('Sv'), goes on as UTF-16 in the next record.
    first_ascii = 'Price '
    first_rest = 'сводный прайс'
    total = len(first_ascii) + len(first_rest)
    body += struct.pack('<HB', total, 0) + first_ascii.encode('latin-1')
    parts.append(body)
    body = bytes([1]) + first_rest.encode('utf-16-le')
    # 2: a plain text; the record ends right after it.
    body += u16text('Цена, руб.')
    parts.append(body)
    # 3: a rich text with two runs and phonetic data; the phonetic data are cut across the records.
    # (Its runs may be cut too, and our reader reads on; LibreOffice loses the texts after them.)
    t = 'жирный текст'
    runs = struct.pack('<HHHH', 0, 0, 5, 0)
    phon = b'\x01\x00\x02\x00xx'
    body = struct.pack('<HBHI', len(t), 0x01 | 0x08 | 0x04, 2, len(phon)) + t.encode('utf-16-le') + runs + phon[:3]
    parts.append(body)
    body = phon[3:]
    # 4: a long text of one byte a character that runs on into the next record in two bytes.
    long_text = 'x' * 20 + 'ё' * 5
    body += struct.pack('<HB', len(long_text), 0) + b'x' * 20
    parts.append(body)
    body = bytes([1]) + ('ё' * 5).encode('utf-16-le')
    for s in strings:
        body += u16text(s)
    parts.append(body)
    out = rec(0x00FC, parts[0])
    for p in parts[1:]:
        out += rec(0x003C, p)
    texts = [first_ascii + first_rest, 'Цена, руб.', t, long_text] + list(strings)
    return out, texts


def rk_int(v):
    return (v << 2) | 0x02


def biff8_workbook():
    custom = [(164, '0.000'), (165, 'dd/mm/yyyy')]
    extra, texts = sst_with_continues(['Итого'])
    glob = biff8_bof(5)
    glob += rec(0x0042, struct.pack('<H', 1200))
    glob += rec(0x003D, struct.pack('<HHHHHHHHH', 0, 0, 0x4000, 0x2000, 0x38, 1, 0, 1, 600))
    glob += rec(0x0022, struct.pack('<H', 1))   # the 1904 date system
    for _ in range(4):
        glob += font8()
    for fid, code in custom:
        glob += rec(0x041E, struct.pack('<H', fid) + u16text(code))
    glob += style_xfs8()
    glob += xf8(0)        # 15
    glob += xf8(164)      # 16
    glob += xf8(165)      # 17
    glob += xf8(4)        # 18: #,##0.00
    glob += rec(0x0293, struct.pack('<HBB', 0x8000, 0, 0xFF))
    names = [('Данные', 0), ('Диаграмма', 2), ('Макросы', 1), ('Module1', 6)]
    bound_at = []
    for name, kind in names:
        bound_at.append(len(glob) + 4)
        glob += rec(0x0085, struct.pack('<IBB', 0, 0, kind) + u16text(name, 1))
    glob += extra
    glob += rec(0x000A)

    def sheet(dt, cells):
        return biff8_bof(dt) + rec(0x0200, struct.pack('<IIHHH', 0, 10, 0, 6, 0)) + cells + \
            rec(0x023E, struct.pack('<HHHHHHHI', 0x06B6, 0, 0, 64, 0, 0, 0, 0)) + rec(0x000A)

    def cell(rid, r, c, xf, body):
        return rec(rid, struct.pack('<HHH', r, c, xf) + body)

    ptg_num = lambda v: b'\x1f' + struct.pack('<d', v)
    c = b''
    for i in range(5):
        c += cell(0x00FD, 0, i, 15, struct.pack('<I', i))
    c += rec(0x00BD, struct.pack('<HH', 1, 0) + struct.pack('<HI', 16, rk_int(7)) + struct.pack('<HI', 18, rk_int(1234))
             + struct.pack('<HI', 17, rk_int(40000)) + struct.pack('<H', 2))
    c += cell(0x0203, 1, 3, 15, struct.pack('<d', 0.1))
    c += cell(0x027E, 1, 4, 15, struct.pack('<I', (struct.unpack('<Q', struct.pack('<d', 2.5))[0] >> 32) & 0xFFFFFFFC))
    c += cell(0x027E, 1, 5, 15, struct.pack('<I', rk_int(12345) | 1))   # 123.45
    # Formulas: a number, a text in the STRING record that follows (cut by a CONTINUE), a Boolean, an error.
    c += cell(0x0006, 2, 0, 18, struct.pack('<d', 42.5) + struct.pack('<HI', 0, 0) + struct.pack('<H', 9) + ptg_num(42.5))
    text = 'результат формулы'
    rgce = b'\x17' + bytes([len(text), 1]) + text.encode('utf-16-le')
    c += cell(0x0006, 2, 1, 15, bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]) + struct.pack('<HI', 0, 0) + struct.pack('<H', len(rgce)) + rgce)
    enc = text.encode('utf-16-le')
    c += rec(0x0207, struct.pack('<HB', len(text), 1) + enc[:10])
    c += rec(0x003C, bytes([1]) + enc[10:])
    c += cell(0x0006, 2, 2, 15, bytes([1, 0, 1, 0, 0, 0, 0xFF, 0xFF]) + struct.pack('<HI', 0, 0) + struct.pack('<H', 2) + b'\x1d\x01')
    div = b'\x1e\x01\x00\x1e\x00\x00\x06'   # =1/0
    c += cell(0x0006, 2, 3, 15, bytes([2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF]) + struct.pack('<HI', 0, 0) + struct.pack('<H', len(div)) + div)
    c += cell(0x0205, 2, 4, 15, bytes([0, 0]))
    c += cell(0x0204, 3, 0, 15, u16text('метка LABEL'))
    c += cell(0x00FD, 3, 1, 15, struct.pack('<I', 4))
    c += cell(0x00FD, 4, 0, 15, struct.pack('<I', 1))
    c += rec(0x00E5, struct.pack('<H', 1) + struct.pack('<HHHH', 4, 4, 0, 2))
    data_sheet = sheet(0x10, c)
    chart_sheet = biff8_bof(0x20) + rec(0x1001, struct.pack('<H', 0)) + rec(0x000A)
    macro_sheet = sheet(0x40, cell(0x0203, 0, 0, 15, struct.pack('<d', 3.25)))
    module = biff8_bof(0x06) + rec(0x000A)
    stream = glob
    offsets = []
    for part in (data_sheet, chart_sheet, macro_sheet, module):
        offsets.append(len(stream))
        stream += part
    stream = bytearray(stream)
    for at, off in zip(bound_at, offsets):
        struct.pack_into('<I', stream, at, off)
    return bytes(stream), texts


# ---- BIFF5

def biff5_workbook(codepage, encoding, sheet_name, words):
    def btext(s, length_bytes=1):
        b = s.encode(encoding)
        return struct.pack('<B' if length_bytes == 1 else '<H', len(b)) + b

    glob = rec(0x0809, struct.pack('<HHHH', 0x0500, 5, 0x0DBB, 0x07CC))
    glob += rec(0x0042, struct.pack('<H', codepage))
    glob += rec(0x003D, struct.pack('<HHHHHHHHH', 0, 0, 0x4000, 0x2000, 0x38, 0, 0, 1, 600))
    for _ in range(4):
        glob += rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + btext('Arial'))
    glob += rec(0x041E, struct.pack('<H', 164) + btext('0.00'))
    for _ in range(15):
        glob += rec(0x00E0, struct.pack('<HHHHHHHH', 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0))
    glob += rec(0x00E0, struct.pack('<HHHHHHHH', 0, 0, 0x0001, 0xFC20, 0, 0, 0, 0))
    glob += rec(0x00E0, struct.pack('<HHHHHHHH', 0, 164, 0x0001, 0xFC20, 0, 0, 0, 0))
    bound_at = len(glob) + 4
    glob += rec(0x0085, struct.pack('<IBB', 0, 0, 0) + btext(sheet_name))
    glob += rec(0x000A)
    c = b''
    for i, w in enumerate(words):
        c += rec(0x0204, struct.pack('<HHH', 0, i, 15) + btext(w, 2))
    c += rec(0x0203, struct.pack('<HHH', 1, 0, 16) + struct.pack('<d', 1234.5))
    c += rec(0x027E, struct.pack('<HHH', 1, 1, 15) + struct.pack('<I', rk_int(77)))
    # A formula with a text result in the STRING record, in the code page.
    first = words[0].encode(encoding)
    c += rec(0x0006, struct.pack('<HHH', 1, 2, 15) + bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]) + struct.pack('<HI', 0, 0)
             + struct.pack('<H', 2 + len(first)) + b'\x17' + bytes([len(first)]) + first)
    c += rec(0x0207, btext(words[0], 2))
    sheet = rec(0x0809, struct.pack('<HHHH', 0x0500, 0x10, 0x0DBB, 0x07CC)) + \
        rec(0x0200, struct.pack('<HHHH', 0, 2, 0, 3) + b'\0\0') + c + rec(0x000A)
    stream = bytearray(glob + sheet)
    struct.pack_into('<I', stream, bound_at, len(glob))
    return bytes(stream)


# ---- BIFF2 to 4: one sheet, the stream alone is the file

def biff234(version):
    bof = {2: 0x0009, 3: 0x0209, 4: 0x0409}[version]
    out = rec(bof, struct.pack('<HH', 0x0000 if version == 2 else 0, 0x0010))
    out += rec(0x0042, struct.pack('<H', 1251))
    formats = ['General', '0.00', 'dd.mm.yyyy', '#,##0']
    for f in formats:
        b = f.encode('cp1251')
        if version == 4:
            out += rec(0x041E, b'\0\0' + bytes([len(b)]) + b)
        else:
            out += rec(0x001E, bytes([len(b)]) + b)
    if version == 2:
        # A cell names its format twice: by its cell format (first attribute byte) and directly (second).
        for fmt in range(len(formats)):
            out += rec(0x0043, bytes([0, 0, fmt, 0]))

        def cell(rid, r, c, fmt, body):
            return rec(rid, struct.pack('<HH', r, c) + bytes([fmt, fmt, 0]) + body)
        txt = 'Цена'.encode('cp1251')
        out += cell(0x0004, 0, 0, 0, bytes([len(txt)]) + txt)
        out += cell(0x0002, 0, 1, 0, struct.pack('<H', 17))
        out += cell(0x0003, 1, 0, 1, struct.pack('<d', 3.14159))
        out += cell(0x0003, 1, 1, 2, struct.pack('<d', 45717))
        out += cell(0x0005, 1, 2, 0, bytes([1, 0]))
        # (LibreOffice shows a formula of BIFF2 in the general format, whatever its cell's format.)
        out += cell(0x0006, 2, 0, 0, struct.pack('<d', 1234567) + b'\0' + bytes([9]) + b'\x1f' + struct.pack('<d', 1234567))
    else:
        xf_id = 0x0243 if version == 3 else 0x0443
        size = 12 if version == 3 else 16
        for fmt in range(len(formats)):
            # The bits of "used attributes": byte 3 in BIFF3, byte 5 in BIFF4.
            body = bytearray(size)
            body[1] = fmt
            body[3 if version == 3 else 5] = 0xFC
            out += rec(xf_id, bytes(body))

        def cell(rid, r, c, xf, body):
            return rec(rid, struct.pack('<HHH', r, c, xf) + body)
        txt = 'Цена'.encode('cp1251')
        out += cell(0x0204, 0, 0, 0, struct.pack('<H', len(txt)) + txt)
        out += cell(0x027E, 0, 1, 0, struct.pack('<I', rk_int(17)))
        out += cell(0x0203, 1, 0, 1, struct.pack('<d', 3.14159))
        out += cell(0x0203, 1, 1, 2, struct.pack('<d', 45717))
        out += cell(0x0205, 1, 2, 0, bytes([1, 0]))
        fid = 0x0206 if version == 3 else 0x0406
        out += cell(fid, 2, 0, 3, struct.pack('<d', 1234567) + struct.pack('<H', 0) + struct.pack('<H', 9) + b'\x1f' + struct.pack('<d', 1234567))
        t = 'итог'.encode('cp1251')
        out += cell(fid, 2, 1, 0, bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]) + struct.pack('<H', 0) + struct.pack('<H', 2 + len(t))
                    + b'\x17' + bytes([len(t)]) + t)
        out += rec(0x0207, struct.pack('<H', len(t)) + t)
    out += rec(0x000A)
    return out


def main():
    stream, _ = biff8_workbook()
    open('biff8-continue.xls', 'wb').write(compound([('WORKBOOK', stream)], mini=True))
    open('biff5-cp1251.xls', 'wb').write(compound([('Book', biff5_workbook(1251, 'cp1251', 'Прайс', ['Аспирин', 'Цена']))], mini=False))
    open('biff5-cp932.xls', 'wb').write(compound([('Book', biff5_workbook(932, 'cp932', '価格表', ['商品名', '価格']))], mini=False))
    for v in (2, 3, 4):
        open('biff%d.xls' % v, 'wb').write(biff234(v))


if __name__ == '__main__':
    main()
