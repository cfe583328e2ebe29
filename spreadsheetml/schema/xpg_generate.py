#!/usr/bin/python3
"""Generates the SpreadsheetML schema classes from the binding tables.

Usage: xpg_generate.py OUTDIR ENUMTABLE TABLE...
       xpg_generate.py --values DECLS.inc DEFS.inc TABLE

The second form reads a table of value bindings (a part that is only
written, with typed values and lists: see docpropsapp.xpv) and writes the
class declarations and their definitions as two include files.

Reads every table (the format is described at the top of common.xpg), checks
it (names, types, defaults, enumeration literals, the read hashes the tables
give) and writes OUTDIR/XPGSchema.h, XPGSchema.cpp, XPGRootDecls.inc,
XPGRootGetters.inc and xpg_schema.json (element and attribute facts for the
tests' independent comparisons). Any problem stops the build with the table
file and line.
"""
import json
import os
import re
import sys

KEYWORDS = {"auto", "default", "delete", "new", "operator", "class", "struct", "union", "template", "this",
            "private", "public", "protected", "int", "long", "short", "char", "bool", "double", "float",
            "const", "static", "register", "return", "switch", "case", "goto", "if", "else", "for", "while",
            "do", "break", "continue", "namespace", "using", "typename", "virtual", "friend", "inline",
            "signed", "unsigned", "void", "volatile", "explicit", "export", "extern", "mutable", "sizeof",
            "typedef", "enum", "try", "catch", "throw", "true", "false", "and", "or", "not", "xor"}
METHODS = {"CheckAssigned", "HandleElement", "HandleAttributes", "AfterTag", "WriteAttributes", "WriteElements",
           "Clear", "ReadReset", "ReadEntered"}
CONDITIONS = {"always", "set", "ne", "ge0", "false"}


class TableError(Exception):
    pass


# --- the runtime's hashes (StrHashA / StrHashB of the XML values unit) ---

def utf16_units(text):
    data = text.encode("utf-16-le")
    return [data[i] | (data[i + 1] << 8) for i in range(0, len(data), 2)]


def str_hash_a(text):
    return sum((u & 0xFF) + (u >> 8) for u in utf16_units(text)) & 0xFFFFFFFF


def str_hash_b(text):
    h, a = 0, 63689
    for u in utf16_units(text):
        h = (h * a + u) & 0xFFFFFFFF
        a = (a * 378551) & 0xFFFFFFFF
    return h


# --- the enumeration table of the XML runtime ---

def read_enums(path):
    enums = {}
    pat = re.compile(r'^XB_ENUM\((\w+),\s*"(\w*)",\s*"([^"]*)"\)')
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = pat.match(line.strip())
            if m:
                enums[m.group(1)] = m.group(3).split()
    return enums


def ident(name):
    n = name.replace(":", "_").replace("-", "_")
    return n + "_" if n in KEYWORDS else n


class Attr:
    pass


class Child:
    pass


class Klass:
    def __init__(self, name, element, where):
        self.name, self.element, self.where = name, element, where
        self.attrs, self.children, self.members, self.methods = [], [], [], []
        self.custom, self.forceattrs, self.absorb, self.body = set(), False, False, None


def split_options(tokens, where):
    hash_value, options = None, []
    for t in tokens:
        if t.isdigit():
            hash_value = int(t)
        elif t == "-":
            pass
        else:
            options.append(t)
    return hash_value, options


def parse(paths, enums):
    classes, roots, order = {}, [], []
    cur = None
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for no, raw in enumerate(f, 1):
                where = "%s:%d" % (os.path.basename(path), no)
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                tok = line.split()
                kw = tok[0]
                try:
                    if kw == "class":
                        if len(tok) < 3:
                            raise TableError("class needs a name and an element")
                        if tok[1] in classes:
                            raise TableError("class %s defined twice" % tok[1])
                        cur = Klass(tok[1], tok[2], where)
                        for opt in tok[3:]:
                            if opt == "forceattrs":
                                cur.forceattrs = True
                            elif opt == "absorb":
                                cur.absorb = True
                            elif opt.startswith("custom="):
                                cur.custom = set(opt[7:].split(","))
                                bad = cur.custom - METHODS
                                if bad:
                                    raise TableError("unknown custom method %s" % ",".join(sorted(bad)))
                            else:
                                raise TableError("unknown class option " + opt)
                        classes[cur.name] = cur
                        order.append(cur)
                    elif kw == "root":
                        if len(tok) != 5:
                            raise TableError("root needs element, class, getter and hash")
                        roots.append((tok[1], tok[2], tok[3], int(tok[4]), where))
                    else:
                        if cur is None:
                            raise TableError("%s outside a class" % kw)
                        parse_member(cur, kw, tok, where, enums)
                except TableError as e:
                    raise TableError("%s: %s" % (where, e))
    return classes, roots, order


def parse_member(cur, kw, tok, where, enums):
    if kw == "attr":
        if len(tok) < 5:
            raise TableError("attr needs name, type, default and condition")
        a = Attr()
        a.name, a.type, a.default, cond = tok[1], tok[2], tok[3], tok[4]
        a.hash, extra = split_options(tok[5:], where)
        if extra:
            raise TableError("unknown attr option " + " ".join(extra))
        a.field = ident(a.name)
        a.enum = None
        if a.type.startswith("enum:"):
            a.enum = a.type[5:]
            if a.enum not in enums:
                raise TableError("unknown enumeration " + a.enum)
        elif a.type not in TYPES:
            raise TableError("unknown type " + a.type)
        a.cond, a.condvalue = cond, None
        if cond.startswith("ne:"):
            a.cond, a.condvalue = "ne", cond[3:]
        if a.cond not in CONDITIONS:
            raise TableError("unknown condition " + cond)
        a.cpp_default = cpp_value(a, a.default, enums)
        a.cpp_cond = cpp_value(a, a.condvalue, enums) if a.condvalue is not None else a.cpp_default
        a.where = where
        cur.attrs.append(a)
    elif kw in ("child", "list", "text", "textlist", "stream"):
        c = Child()
        c.kind, c.where = kw, where
        c.element = tok[1]
        rest = tok[2:]
        if kw in ("child", "list", "stream"):
            if not rest:
                raise TableError("%s needs a class" % kw)
            c.cls, rest = rest[0], rest[1:]
        else:
            c.cls = None
        if kw == "stream":
            if len(rest) < 2:
                raise TableError("stream needs a read and a write event")
            c.onread, c.onwrite, rest = rest[0], rest[1], rest[2:]
        c.hash, c.options = split_options(rest, where)
        allowed = {"child": {"clear", "readcustom", "writecustom"}, "list": set(), "text": {"writecustom"},
                   "textlist": set(), "stream": {"pair", "clear"}}[kw]
        bad = set(c.options) - allowed
        if bad:
            raise TableError("unknown %s option %s" % (kw, ",".join(sorted(bad))))
        c.field = ident(c.element)
        cur.children.append(c)
    elif kw == "body":
        if len(tok) != 2:
            raise TableError("body needs a field name")
        cur.body = tok[1]
    elif kw == "method":
        if len(tok) < 3:
            raise TableError("method needs a declaration")
        cur.methods.append(" ".join(tok[1:]).rstrip(";"))
    elif kw == "member":
        if len(tok) != 4:
            raise TableError("member needs a type, a name and an initial value")
        cur.members.append((tok[1], tok[2], tok[3]))
    else:
        raise TableError("unknown keyword " + kw)


def cpp_value(a, text, enums):
    t = a.type
    if t == "strlist":
        # the items a new object starts with, comma-separated in the table
        a.items = [] if text == "-" else text.split(",")
        return None
    if t == "text":
        if text not in ("-",):
            raise TableError("a text attribute has no default other than -")
        return None
    if t in ("bool", "boolval"):
        if text in ("-", "false"):
            return "false"
        if text == "true":
            return "true"
        raise TableError("bad Boolean default " + text)
    if t in ("int", "hex", "hex4", "hex8"):
        if text == "-":
            return "0"
        if not re.fullmatch(r"-?\d+", text):
            raise TableError("bad integer default " + text)
        return text
    if t == "double":
        if text == "-":
            return "0.0"
        if text.startswith("bits:"):
            return "std::bit_cast<double>(UINT64_C(0x%s))" % text[5:]
        float(text)
        return text if ("." in text or "e" in text.lower()) else text + ".0"
    # enumeration
    if text == "unset":
        return "XbEnumUnset"
    lits = enums[a.enum]
    if text == "-":
        return "0"
    if text not in lits:
        raise TableError("%s is not a literal of %s" % (text, a.enum))
    return "%d /* %s */" % (lits.index(text), text)


def check(classes, roots):
    for k in classes.values():
        seen = set()
        for a in k.attrs:
            if a.field in seen:
                raise TableError("%s: field %s twice in %s" % (a.where, a.field, k.name))
            seen.add(a.field)
            if a.hash is not None and str_hash_a(a.name) != a.hash:
                raise TableError("%s: read hash of %s is %d, the table says %d"
                                 % (a.where, a.name, str_hash_a(a.name), a.hash))
        for c in k.children:
            if c.field in seen:
                raise TableError("%s: field %s twice in %s" % (c.where, c.field, k.name))
            seen.add(c.field)
            if c.cls is not None and c.cls not in classes:
                raise TableError("%s: unknown class %s" % (c.where, c.cls))
            if c.hash is not None and str_hash_a(c.element) != c.hash:
                raise TableError("%s: read hash of %s is %d, the table says %d"
                                 % (c.where, c.element, str_hash_a(c.element), c.hash))
    for element, cls, getter, h, where in roots:
        if cls not in classes:
            raise TableError("%s: unknown root class %s" % (where, cls))
        if str_hash_a(element) != h:
            raise TableError("%s: read hash of %s is %d, the table says %d" % (where, element, str_hash_a(element), h))


def dispatch_hash(names):
    """The hash a class switches on: A unless two of its names share it."""
    a = [str_hash_a(n) for n in names]
    if len(set(a)) == len(a):
        return "A", a
    b = [str_hash_b(n) for n in names]
    if len(set(b)) != len(b):
        raise TableError("names %s collide under both hashes" % ", ".join(names))
    return "B", b


# --- code emission ---

def field_type(a):
    return "uint8_t" if a.enum else TYPES[a.type][0]


def counts_expr(a):
    """When an attribute counts as set (CheckAssigned)."""
    f = a.field
    if a.type == "text":
        return "!%s.empty()" % f
    if a.type == "strlist":
        return "%s.Count() > 0" % f
    if a.cond == "false":
        return None
    if a.cond == "ge0":
        return "%s >= 0" % f
    if a.cond == "set":
        if a.type in ("bool", "boolval"):
            return f
        if a.enum:
            return "%s != XbEnumUnset" % f
        return "%s != 0" % f
    if a.cond == "always":
        return "%s != %s" % (f, a.cpp_default)
    return "%s != %s" % (f, a.cpp_cond)


def writes_expr(a):
    f = a.field
    if a.cond == "always":
        return None
    if a.cond == "false":
        return "!%s" % f
    if a.type == "text":
        return "!%s.empty()" % f
    return counts_expr(a)


# Per attribute type: the C++ field type, the reading conversion (None: the
# text as it is) and the writing call of XPGValue (None: the text as it is).
TYPES = {
    "text": ("std::string", None, None),
    "int": ("int32_t", "ReadInt", "WriteInt"),
    "hex": ("int32_t", "ReadHex", "WriteHex"),
    "hex4": ("int32_t", "ReadHex", "WriteHex4"),
    "hex8": ("int32_t", "ReadHex", "WriteHex8"),
    "strlist": ("TStringXbList", "ReadStringList", "WriteStringList"),
    "bool": ("bool", "ReadBool", "WriteBool"),
    "boolval": ("bool", "ReadBoolVal", "WriteBool"),
    "double": ("double", "ReadDouble", "WriteDouble"),
}


def write_stmt(a):
    if a.enum:
        return 'XPGValue::WriteEnum(writer, "%s", TXbEnumType::%s, %s);' % (a.name, a.enum, a.field)
    call = TYPES[a.type][2]
    if call is None:
        return 'writer.AddAttribute("%s", %s);' % (a.name, a.field)
    return 'XPGValue::%s(writer, "%s", %s);' % (call, a.name, a.field)


def read_stmt(a, value="xValue_"):
    if a.enum:
        return "%s = XPGValue::ReadEnum(TXbEnumType::%s, %s);" % (a.field, a.enum, value)
    call = TYPES[a.type][1]
    if a.type == "strlist":  # the list is refilled in place
        return "XPGValue::%s(%s, %s);" % (call, value, a.field)
    return "%s = %s;" % (a.field, value if call is None else "XPGValue::%s(%s)" % (call, value))


def list_class(cls):
    return cls + "XbList"


def has_handle_element(k):
    return bool(k.children) or k.absorb or "HandleElement" in k.custom


def has_after_tag(k):
    return any(c.kind == "stream" for c in k.children) or "AfterTag" in k.custom


def emit_header(order, roots, list_classes):
    o = []
    o.append("// Generated by xpg_generate.py from the binding tables; do not edit.")
    o.append("#pragma once")
    o.append("#include <bit>\n#include <cstdint>\n#include <functional>\n#include <memory>\n#include <string>")
    o.append('#include "XLSXbLists.h"\n#include "XPGBase.h"\n')
    for k in order:
        o.append("class %s;" % k.name)
    o.append("")
    for cls in list_classes:
        o.append("using %s = TXPGList<%s>;" % (list_class(cls), cls))
    o.append("")
    for k in order:
        o.append("// <%s>" % k.element)
        o.append("class %s : public TXPGBase {" % k.name)
        o.append("public:")
        o.append('  static constexpr std::string_view ClassNameOf = "%s";' % k.name)
        o.append("  explicit %s(TXPGDocXLSX* owner);" % k.name)
        o.append("  ~%s() override;" % k.name)
        o.append("  std::string_view ClassName() const override { return ClassNameOf; }")
        o.append("  int CheckAssigned() override;")
        if has_handle_element(k):
            o.append("  TXPGBase* HandleElement(TXPGReader& reader) override;")
        if k.attrs or "HandleAttributes" in k.custom:
            o.append("  void HandleAttributes(const TXbXMLAttributeList& attributes) override;")
        if has_after_tag(k):
            o.append("  void AfterTag() override;")
        if k.attrs or "WriteAttributes" in k.custom:
            o.append("  void WriteAttributes(TXbWriteXML& writer) override;")
        if k.children or "WriteElements" in k.custom:
            o.append("  void WriteElements(TXbWriteXML& writer) override;")
        o.append("  void Clear() override;")
        if "ReadReset" in k.custom:
            o.append("  void ReadReset() override;")
        if k.body or "ReadEntered" in k.custom:
            o.append("  void ReadEntered(TXPGReader& reader) override;")
        if k.body:
            o.append("  const std::string* BodyText() const override { return &%s; }" % k.body)
        for m in k.methods:
            o.append("  %s;" % m)
        o.append("")
        for a in k.attrs:
            init = "" if a.cpp_default is None else " = %s" % a.cpp_default
            o.append("  %s %s%s;" % (field_type(a), a.field, init))
        if k.body:
            o.append("  std::string %s;" % k.body)
        for t, n, v in k.members:
            o.append("  %s %s = %s;" % (t, n, v))
        for c in k.children:
            if c.kind == "child":
                o.append("  std::unique_ptr<%s> %s;" % (c.cls, c.field))
            elif c.kind == "list":
                o.append("  %s %s;" % (list_class(c.cls), c.field))
            elif c.kind == "text":
                o.append("  std::string %s;" % c.field)
            elif c.kind == "textlist":
                o.append("  TStringXbList %s;" % c.field)
            else:
                o.append("  std::unique_ptr<%s> %s;" % (c.cls, c.field))
                o.append("  std::function<void(%s& item)> %s;" % (c.cls, c.onread))
                o.append("  std::function<void(%s& item, bool& More)> %s;" % (c.cls, c.onwrite))
        custom_children = [c for c in k.children if "readcustom" in c.options or "writecustom" in c.options]
        if custom_children:
            o.append("\nprivate:")
            for c in custom_children:
                if "readcustom" in c.options:
                    o.append("  TXPGBase* ReadChild_%s(TXPGReader& reader);" % c.field)
                if "writecustom" in c.options:
                    o.append("  void WriteChild_%s(TXbWriteXML& writer);" % c.field)
        o.append("};\n")
    # the root pseudo-element
    o.append("// Above the root element of a part: its namespace declarations and one object per root element.")
    o.append("class T__ROOT__ : public TXPGBase {")
    o.append("public:")
    o.append('  static constexpr std::string_view ClassNameOf = "T__ROOT__";')
    o.append("  explicit T__ROOT__(TXPGDocXLSX* owner);")
    o.append("  ~T__ROOT__() override;")
    o.append("  std::string_view ClassName() const override { return ClassNameOf; }")
    o.append("  int CheckAssigned() override;")
    o.append("  TXPGBase* HandleElement(TXPGReader& reader) override;")
    o.append("  void Clear() override;")
    o.append("  void WriteRoot(TXbWriteXML& writer);\n")
    o.append("  TStringXbList Namespaces;")
    for element, cls, getter, h, where in roots:
        o.append("  std::unique_ptr<%s> %s;" % (cls, ident(element)))
    o.append("  std::string FRequested;")
    o.append("};")
    return "\n".join(o) + "\n"


def emit_dispatch(o, k, names_code, value_of, hash_call_a, hash_call_b, fallback):
    """A switch over names with a full-name compare after the hash hit."""
    names = [n for n, _ in names_code]
    kind, hashes = dispatch_hash(names)
    o.append("  switch (%s) {" % (hash_call_a if kind == "A" else hash_call_b))
    by_hash = {}
    for (n, code), h in zip(names_code, hashes):
        by_hash.setdefault(h, []).append((n, code))
    for h in sorted(by_hash):
        o.append("  case %du:" % h)
        for n, code in by_hash[h]:
            o.append('    if (%s == "%s") {' % (value_of, n))
            for line in code:
                o.append("      " + line)
            o.append("    }")
        o.append("    break;")
    o.append("  default:")
    o.append("    break;")
    o.append("  }")


def child_enter_code(c):
    if c.kind == "child":
        if "readcustom" in c.options:
            return ["return ReadChild_%s(reader);" % c.field]
        code = []
        if "clear" in c.options:
            code.append("%s->ReadReset();" % c.field)
        code.append("return %s.get();" % c.field)
        return code
    if c.kind == "list":
        return ["return %s.Add();" % c.field]
    if c.kind == "text":
        return ["%s = reader.GetText();" % c.field, "reader.SkipAttributes();", "return this;"]
    if c.kind == "textlist":
        return ["%s.Add(reader.GetText());" % c.field, "reader.SkipAttributes();", "return this;"]
    return ["%s->Clear();" % c.field, "return %s.get();" % c.field]


def emit_source(order, roots, classes):
    o = []
    o.append("// Generated by xpg_generate.py from the binding tables; do not edit.")
    o.append('#include "XPGSchema.h"\n\n#include "XLSXmlValues.h"\n#include "XPGDocXLSX.h"\n')
    for k in order:
        n = k.name
        o.append("// ---- %s" % n)
        # constructor
        inits = ["TXPGBase(owner, %d, %d)" % (len(k.children), len(k.attrs))]
        for c in k.children:
            if c.kind == "list":
                inits.append("%s(owner)" % c.field)
            elif c.kind in ("child", "stream"):
                inits.append("%s(std::make_unique<%s>(owner))" % (c.field, c.cls))
        adds = "".join('\n  %s.Add("%s");' % (a.field, item) for a in k.attrs if a.type == "strlist" for item in a.items)
        o.append("%s::%s(TXPGDocXLSX* owner)\n    : %s {%s%s}\n" % (n, n, ", ".join(inits), adds, "\n" if adds else ""))
        o.append("%s::~%s() = default;\n" % (n, n))
        # Clear
        if "Clear" not in k.custom:
            o.append("void %s::Clear() {" % n)
            o.append("  FAssigned = 0;")
            for a in k.attrs:
                if a.type == "strlist":
                    o.append("  %s.Clear();" % a.field)
                    o.extend('  %s.Add("%s");' % (a.field, item) for item in a.items)
                    continue
                o.append("  %s;" % ("%s.clear()" % a.field if a.type == "text" else "%s = %s" % (a.field, a.cpp_default)))
            if k.body:
                o.append("  %s.clear();" % k.body)
            for t, mn, v in k.members:
                o.append("  %s = %s;" % (mn, v))
            for c in k.children:
                if c.kind == "text":
                    o.append("  %s.clear();" % c.field)
                elif c.kind in ("list", "textlist"):
                    o.append("  %s.Clear();" % c.field)
                else:
                    o.append("  %s->Clear();" % c.field)
            o.append("}\n")
        # CheckAssigned
        if "CheckAssigned" not in k.custom:
            o.append("int %s::CheckAssigned() {" % n)
            o.append("  FAssigned = 0;")
            o.append("  int attributes = 0;")
            for a in k.attrs:
                e = counts_expr(a)
                if e:
                    o.append("  if (%s) ++attributes;" % e)
            if k.forceattrs:
                o.append("  if (attributes == 0) attributes = 1;")
            o.append("  if (attributes > 0) FAssigned |= XPGMark::Attributes;")
            o.append("  int children = 0;")
            for c in k.children:
                if c.kind in ("child", "list"):
                    o.append("  children += %s%sCheckAssigned();" % (c.field, "->" if c.kind == "child" else "."))
                elif c.kind == "text":
                    o.append("  if (!%s.empty()) ++children;" % c.field)
                elif c.kind == "textlist":
                    o.append("  children += %s.Count();" % c.field)
                else:
                    o.append("  if (%s) ++children;" % c.onwrite)
            o.append("  if (children > 0) FAssigned |= XPGMark::Content;")
            if k.body:
                o.append("  if (!%s.empty()) {\n    FAssigned |= XPGMark::Text;\n    ++children;\n  }" % k.body)
            o.append("  return attributes + children;")
            o.append("}\n")
        # HandleElement
        if has_handle_element(k) and "HandleElement" not in k.custom:
            o.append("TXPGBase* %s::HandleElement(TXPGReader& reader) {" % n)
            if k.children:
                o.append("  const std::string_view xName_ = reader.ElementName();")
            if len(k.children) == 1:
                c = k.children[0]
                o.append('  if (xName_ == "%s") {' % c.element)
                for line in child_enter_code(c):
                    o.append("    " + line)
                o.append("  }")
            elif k.children:
                emit_dispatch(o, k, [(c.element, child_enter_code(c)) for c in k.children], "xName_",
                              "reader.ElementNameHash()", "reader.ElementNameHashB()", None)
            if k.absorb and not k.children:
                o.append("  (void)reader;")
            o.append("  return %s;" % ("this" if k.absorb else "UnknownElement(reader)"))
            o.append("}\n")
        # HandleAttributes
        if k.attrs and "HandleAttributes" not in k.custom:
            rid = [a for a in k.attrs if a.name.endswith(":id")]
            named = [a for a in k.attrs if a not in rid]
            o.append("void %s::HandleAttributes(const TXbXMLAttributeList& attributes) {" % n)
            o.append("  for (int i = 0; i < attributes.Count(); ++i) {")
            o.append("    const std::string& xName_ = attributes.GetAttributes(i);")
            o.append("    const std::string& xValue_ = attributes.GetValues(i);")
            if not named:
                o.append("    (void)xValue_;")
            inner = []
            if len(named) == 1:
                a = named[0]
                inner.append('  if (xName_ == "%s") {' % a.name)
                inner.append("    %s" % read_stmt(a))
                inner.append("    continue;")
                inner.append("  }")
            elif named:
                emit_dispatch(inner, k, [(a.name, [read_stmt(a), "continue;"]) for a in named], "xName_",
                              "attributes.GetHashA(i)", "attributes.GetHashB(i)", None)
            for a in rid:
                inner.append("  if (XPGValue::IsRelationshipId(xName_)) {")
                inner.append("    %s" % read_stmt(a))
                inner.append("    continue;")
                inner.append("  }")
            inner.append("  if (XPGValue::IsNamespaceDeclaration(xName_)) continue;")
            inner.append("  ReportUnknownAttribute(xName_);")
            for line in inner:
                o.append("  " + line)
            o.append("  }")
            o.append("}\n")
        # AfterTag
        if has_after_tag(k) and "AfterTag" not in k.custom:
            o.append("void %s::AfterTag() {" % n)
            for c in k.children:
                if c.kind == "stream":
                    o.append("  if (%s->Assigned() && %s) %s(*%s);" % (c.field, c.onread, c.onread, c.field))
                    o.append("  %s->FAssigned = 0;" % c.field)
            o.append("}\n")
        # WriteAttributes
        if k.attrs and "WriteAttributes" not in k.custom:
            o.append("void %s::WriteAttributes(TXbWriteXML& writer) {" % n)
            for a in k.attrs:
                e = writes_expr(a)
                if e:
                    o.append("  if (%s) %s" % (e, write_stmt(a)))
                else:
                    o.append("  %s" % write_stmt(a))
            o.append("}\n")
        # WriteElements
        if k.children and "WriteElements" not in k.custom:
            o.append("void %s::WriteElements(TXbWriteXML& writer) {" % n)
            for c in k.children:
                if "writecustom" in c.options:
                    o.append("  WriteChild_%s(writer);" % c.field)
                elif c.kind == "child":
                    o.append('  if (%s->Assigned()) %s->WriteAsElement(writer, "%s");' % (c.field, c.field, c.element))
                elif c.kind == "list":
                    o.append('  %s.Write(writer, "%s");' % (c.field, c.element))
                elif c.kind == "text":
                    o.append('  if (!%s.empty()) writer.TextElement("%s", %s);' % (c.field, c.element, c.field))
                elif c.kind == "textlist":
                    o.append("  for (int i = 0; i < %s.Count(); ++i)" % c.field)
                    o.append('    writer.TextElement("%s", %s.GetItems(i));' % (c.element, c.field))
                else:
                    o.append("  while (%s) {" % c.onwrite)
                    o.append("    bool More = false;")
                    o.append("    %s(*%s, More);" % (c.onwrite, c.field))
                    o.append("    if (!More) break;")
                    o.append("    %s->CheckAssigned();" % c.field)
                    if "pair" in c.options:
                        o.append('    writer.BeginTag("%s");' % c.element)
                        o.append("    %s->WriteElements(writer);" % c.field)
                        o.append("    writer.EndTag();")
                    else:
                        o.append('    if (%s->Assigned()) %s->WriteAsElement(writer, "%s");'
                                 % (c.field, c.field, c.element))
                    if "clear" in c.options:
                        o.append("    %s->Clear();" % c.field)
                    o.append("  }")
            o.append("}\n")
        if k.body and "ReadEntered" not in k.custom:
            o.append("void %s::ReadEntered(TXPGReader& reader) { %s = reader.GetText(); }\n" % (n, k.body))
    # root
    o.append("// ---- T__ROOT__")
    inits = ["TXPGBase(owner, %d, 0)" % len(roots)] + \
            ["%s(std::make_unique<%s>(owner))" % (ident(e), c) for e, c, g, h, w in roots]
    o.append("T__ROOT__::T__ROOT__(TXPGDocXLSX* owner)\n    : %s {}\n" % ", ".join(inits))
    o.append("T__ROOT__::~T__ROOT__() = default;\n")
    o.append("void T__ROOT__::Clear() {\n  FAssigned = 0;\n  Namespaces.Clear();")
    for e, c, g, h, w in roots:
        o.append("  %s->Clear();" % ident(e))
    o.append("}\n")
    o.append("int T__ROOT__::CheckAssigned() {")
    for e, c, g, h, w in roots:
        o.append("  if (FRequested == %s::ClassNameOf) return %s->CheckAssigned();" % (c, ident(e)))
    o.append("  return 0;\n}\n")
    o.append("TXPGBase* T__ROOT__::HandleElement(TXPGReader& reader) {")
    o.append("  XPGCollectRootNamespaces(reader, Namespaces);")
    o.append("  const std::string_view xName_ = reader.ElementName();")
    emit_dispatch(o, None, [(e, ["return %s.get();" % ident(e)]) for e, c, g, h, w in roots], "xName_",
                  "reader.ElementNameHash()", "reader.ElementNameHashB()", None)
    o.append("  return UnknownElement(reader);\n}\n")
    # The requested root is written even when nothing in it is set (as an
    # empty element), so that a part is never the declaration alone.
    o.append("void T__ROOT__::WriteRoot(TXbWriteXML& writer) {")
    for e, c, g, h, w in roots:
        o.append("  if (FRequested == %s::ClassNameOf) {" % c)
        o.append("    writer.AddRawAttributes(Namespaces.GetText());")
        o.append('    %s->WriteAsElement(writer, "%s");' % (ident(e), e))
        o.append("  }")
    o.append("}\n")
    for e, c, g, h, w in roots:
        o.append("%s* TXPGDocXLSX::%s() { return FRoot->%s.get(); }" % (c, g, ident(e)))
    return "\n".join(o) + "\n"


def xml_default(a, enums):
    if a.type == "text":
        return ""
    if a.type == "strlist":
        return " ".join(a.items)
    if a.type in ("bool", "boolval"):
        return "1" if a.cpp_default == "true" else "0"
    if a.type == "double" and a.default.startswith("bits:"):
        import struct
        return repr(struct.unpack(">d", bytes.fromhex(a.default[5:]))[0])
    if a.type == "hex" and a.default == "-1":
        return None  # a colour without rgb
    if a.enum:
        return None if a.default == "unset" else (enums[a.enum][0] if a.default == "-" else a.default)
    return "0" if a.default == "-" else a.default


def emit_json(classes, roots, enums):
    """Per element name: its attributes with type and default, the names of
    its children and whether it carries text."""
    elements = {}

    def entry(element):
        return elements.setdefault(element, {"classes": [], "attrs": {}, "children": [], "text": False})

    def add(element, cls):
        k = classes[cls]
        e = entry(element)
        if cls not in e["classes"]:
            e["classes"].append(cls)
        e["text"] = e["text"] or k.body is not None
        for a in k.attrs:
            e["attrs"][a.name] = {"type": "enum" if a.enum else a.type, "default": xml_default(a, enums)}
        for c in k.children:
            if c.element not in e["children"]:
                e["children"].append(c.element)

    for k in classes.values():
        for c in k.children:
            if c.cls:
                add(c.element, c.cls)
            else:
                entry(c.element)["text"] = True
    for e, c, g, h, w in roots:
        add(e, c)
    entry("#document")["children"] = [e for e, c, g, h, w in roots]
    return json.dumps({"elements": elements}, indent=1, sort_keys=True)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# --- value bindings (--values) ---

VALUE_TYPES = {"text": ("std::string", "Text", "{f}.clear()", "Set({f})"),
               "int": ("int32_t", "Int", "{f} = 0", "Set(static_cast<int64_t>({f}))"),
               "double": ("double", "Float", "{f} = 0", "Set({f})"),
               "date": ("TDateTime", "Date", "{f} = 0", "Set({f})"),
               "bool": ("bool", "True", "{f} = false", "Set({f})")}
VALUE_MEMBERS = {"attr": 3, "variants": 0, "values": 3, "items": 3, "value": 3, "content": 3, "pointer": 3,
                 "object": 2, "holder": 3, "marker": 3}


def parse_values(path):
    enums, classes = [], []
    cur = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            tok = line.split("#", 1)[0].split()
            if not tok:
                continue
            kw = tok[0]
            if kw == "enum":
                if len(tok) < 4:
                    raise TableError("%s: enum needs a type, a prefix and literals" % where)
                enums.append((tok[1], tok[2], tok[3:]))
                cur = None
            elif kw == "class":
                if len(tok) < 2:
                    raise TableError("%s: class needs a name" % where)
                k = {"name": tok[1], "element": None, "method": "Write", "outofline": False, "members": []}
                for t in tok[2:]:
                    if t.startswith("element="):
                        k["element"] = t[8:]
                    elif t.startswith("method="):
                        k["method"] = t[7:]
                    elif t == "outofline":
                        k["outofline"] = True
                    else:
                        raise TableError("%s: unknown class option %s" % (where, t))
                classes.append(k)
                cur = k
            elif kw in VALUE_MEMBERS:
                if cur is None:
                    raise TableError("%s: %s outside a class" % (where, kw))
                if len(tok) != VALUE_MEMBERS[kw] + 1:
                    raise TableError("%s: %s takes %d values" % (where, kw, VALUE_MEMBERS[kw]))
                cur["members"].append((kw, tok[1:], where))
            else:
                raise TableError("%s: unknown line %s" % (where, kw))
    names = {k["name"] for k in classes}
    enum_names = {e[0] for e in enums}
    for k in classes:
        for kw, args, where in k["members"]:
            if kw == "attr" and args[2] != "int" and not (args[2].startswith("enum:") and args[2][5:] in enum_names):
                raise TableError("%s: attribute type %s" % (where, args[2]))
            if kw == "value" and args[2] not in VALUE_TYPES:
                raise TableError("%s: value type %s" % (where, args[2]))
            if kw in ("pointer", "holder") and args[2] not in names:
                raise TableError("%s: unknown class %s" % (where, args[2]))
            if kw == "object" and args[1] not in names:
                raise TableError("%s: unknown class %s" % (where, args[1]))
    return enums, classes


def values_declarations(enums, classes):
    o = ["// Generated by xpg_generate.py --values from docpropsapp.xpv: do not edit.\n"]
    for name, prefix, literals in enums:
        o.append("enum %s : uint8_t {\n  %s\n};\n" % (name, ", ".join(prefix + l[0].upper() + l[1:] for l in literals)))
    for k in classes:
        variants = any(kw == "variants" for kw, a, w in k["members"])
        o.append("\nclass %s%s {\npublic:\n" % (k["name"], " : public TCT_VariantItems" if variants else ""))
        if k["outofline"]:
            n = k["name"]
            o.append("  %s();\n  ~%s();\n  %s(%s&&) noexcept;\n  %s& operator=(%s&&) noexcept;\n" % (n, n, n, n, n, n))
        for kw, a, where in k["members"]:
            if kw == "attr":
                o.append("  %s %s = %s;\n" % (("int32_t", a[1], "0") if a[2] == "int" else ("uint8_t", a[1], "BaseTypeUnset")))
            elif kw == "values":
                o.append("  %s %s;\n" % (a[2], a[1]))
            elif kw == "items":
                o.append("  TWbList<TCT_AttrContent> %s;\n" % a[1])
            elif kw == "value":
                t = VALUE_TYPES[a[2]][0]
                o.append("  %s %s%s;\n" % (t, a[1], "" if t == "std::string" else " = %s" % ("false" if t == "bool" else "0")))
            elif kw == "content":
                o.append("  TCT_AttrContent %s;\n" % a[1])
            elif kw == "pointer":
                o.append("  std::unique_ptr<%s> %s; // made when needed\n" % (a[2], a[1]))
            elif kw == "object":
                o.append("  %s %s;\n" % (a[1], a[0]))
            elif kw in ("holder", "marker"):
                o.append("  %s %s;\n" % (a[2], a[1]))
        o.append("\n  void Clear();\n  int CheckAssigned() const;\n  void %s(TXbWriteXML& writer) const;\n" % k["method"])
        o.append("  // From the element %s; what it does not know goes to errors.\n"
                 "  void Read(const TXbDOMNode& node, TXbPErrors& errors, int depth = 0);\n"
                 % ("itself" if k["element"] else "that holds the content"))
        if k["element"]:
            o.append("\nprivate:\n  int Content() const;\n  int AttributeCount() const;\n")
        o.append("};\n")
    return "".join(o)


def values_definitions(enums, classes):
    by_name = {k["name"]: k for k in classes}
    o = ["// Generated by xpg_generate.py --values from docpropsapp.xpv: do not edit.\n\nnamespace {\n"]
    for name, prefix, literals in enums:
        o.append("constexpr const char* %sNames[] = {%s};\n" % (name, ", ".join('"%s"' % l for l in literals)))
    o.append("} // namespace\n")
    for k in classes:
        n, members = k["name"], k["members"]
        if k["outofline"]:
            o.append("\n%s::%s() = default;\n%s::~%s() = default;\n%s::%s(%s&&) noexcept = default;\n"
                     "%s& %s::operator=(%s&&) noexcept = default;\n" % (n, n, n, n, n, n, n, n, n, n))
        # Clear
        o.append("\nvoid %s::Clear() {\n" % n)
        for kw, a, where in members:
            if kw == "attr":
                o.append("  %s = %s;\n" % (a[1], "0" if a[2] == "int" else "BaseTypeUnset"))
            elif kw == "variants":
                o.append("  variant.reset();\n")
            elif kw in ("values", "items", "content", "holder", "marker"):
                o.append("  %s.Clear();\n" % a[1])
            elif kw == "value":
                o.append("  %s;\n" % VALUE_TYPES[a[2]][2].format(f=a[1]))
            elif kw == "pointer":
                o.append("  %s.reset();\n" % a[1])
            elif kw == "object":
                o.append("  %s.Clear();\n" % a[0])
        o.append("}\n")
        # Counts: what is set, content and attributes apart for an element class.
        content, attrs = [], []
        for kw, a, where in members:
            if kw == "attr":
                attrs.append("Set(static_cast<int64_t>(%s))" % a[1] if a[2] == "int"
                             else "(%s != BaseTypeUnset ? 1 : 0)" % a[1])
            elif kw == "variants":
                content.append("VariantsCount(variant)")
            elif kw in ("values", "items"):
                content.append("%s.Count()" % a[1])
            elif kw == "value":
                content.append(VALUE_TYPES[a[2]][3].format(f=a[1]))
            elif kw in ("content", "marker"):
                content.append("%s.CheckAssigned()" % a[1])
            elif kw == "pointer":
                content.append("(%s ? %s->CheckAssigned() : 0)" % (a[1], a[1]))
            elif kw == "object":
                content.append("%s.CheckAssigned()" % a[0])
            elif kw == "holder":
                content.append("(%s.CheckAssigned() > 0 ? 1 : 0)" % a[1])
        joined = lambda parts: "\n         + ".join(parts) if parts else "0"
        if k["element"]:
            o.append("\nint %s::Content() const {\n  return %s;\n}\n" % (n, joined(content)))
            o.append("\nint %s::AttributeCount() const {\n  return %s;\n}\n" % (n, joined(attrs)))
            o.append("\nint %s::CheckAssigned() const { return Content() + AttributeCount(); }\n" % n)
        else:
            o.append("\nint %s::CheckAssigned() const {\n  return %s;\n}\n" % (n, joined(content)))
        # Writing, in table order.
        body = []
        for kw, a, where in members:
            if kw == "variants":
                body.append("WriteVariants(w, variant);")
            elif kw == "values":
                body.append('%s.WriteElements(w, "%s");' % (a[1], a[0]))
            elif kw == "items":
                body.append('for (int i = 0; i < %s.Count(); ++i) %s.GetItems(i)->Write(w, "%s", "%s", true);'
                            % (a[1], a[1], a[0], a[2]))
            elif kw == "value":
                body.append('%s(w, "%s", %s);' % (VALUE_TYPES[a[2]][1], a[0], a[1]))
            elif kw == "content":
                body.append('%s.Write(w, "%s", "%s");' % (a[1], a[0], a[2]))
            elif kw == "pointer":
                target = by_name[a[2]]
                if target["element"]:
                    body.append("if (%s && %s->CheckAssigned() > 0) %s->%s(w);" % (a[1], a[1], a[1], target["method"]))
                else:
                    body.append('if (%s && %s->CheckAssigned() > 0) {\n    w.BeginTag("%s");\n    %s->%s(w);\n    w.EndTag();\n  }'
                                % (a[1], a[1], a[0], a[1], target["method"]))
            elif kw == "object":
                body.append("%s.%s(w);" % (a[0], by_name[a[1]]["method"]))
            elif kw == "holder":
                body.append('if (%s.CheckAssigned() > 0) {\n    w.BeginTag("%s");\n    %s.%s(w);\n    w.EndTag();\n  }'
                            % (a[1], a[0], a[1], by_name[a[2]]["method"]))
        o.append(values_reader(k, by_name))
        o.append("\nvoid %s::%s(TXbWriteXML& w) const {\n" % (n, k["method"]))
        if k["element"]:
            for kw, a, where in members:
                if kw == "attr":
                    if a[2] == "int":
                        o.append('  w.AddAttribute("%s", XmlIntToStr(%s));\n' % (a[0], a[1]))
                    else:
                        o.append('  if (%s != BaseTypeUnset) w.AddAttribute("%s", %sNames[%s]);\n'
                                 % (a[1], a[0], a[2][5:], a[1]))
            o.append('  WriteContainer(w, "%s", Content(), [&] {\n' % k["element"])
            o.append("".join("    %s\n" % b.replace("\n", "\n  ") for b in body))
            o.append("  });\n}\n")
        else:
            o.append("".join("  %s\n" % b for b in body))
            o.append("}\n")
    return "".join(o)


READ_VALUES = {"text": "{f} = c.Text;", "int": "{f} = IntValue(c.Text);", "double": "{f} = FloatValue(c.Text);",
               "date": "{f} = XmlStrToDateTime(c.Text);", "bool": "{f} = BoolValue(c.Text);"}


def values_reader(k, by_name):
    """Read(): the attributes of an element class, then every child by its
    qualified name; a name the class does not know is reported."""
    n = k["name"]
    o = ["\nvoid %s::Read(const TXbDOMNode& n, TXbPErrors& e, int depth) {\n" % n,
         "  if (!EnterRead(n, e, depth)) return;\n"]
    attrs = [(kw, a) for kw, a, w in k["members"] if kw == "attr"]
    if k["element"]:
        o.append("  for (int i = 0; i < n.Attributes().Count(); ++i) {\n"
                 "    const TXbDOMAttribute& a = n.Attributes().GetItems(i);\n    ")
        for kw, a in attrs:
            if a[2] == "int":
                o.append('if (a.Name == "%s") %s = IntValue(a.Value);\n    else ' % (a[0], a[1]))
            else:
                enum = a[2][5:]
                o.append('if (a.Name == "%s") %s = EnumValue(%sNames, std::size(%sNames), a.Value);\n    else '
                         % (a[0], a[1], enum, enum))
        o.append("e.Error(TXbPErrors::UnknownAttribute, a.Name, 0);\n  }\n")
    o.append("  for (int i = 0; i < n.Count(); ++i) {\n    const TXbDOMNode& c = *n.GetItems(i);\n    ")
    for kw, a, where in k["members"]:
        if kw == "variants":
            o.append('if (c.Name == "vt:variant") {\n      if (!variant) NewVariantList();\n'
                     '      variant->Add()->Read(c, e, depth + 1);\n    } else ')
        elif kw == "values":
            add = "Add" if a[2] == "TStringXbList" else "AddAsString"
            o.append('if (c.Name == "%s") %s.%s(c.Text);\n    else ' % (a[0], a[1], add))
        elif kw == "items":
            o.append('if (c.Name == "%s") ReadAttrContent(*%s.Add(), c, "%s", e);\n    else ' % (a[0], a[1], a[2]))
        elif kw == "value":
            o.append('if (c.Name == "%s") %s\n    else ' % (a[0], READ_VALUES[a[2]].format(f=a[1])))
        elif kw == "content":
            o.append('if (c.Name == "%s") ReadAttrContent(%s, c, "%s", e);\n    else ' % (a[0], a[1], a[2]))
        elif kw == "pointer":
            o.append('if (c.Name == "%s") {\n      if (!%s) %s = std::make_unique<%s>();\n'
                     '      %s->Read(c, e, depth + 1);\n    } else ' % (a[0], a[1], a[1], a[2], a[1]))
        elif kw == "object":
            element = by_name[a[1]]["element"]
            o.append('if (c.Name == "%s") %s.Read(c, e, depth + 1);\n    else ' % (element, a[0]))
        elif kw == "holder":
            o.append('if (c.Name == "%s") %s.Read(c, e, depth + 1);\n    else ' % (a[0], a[1]))
        elif kw == "marker":
            o.append('if (c.Name == "%s") %s.Read(c, e);\n    else ' % (a[0], a[1]))
    o.append("e.Error(TXbPErrors::UnknownElement, c.Name, 0);\n  }\n}\n")
    return "".join(o)


def main_values(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    decls, defs, table = argv[2], argv[3], argv[4]
    try:
        enums, classes = parse_values(table)
        decl_text = values_declarations(enums, classes)
        def_text = values_definitions(enums, classes)
    except TableError as e:
        sys.stderr.write("xpg_generate: %s\n" % e)
        return 1
    for path in (decls, defs):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    write_if_changed(decls, decl_text)
    write_if_changed(defs, def_text)
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--values":
        return main_values(argv)
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    outdir, enum_path, tables = argv[1], argv[2], sorted(argv[3:])
    try:
        enums = read_enums(enum_path)
        classes, roots, order = parse(tables, enums)
        check(classes, roots)
        list_classes = []
        for k in order:
            for c in k.children:
                if c.kind == "list" and c.cls not in list_classes:
                    list_classes.append(c.cls)
        header = emit_header(order, roots, list_classes)
        source = emit_source(order, roots, classes)
    except TableError as e:
        sys.stderr.write("xpg_generate: %s\n" % e)
        return 1
    os.makedirs(outdir, exist_ok=True)
    write_if_changed(os.path.join(outdir, "XPGSchema.h"), header)
    write_if_changed(os.path.join(outdir, "XPGSchema.cpp"), source)
    write_if_changed(os.path.join(outdir, "XPGRootDecls.inc"),
                     "// Generated: the root element classes.\n" +
                     "".join("class %s;\n" % c for e, c, g, h, w in roots))
    write_if_changed(os.path.join(outdir, "XPGRootGetters.inc"),
                     "// Generated: one getter per root element.\n" +
                     "".join("  %s* %s();\n" % (c, g) for e, c, g, h, w in roots))
    write_if_changed(os.path.join(outdir, "xpg_schema.json"), emit_json(classes, roots, enums) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
