"""Prints the defined names of an XLS file as xlrd reads them: name, scope
(the sheet's name, or "book") and, for a reference, the sheets and cells it
addresses. With --flags after the file, each line also carries the built-in
and hidden flags and the formula's tokens in hex."""
import os
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, "w"))
names = book.sheet_names()
for n in book.name_obj_list:
    scope = names[n.scope] if 0 <= n.scope < len(names) else "book"
    target = ""
    if n.result is not None and n.result.kind in (xlrd.oREF, xlrd.oREL) and n.result.value:
        refs = []
        for ref in n.result.value:
            lo, hi, r1, r2, c1, c2 = ref.coords
            refs.append("%s:%s!R%dC%d:R%dC%d" % (names[lo] if 0 <= lo < len(names) else lo,
                                              names[hi - 1] if 0 < hi <= len(names) else hi, r1, c1, r2, c2))
        target = " ".join(refs)
    if "--flags" in sys.argv[2:]:
        print("%s|%s|%s|builtin=%d|hidden=%d|%s" % (n.name, scope, target, n.builtin, n.hidden, n.raw_formula.hex()))
    else:
        print("%s|%s|%s" % (n.name, scope, target))
