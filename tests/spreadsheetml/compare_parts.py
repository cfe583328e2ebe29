#!/usr/bin/python3
"""Compares a part as another program wrote it with the same part after a read
and write through our bindings, element by element, with Python's own parser.

    compare_parts.py ORIGINAL WRITTEN [--ignore-attr QNAME]... [--ignore-element QNAME]...

Both trees are brought to one form first: attributes at their schema default
are dropped (our writer leaves them out), Booleans read as 0 or 1, numbers
compare by value, empty leaf elements are dropped (an element whose attributes
were all defaults is not written), the content of an ext element is dropped
(only its uri is kept), and the named unknown attributes and elements, which
our reader reported, are dropped. Differences go to stdout; exit code 1.
"""
import sys
import xml.etree.ElementTree as ET

DEFAULTS = {'brk': {'id': ('int', '0'), 'man': ('bool', '0'), 'max': ('int', '0'), 'min': ('int', '0'), 'pt': ('bool', '0')},
 'cellSmartTag': {'deleted': ('bool', '0'), 'type': ('int', '0'), 'xmlBased': ('bool', '0')},
 'cellSmartTagPr': {'key': ('text', ''), 'val': ('text', '')},
 'cellSmartTags': {'r': ('text', '')},
 'cellWatch': {'r': ('text', '')},
 'col': {'bestFit': ('bool', '0'),
         'collapsed': ('bool', '0'),
         'customWidth': ('bool', '0'),
         'hidden': ('bool', '0'),
         'max': ('int', '0'),
         'min': ('int', '0'),
         'outlineLevel': ('int', '0'),
         'phonetic': ('bool', '0'),
         'style': ('int', '0'),
         'width': ('double', '0')},
 'colBreaks': {'count': ('int', '0'), 'manualBreakCount': ('int', '0')},
 'control': {'name': ('text', ''), 'r:id': ('text', ''), 'shapeId': ('int', '0')},
 'customPr': {'name': ('text', ''), 'r:id': ('text', '')},
 'customSheetView': {'colorId': ('int', '64'),
                     'filter': ('bool', '0'),
                     'filterUnique': ('bool', '0'),
                     'fitToPage': ('bool', '0'),
                     'guid': ('text', ''),
                     'hiddenColumns': ('bool', '0'),
                     'hiddenRows': ('bool', '0'),
                     'outlineSymbols': ('bool', '1'),
                     'printArea': ('bool', '0'),
                     'scale': ('int', '100'),
                     'showAutoFilter': ('bool', '0'),
                     'showFormulas': ('bool', '0'),
                     'showGridLines': ('bool', '1'),
                     'showPageBreaks': ('bool', '0'),
                     'showRowCol': ('bool', '1'),
                     'showRuler': ('bool', '1'),
                     'state': ('enum', 'visible'),
                     'topLeftCell': ('text', ''),
                     'view': ('enum', 'normal'),
                     'zeroValues': ('bool', '1'),
                     'zoomToFit': ('bool', '0')},
 'dataConsolidate': {'function': ('enum', 'sum'),
                     'leftLabels': ('bool', '0'),
                     'link': ('bool', '0'),
                     'topLabels': ('bool', '0')},
 'dataRef': {'name': ('text', ''), 'r:id': ('text', ''), 'ref': ('text', ''), 'sheet': ('text', '')},
 'dataRefs': {'count': ('int', '0')},
 'dimension': {'ref': ('text', '')},
 'drawing': {'r:id': ('text', '')},
 'f': {'aca': ('bool', '0'),
       'bx': ('bool', '0'),
       'ca': ('bool', '0'),
       'del1': ('bool', '0'),
       'del2': ('bool', '0'),
       'dt2D': ('bool', '0'),
       'dtr': ('bool', '0'),
       'r1': ('text', ''),
       'r2': ('text', ''),
       'ref': ('text', ''),
       'si': ('int', '65535'),
       't': ('enum', 'normal')},
 'headerFooter': {'alignWithMargins': ('bool', '1'),
                  'differentFirst': ('bool', '0'),
                  'differentOddEven': ('bool', '0'),
                  'scaleWithDoc': ('bool', '1')},
 'hyperlink': {'display': ('text', ''),
               'location': ('text', ''),
               'r:id': ('text', ''),
               'ref': ('text', ''),
               'tooltip': ('text', '')},
 'ignoredError': {'calculatedColumn': ('bool', '0'),
                  'emptyCellReference': ('bool', '0'),
                  'evalError': ('bool', '0'),
                  'formula': ('bool', '0'),
                  'formulaRange': ('bool', '0'),
                  'listDataValidation': ('bool', '0'),
                  'numberStoredAsText': ('bool', '0'),
                  'sqref': ('strlist', ''),
                  'twoDigitTextYear': ('bool', '0'),
                  'unlockedFormula': ('bool', '0')},
 'inputCells': {'deleted': ('bool', '0'),
                'numFmtId': ('int', '0'),
                'r': ('text', ''),
                'undone': ('bool', '0'),
                'val': ('text', '')},
 'legacyDrawing': {'r:id': ('text', '')},
 'legacyDrawingHF': {'r:id': ('text', '')},
 'mergeCell': {'ref': ('text', '')},
 'oleObject': {'autoLoad': ('bool', '0'),
               'dvAspect': ('enum', 'DVASPECT_CONTENT'),
               'link': ('text', ''),
               'progId': ('text', ''),
               'r:id': ('text', ''),
               'shapeId': ('int', '0')},
 'outlinePr': {'applyStyles': ('bool', '0'),
               'showOutlineSymbols': ('bool', '1'),
               'summaryBelow': ('bool', '1'),
               'summaryRight': ('bool', '1')},
 'pageMargins': {'bottom': ('double', '0'),
                 'footer': ('double', '0'),
                 'header': ('double', '0'),
                 'left': ('double', '0'),
                 'right': ('double', '0'),
                 'top': ('double', '0')},
 'pageSetUpPr': {'autoPageBreaks': ('bool', '1'), 'fitToPage': ('bool', '0')},
 'pageSetup': {'blackAndWhite': ('bool', '0'),
               'cellComments': ('enum', 'none'),
               'copies': ('int', '1'),
               'draft': ('bool', '0'),
               'errors': ('enum', 'displayed'),
               'firstPageNumber': ('int', '1'),
               'fitToHeight': ('int', '1'),
               'fitToWidth': ('int', '1'),
               'horizontalDpi': ('int', '600'),
               'orientation': ('enum', 'default'),
               'pageOrder': ('enum', 'downThenOver'),
               'paperSize': ('int', '1'),
               'r:id': ('text', ''),
               'scale': ('int', '100'),
               'useFirstPageNumber': ('bool', '0'),
               'usePrinterDefaults': ('bool', '1'),
               'verticalDpi': ('int', '600')},
 'pane': {'activePane': ('enum', 'topLeft'),
          'state': ('enum', 'split'),
          'topLeftCell': ('text', ''),
          'xSplit': ('double', '0'),
          'ySplit': ('double', '0')},
 'picture': {'r:id': ('text', '')},
 'printOptions': {'gridLines': ('bool', '0'),
                  'gridLinesSet': ('bool', '1'),
                  'headings': ('bool', '0'),
                  'horizontalCentered': ('bool', '0'),
                  'verticalCentered': ('bool', '0')},
 'protectedRange': {'name': ('text', ''),
                    'password': ('hex4', '0'),
                    'securityDescriptor': ('text', ''),
                    'sqref': ('strlist', '')},
 'rowBreaks': {'count': ('int', '0'), 'manualBreakCount': ('int', '0')},
 'scenario': {'comment': ('text', ''),
              'count': ('int', '0'),
              'hidden': ('bool', '0'),
              'locked': ('bool', '0'),
              'name': ('text', ''),
              'user': ('text', '')},
 'scenarios': {'current': ('int', '0'), 'show': ('int', '0'), 'sqref': ('strlist', '')},
 'selection': {'activeCell': ('text', ''),
               'activeCellId': ('int', '0'),
               'pane': ('enum', 'topLeft'),
               'sqref': ('strlist', '"A1"')},
 'sheetCalcPr': {'fullCalcOnLoad': ('bool', '0')},
 'sheetFormatPr': {'baseColWidth': ('int', '8'),
                   'customHeight': ('bool', '0'),
                   'defaultColWidth': ('double', '0'),
                   'defaultRowHeight': ('double', '0'),
                   'outlineLevelCol': ('int', '0'),
                   'outlineLevelRow': ('int', '0'),
                   'thickBottom': ('bool', '0'),
                   'thickTop': ('bool', '0'),
                   'zeroHeight': ('bool', '0')},
 'sheetPr': {'codeName': ('text', ''),
             'enableFormatConditionsCalculation': ('bool', '1'),
             'filterMode': ('bool', '0'),
             'published': ('bool', '1'),
             'syncHorizontal': ('bool', '0'),
             'syncRef': ('text', ''),
             'syncVertical': ('bool', '0'),
             'transitionEntry': ('bool', '0'),
             'transitionEvaluation': ('bool', '0')},
 'sheetProtection': {'autoFilter': ('bool', '1'),
                     'content': ('bool', '0'),
                     'deleteColumns': ('bool', '1'),
                     'deleteRows': ('bool', '1'),
                     'formatCells': ('bool', '1'),
                     'formatColumns': ('bool', '1'),
                     'formatRows': ('bool', '1'),
                     'insertColumns': ('bool', '1'),
                     'insertHyperlinks': ('bool', '1'),
                     'insertRows': ('bool', '1'),
                     'objects': ('bool', '0'),
                     'password': ('hex4', '0'),
                     'pivotTables': ('bool', '1'),
                     'scenarios': ('bool', '0'),
                     'selectLockedCells': ('bool', '0'),
                     'selectUnlockedCells': ('bool', '0'),
                     'sheet': ('bool', '0'),
                     'sort': ('bool', '1')},
 'sheetView': {'colorId': ('int', '64'),
               'defaultGridColor': ('bool', '1'),
               'rightToLeft': ('bool', '0'),
               'showFormulas': ('bool', '0'),
               'showGridLines': ('bool', '1'),
               'showOutlineSymbols': ('bool', '1'),
               'showRowColHeaders': ('bool', '1'),
               'showRuler': ('bool', '1'),
               'showWhiteSpace': ('bool', '1'),
               'showZeros': ('bool', '1'),
               'tabSelected': ('bool', '0'),
               'topLeftCell': ('text', ''),
               'view': ('enum', 'normal'),
               'windowProtection': ('bool', '0'),
               'workbookViewId': ('int', '0'),
               'zoomScale': ('int', '100'),
               'zoomScaleNormal': ('int', '0'),
               'zoomScalePageLayoutView': ('int', '0'),
               'zoomScaleSheetLayoutView': ('int', '0'),
               'zoomToFit': ('bool', '0')},
 'tablePart': {'r:id': ('text', '')},
 'tableParts': {'count': ('int', '0')},
 'webPublishItem': {'autoRepublish': ('bool', '0'),
                    'destinationFile': ('text', ''),
                    'divId': ('text', ''),
                    'id': ('int', '0'),
                    'sourceObject': ('text', ''),
                    'sourceRef': ('text', ''),
                    'title': ('text', '')},
 'webPublishItems': {'count': ('int', '0')}}

# Cell and row attributes with their defaults.
DEFAULTS.setdefault('row', {}).update({n: ('int', '0') for n in ('r', 's', 'outlineLevel')})
DEFAULTS['row'].update({n: ('double', '0') for n in ('ht',)})
DEFAULTS['row'].update({n: ('bool', '0') for n in ('customFormat', 'hidden', 'customHeight', 'collapsed', 'thickTop', 'thickBot', 'ph')})
DEFAULTS['row']['spans'] = ('strlist', '')
DEFAULTS.setdefault('c', {}).update({'r': ('text', ''), 's': ('int', '0'), 't': ('enum', 'n'), 'cm': ('int', '0'),
                                    'vm': ('int', '0'), 'ph': ('bool', '0')})

BOOL_TEXT = {'true': '1', '1': '1', 't': '1'}


def load(path):
    prefixes = {}
    for event, item in ET.iterparse(path, events=('start-ns',)):
        prefix, uri = item
        prefixes.setdefault(prefix, uri)
    return ET.parse(path).getroot(), prefixes


def local(tag):
    return tag.rsplit('}', 1)[-1]


def expand(qname, prefixes):
    if ':' in qname:
        prefix, name = qname.split(':', 1)
        if prefix in prefixes:
            return '{%s}%s' % (prefixes[prefix], name)
    return qname


def norm_value(kind, value):
    if kind == 'bool':
        return BOOL_TEXT.get(value.lower(), '0')
    if kind in ('int', 'double', 'hex4'):
        try:
            return repr(float(int(value, 16) if kind == 'hex4' else value))
        except ValueError:
            return '0'
    if kind == 'enum':
        return value.lower()
    if kind == 'strlist':
        return ' '.join(value.split())
    return value


def attribute_key(name, prefixes):
    # r:id and other prefixed names back to their written form
    if name.startswith('{'):
        uri, loc = name[1:].split('}', 1)
        for p, u in prefixes.items():
            if u == uri and p:
                return p + ':' + loc
    return name


def normalize(elem, prefixes, ignore_attrs, ignore_elems):
    tag = local(elem.tag)
    defaults = DEFAULTS.get(tag, {})
    attrs = {}
    for name, value in elem.attrib.items():
        if name in ignore_attrs:
            continue
        key = attribute_key(name, prefixes)
        kind, default = defaults.get(key, ('text', None))
        v = norm_value(kind, value)
        if default is not None and v == norm_value(kind, default):
            continue
        attrs[key] = v
    children = []
    if tag != 'ext':
        for child in elem:
            if child.tag in ignore_elems:
                continue
            n = normalize(child, prefixes, ignore_attrs, ignore_elems)
            if n is not None:
                children.append(n)
    text = (elem.text or '') if len(elem) == 0 else ''
    if not attrs and not children and not text and tag not in ('sheetData', 'row'):
        return None
    return (elem.tag, attrs, text, children)


def compare(a, b, path, out):
    if a[0] != b[0]:
        out.append('%s: element %s became %s' % (path, a[0], b[0]))
        return
    here = path + '/' + local(a[0])
    for key in sorted(set(a[1]) | set(b[1])):
        va, vb = a[1].get(key), b[1].get(key)
        if va != vb:
            out.append('%s@%s: %r became %r' % (here, key, va, vb))
    if a[2] != b[2]:
        out.append('%s: text %r became %r' % (here, a[2][:80], b[2][:80]))
    if len(a[3]) != len(b[3]):
        out.append('%s: %d children became %d: %s / %s' % (here, len(a[3]), len(b[3]),
                   [local(c[0]) for c in a[3]][:20], [local(c[0]) for c in b[3]][:20]))
    for i, (ca, cb) in enumerate(zip(a[3], b[3])):
        if len(out) > 40:
            return
        compare(ca, cb, '%s[%d]' % (here, i), out)


def main(argv):
    args, ignore_attr_names, ignore_elem_names = [], [], []
    i = 0
    while i < len(argv):
        if argv[i] == '--ignore-attr':
            ignore_attr_names.append(argv[i + 1])
            i += 2
        elif argv[i] == '--ignore-element':
            ignore_elem_names.append(argv[i + 1])
            i += 2
        else:
            args.append(argv[i])
            i += 1
    original, written = args
    ra, pa = load(original)
    rb, pb = load(written)
    prefixes = dict(pb)
    prefixes.update(pa)
    ignore_attrs = {expand(n, prefixes) for n in ignore_attr_names}
    ignore_elems = {expand(n, prefixes) for n in ignore_elem_names}
    default_ns = prefixes.get('', '')
    if default_ns:
        ignore_elems |= {'{%s}%s' % (default_ns, n) for n in ignore_elem_names if ':' not in n}
    na = normalize(ra, pa, ignore_attrs, ignore_elems)
    nb = normalize(rb, pb, ignore_attrs, ignore_elems)
    out = []
    compare(na, nb, '', out)
    for line in out:
        print(line)
    return 1 if out else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
