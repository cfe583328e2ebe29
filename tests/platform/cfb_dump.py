"""Lists a compound file as Python's olefile reads it: one line per element
with its kind, path, size, MD5 of the bytes (streams) and CLSID, sorted."""
import hashlib
import sys

import olefile

ole = olefile.OleFileIO(sys.argv[1])
lines = ["root %s" % ole.root.clsid]
for path in ole.listdir(streams=True, storages=True):
    name = "/".join(path)
    if ole.get_type(name) == olefile.STGTY_STREAM:
        data = ole.openstream(name).read()
        lines.append("stream %r %d %s" % (name, len(data), hashlib.md5(data).hexdigest()))
    else:
        lines.append("storage %r %s" % (name, ole.getclsid(name)))
print("\n".join(sorted(lines)))
