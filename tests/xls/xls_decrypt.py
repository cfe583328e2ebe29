"""Decrypts an RC4-encrypted XLS file with msoffcrypto-tool and writes its
plain workbook stream to the second argument."""
import io
import sys

import msoffcrypto
import olefile

with open(sys.argv[1], "rb") as f:
    office = msoffcrypto.OfficeFile(f)
    office.load_key(password=sys.argv[3] if len(sys.argv) > 3 else "VelvetSweatshop")
    plain = io.BytesIO()
    office.decrypt(plain)
plain.seek(0)
ole = olefile.OleFileIO(plain)
with open(sys.argv[2], "wb") as out:
    out.write(ole.openstream("Workbook").read())
