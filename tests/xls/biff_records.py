#!/usr/bin/python3
"""Lists the records of the worksheet substreams of an XLS file, one line each:
  SHEET<TAB>ID<TAB>DATA
SHEET is the worksheet's name, ID the record id in four hex digits, DATA the
record's bytes in hex. Records of embedded substreams
(charts inside a sheet) and of chart sheets are left out. With ids given (hex, comma-separated)
only records of those ids are listed. The stream is read with olefile.

usage: biff_records.py FILE.xls [ID,ID,...]
"""
import struct, sys

import olefile


def boundsheet_name(body):
    count, wide = body[6], body[7] & 1
    raw = body[8:8 + count * (2 if wide else 1)]
    return raw.decode("utf-16-le" if wide else "latin-1")


def main(path, wanted):
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read()
    pos, depth, worksheet, names, sheet = 0, 0, False, [], ""
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x0809:
            depth += 1
            if depth == 1:
                kind = struct.unpack_from("<H", body, 2)[0]
                worksheet = kind == 0x0010
                if kind != 0x0005:
                    sheet = names.pop(0) if names else "?"
            continue
        if rid == 0x000A:
            depth -= 1
            continue
        if rid == 0x0085 and depth == 1:
            names.append(boundsheet_name(body))
        if depth != 1 or not worksheet or (wanted and rid not in wanted):
            continue
        print("%s\t%04X\t%s" % (sheet, rid, body.hex()))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], {int(x, 16) for x in sys.argv[2].split(",")} if len(sys.argv) == 3 else None)
