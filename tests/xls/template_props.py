"""Prints what olefile reads of the property streams of a template file,
including the vectors olefile leaves out of its metadata, which are decoded
here from the stream bytes."""
import struct
import sys

import olefile

ole = olefile.OleFileIO(sys.argv[1])
print("root_clsid", ole.root.clsid)
print("streams", *(ole.get_size(n) for n in ("Workbook", "\x05SummaryInformation", "\x05DocumentSummaryInformation")))
meta = ole.get_metadata()
for key in ("codepage", "author", "last_saved_by", "creating_application"):
    value = getattr(meta, key)
    print(key, repr(value.decode("cp1252") if isinstance(value, bytes) else value))
print("create_time", meta.create_time.date())
print("security", meta.security)
print("codepage_doc", meta.codepage_doc)
print("company", repr(meta.company.decode("cp1252")))
print("version", hex(meta.version))
for key in ("scale_crop", "links_dirty", "shared_doc", "hlinks_changed"):
    print(key, getattr(meta, key))

data = ole.openstream("\x05DocumentSummaryInformation").read()
count = struct.unpack_from("<I", data, 24)[0]
sets = [struct.unpack_from("<I", data, 28 + 20 * i + 16)[0] for i in range(count)]


def props(offset):
    n = struct.unpack_from("<I", data, offset + 4)[0]
    return {pid: offset + at for pid, at in (struct.unpack_from("<II", data, offset + 8 + 8 * i) for i in range(n))}


def lpstr(at):
    size = struct.unpack_from("<I", data, at)[0]
    return data[at + 4:at + 4 + size - 1].decode("cp1252"), at + 4 + ((size + 3) // 4) * 4


def value(at):
    vt = struct.unpack_from("<H", data, at)[0]
    if vt == 0x1E:
        return lpstr(at + 4)
    if vt == 3:
        return struct.unpack_from("<i", data, at + 4)[0], at + 8
    raise ValueError(vt)


def vector(at, item):
    n = struct.unpack_from("<I", data, at + 4)[0]
    items, at = [], at + 8
    for _ in range(n):
        v, at = item(at)
        items.append(v)
    return items


first = props(sets[0])
print("heading_pairs", vector(first[12], value))
print("titles_of_parts", vector(first[13], lpstr))

user = props(sets[1])
at = user[0]
n = struct.unpack_from("<I", data, at)[0]
at += 4
names = {}
for _ in range(n):
    pid = struct.unpack_from("<I", data, at)[0]
    name, at = lpstr(at + 4)
    names[pid] = name
for pid, name in names.items():
    print("user", name, value(user[pid])[0])
