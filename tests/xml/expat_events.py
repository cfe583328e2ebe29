#!/usr/bin/python3
"""Reference events for the XML reader tests, from expat (no namespace processing).

Usage: expat_events.py DIR [WORKBOOK.xlsx ...]
The XML parts of each workbook are extracted into DIR first (line ends made LF,
as an XML parser reports them). Then every DIR/*.xml gets DIR/*.xml.events in
the dump format of the C++ event recorder: one event per line, tab-separated,
backslash escapes for backslash, LF, CR and tab.
"""
import os
import sys
import zipfile
import xml.parsers.expat


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def events(data):
    out = []
    pending = None  # text after the last start tag: None when not collecting

    def flush():
        nonlocal pending
        if pending:
            out.append("T\t" + esc("".join(pending)))
        pending = None

    def start(name, attrs):
        nonlocal pending
        flush()
        out.append("S\t" + esc(name))
        for i in range(0, len(attrs), 2):
            out.append("A\t" + esc(attrs[i]) + "\t" + esc(attrs[i + 1]))
        pending = []

    def end(name):
        flush()
        out.append("E\t" + esc(name))

    def chars(data):
        if pending is not None:
            pending.append(data)

    def comment(data):
        flush()
        out.append("C\t" + esc(data))

    def pi(target, data):
        flush()
        out.append("P\t" + esc(target))

    def decl(version, encoding, standalone):
        out.append("P\txml")

    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True
    p.buffer_text = True
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.CommentHandler = comment
    p.ProcessingInstructionHandler = pi
    p.XmlDeclHandler = decl
    p.Parse(data, True)
    return "".join(line + "\n" for line in out)


def main():
    folder = sys.argv[1]
    for book in sys.argv[2:]:
        stem = os.path.splitext(os.path.basename(book))[0]
        with zipfile.ZipFile(book) as z:
            for info in z.infolist():
                if not info.filename.endswith((".xml", ".rels", ".vml")):
                    continue
                data = z.read(info).replace(b"\r\n", b"\n").replace(b"\r", b"\n")
                name = stem + "__" + info.filename.replace("/", "_").replace("[", "").replace("]", "")
                if not name.endswith(".xml"):
                    name += ".xml"
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml"):
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        try:
            text = events(data)
        except xml.parsers.expat.ExpatError as e:
            with open(path + ".error", "w") as f:
                f.write(str(e))
            continue
        with open(path + ".events", "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
