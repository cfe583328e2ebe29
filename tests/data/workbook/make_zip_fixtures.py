#!/usr/bin/python3
# Archives of another producer (Python's zipfile) for the ZIP reader's tests.
# Run from this folder to make them again; the tests check the texts below.
import io, subprocess, sys, zipfile

SHEET = ("<sheetData>" + "".join('<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (i, i, i * 7) for i in range(1, 400)) + "</sheetData>").encode()
HELLO = b"Hello, ZIP!\n"

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)

def build(method, stream=None, comment=b""):
    buf = stream if stream is not None else io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression=method) as z:
        z.writestr("hello.txt", HELLO)
        z.writestr("xl/worksheets/sheet1.xml", SHEET)
        z.writestr("empty.txt", b"")
        z.comment = comment
    return buf

write("py_stored.zip", build(zipfile.ZIP_STORED).getvalue())
write("py_deflated.zip", build(zipfile.ZIP_DEFLATED).getvalue())
write("py_comment.zip", build(zipfile.ZIP_DEFLATED, comment=b"c" * 60000).getvalue())

# Written to a pipe, zipfile cannot seek back: sizes go into data descriptors
# after the data and bit 3 is set.
class Pipe(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.data += b
        return len(b)
    def seekable(self):
        return False
    def tell(self):
        raise OSError("not seekable")

pipe = Pipe()
with zipfile.ZipFile(pipe, "w", compression=zipfile.ZIP_DEFLATED) as z:
    z.writestr("hello.txt", HELLO)
    z.writestr("xl/worksheets/sheet1.xml", SHEET)
write("py_pipe.zip", bytes(pipe.data))
# The same without its central directory: only the local headers remain.
cd = bytes(pipe.data).find(b"PK\x01\x02")
write("py_pipe_nodir.zip", bytes(pipe.data)[:cd])

deflated = build(zipfile.ZIP_DEFLATED).getvalue()
# Cut in the middle of the sheet's data: no directory, the last entry short.
sheet_at = deflated.find(b"xl/worksheets/sheet1.xml")
write("py_truncated.zip", deflated[:sheet_at + 24 + 400])
# One flipped byte in the stored text: the CRC no longer matches.
stored = bytearray(build(zipfile.ZIP_STORED).getvalue())
at = stored.find(HELLO)
stored[at] ^= 0x20
write("py_badcrc.zip", bytes(stored))
