#!/usr/bin/python3
"""Compares a SpreadsheetML part with the binding's rewrite of it, element by
element, with expat as the independent parser.

Usage: xml_compare.py ORIGINAL WRITTEN SCHEMA_JSON UNKNOWN_LIST

UNKNOWN_LIST holds the names the binding reported, one a line: "E name" for
an element, "A name" for an attribute. What may differ between the two
documents, and nothing else:
- elements reported as unknown are gone, their children read as children of
  the enclosing element; the content of ext elements is not kept;
- attributes reported as unknown are gone; namespace declarations and
  xml:space are not compared;
- an attribute may be left out or added when its value is the schema's
  default, and values are compared by type (1/true, 11/11.0, ff/FF);
- an element whose attributes are all at their defaults and that holds
  nothing else may be left out or added;
- the properties of a font or a run (a choice in any order in the schema)
  are written in the binding's fixed order, so they are compared by name.
Prints the differences and exits 1 when there are any.
"""
import json
import sys
import xml.parsers.expat


ANY_ORDER = {"font", "rPr"}


class Node:
    def __init__(self, name, attrs):
        self.name, self.attrs, self.children, self.text = name, attrs, [], ""


def parse(path):
    root = Node("#document", {})
    stack = [root]
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = False

    def start(name, attrs):
        n = Node(name, attrs)
        stack[-1].children.append(n)
        stack.append(n)

    def end(name):
        stack.pop()

    def chars(data):
        stack[-1].text += data

    p.StartElementHandler, p.EndElementHandler, p.CharacterDataHandler = start, end, chars
    with open(path, "rb") as f:
        p.ParseFile(f)
    return root.children[0]


def prune(node, schema, dropped):
    """Drops the children that the element's class does not know, keeping
    what they hold as its own children (the binding reads it so), and the
    content of ext elements. The names dropped are collected."""
    if node.name == "ext":
        node.children = []
        return
    known = schema["elements"].get(node.name, {}).get("children", [])
    pending = list(node.children)
    kept = []
    while pending:
        c = pending.pop(0)
        if c.name in known:
            prune(c, schema, dropped)
            kept.append(c)
        else:
            dropped.add(c.name)
            pending[0:0] = c.children
    node.children = kept


def absent_value(element, attr, info):
    # A property element without val means true (b, i, ...) or single (u).
    if info["type"] == "boolval":
        return "1"
    if element == "u" and attr == "val":
        return "single"
    return info["default"]


def norm(info, value):
    if value is None:
        return None
    t = info["type"]
    try:
        if t in ("bool", "boolval"):
            return value.lower() in ("true", "1", "t") if t == "bool" else value.lower() not in ("false", "0", "f")
        if t == "int":
            return int(value)
        if t == "double":
            # the writer gives 15 significant digits
            return float("%.15g" % float(value))
        if t in ("hex", "hex4"):
            return int(value, 16) & 0xFFFFFFFF
        if t == "strlist":
            return " ".join(value.split())
        if t == "enum":
            return value.lower()
    except ValueError:
        return ("bad", value)
    return value


class Comparer:
    def __init__(self, schema, unknown_attrs):
        self.schema, self.unknown_attrs, self.problems = schema, unknown_attrs, []

    def attrs_of(self, name):
        return self.schema["elements"].get(name, {}).get("attrs", {})

    def skip_attr(self, a):
        return a == "xmlns" or a.startswith("xmlns:") or a == "xml:space"

    def attr_diffs(self, o, w, path):
        schema = self.attrs_of(o.name)
        diffs = []
        for a in sorted(set(o.attrs) | set(w.attrs)):
            if self.skip_attr(a):
                continue
            if a not in schema and a.endswith(":id"):
                rid = [k for k in schema if k.endswith(":id")]
                info = schema[rid[0]] if rid else None
            else:
                info = schema.get(a)
            if info is None:
                if a in o.attrs and a not in w.attrs and a in self.unknown_attrs:
                    continue
                diffs.append("%s: attribute %s unexpected (%r -> %r)" % (path, a, o.attrs.get(a), w.attrs.get(a)))
                continue
            absent = absent_value(o.name, a, info)
            ov = norm(info, o.attrs.get(a, absent))
            wv = norm(info, w.attrs.get(a, absent))
            if ov != wv:
                diffs.append("%s: attribute %s %r -> %r" % (path, a, o.attrs.get(a), w.attrs.get(a)))
        return diffs

    def is_default_empty(self, n):
        if n.children and any(not self.is_default_empty(c) for c in n.children):
            return False
        if self.carries_text(n) and n.text:
            return False
        # Measured against the element's absence: a property left out is
        # false or no underline, whatever its val would mean when present.
        # A Boolean property (b, i, ...) counts whenever it is there: b
        # means true, b with val 0 an explicit false.
        schema = self.attrs_of(n.name)
        if any(info["type"] == "boolval" for info in schema.values()):
            return False
        for a, info in schema.items():
            if a not in n.attrs and norm(info, absent_value(n.name, a, info)) != norm(info, info["default"]):
                return False
        for a, v in n.attrs.items():
            if self.skip_attr(a) or a in self.unknown_attrs and a not in schema:
                continue
            info = schema.get(a)
            if info is None or norm(info, v) != norm(info, info["default"]):
                return False
        return True

    def carries_text(self, n):
        return self.schema["elements"].get(n.name, {}).get("text", False)

    def compare(self, o, w, path):
        path = "%s/%s" % (path, o.name)
        self.problems.extend(self.attr_diffs(o, w, path))
        if self.carries_text(o) and not o.children and not w.children:
            if (o.text or "") != (w.text or ""):
                self.problems.append("%s: text %r -> %r" % (path, o.text, w.text))
            return
        i = j = 0
        oc, wc = o.children, w.children
        if o.name in ANY_ORDER:
            oc = sorted(oc, key=lambda n: n.name)
            wc = sorted(wc, key=lambda n: n.name)
        while i < len(oc) or j < len(wc):
            if i < len(oc) and j < len(wc) and oc[i].name == wc[j].name:
                self.compare(oc[i], wc[j], path)
                i += 1
                j += 1
            elif i < len(oc) and self.is_default_empty(oc[i]):
                i += 1
            elif j < len(wc) and self.is_default_empty(wc[j]):
                j += 1
            else:
                self.problems.append("%s: child %s -> %s" % (path, oc[i].name if i < len(oc) else "(none)",
                                                              wc[j].name if j < len(wc) else "(none)"))
                return


def main(argv):
    original, written, schema_path, unknown_path = argv[1:5]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    unknown_elements, unknown_attrs = set(), set()
    with open(unknown_path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("E "):
                unknown_elements.add(line[2:])
            elif line.startswith("A "):
                unknown_attrs.add(line[2:])
    document = Node("#document", {})
    document.children = [parse(original)]
    dropped = set()
    prune(document, schema, dropped)
    o = document.children[0]
    w = parse(written)
    c = Comparer(schema, unknown_attrs)
    for name in sorted(dropped - unknown_elements):
        c.problems.append("element %s was dropped without a report" % name)
    if o.name != w.name:
        c.problems.append("root %s -> %s" % (o.name, w.name))
    else:
        c.compare(o, w, "")
    for p in c.problems:
        print(p)
    return 1 if c.problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
