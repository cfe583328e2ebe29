// What reading a workbook costs in memory for each kind of object it holds,
// beside what the read's budget charges for it. Each benchmark reads, from
// memory, a package of one sheet holding count objects of its kind and one
// holding none; per_object_B is the difference of the two reads' peaks of
// heap (what malloc hands out, its chunk headers included) over the count,
// charged_B the difference of the budget's peaks over the count. A charge
// below the cost breaks the budget's promise (a read's memory within the
// budget over the program's base); one far above it refuses workbooks the
// memory would hold.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "WbManager.h"
#include "WbModel.h"
#include "XLSReadXLSX.h"
#include "XLSSimpleDOM.h"
#include "XLSZip.h"
#include "XlsxPackage.h"

namespace {
// Reads generated XLSX packages and reports, per object, the heap the read took and the bytes its
// budget charged. The replaced operators new and delete pass each block they handle to Count,
// which keeps the live total and its peak. A TBook turns a count into package bytes; ReadBudget
// reads the one for zero objects and the one for count, and divides the differences. The
// benchmarks are registered while static objects are initialized, before main runs.
std::atomic<int64_t> g_live{0};
// Both counters are initialized at compile time, so allocations made by other static objects
// before main already find them ready.
std::atomic<int64_t> g_peak{0};

// glibc's chunk header beside the bytes it hands out.
constexpr int64_t ChunkHeader = 8;

// The usable size is what malloc really gave, not what was asked for. With 64-bit glibc a request
// for 20 bytes has 24 usable and counts as 32 with its header. The same sum is taken off on
// delete, so the live total balances.
void Count(void* p, int sign) {
  const int64_t bytes = sign * static_cast<int64_t>(malloc_usable_size(p) + ChunkHeader);
  // fetch_add returns the value from before the addition, so the bytes are added again to get the
  // total this call produced.
  const int64_t now = g_live.fetch_add(bytes) + bytes;
  int64_t peak = g_peak.load();
  // A failed exchange loads the current peak into the variable, so the loop tries again or stops
  // once another thread has stored a higher one. A delete passes through here as well but cannot
  // raise the peak.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
} // namespace

void* operator new(std::size_t n) {
  // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
  // null; hence the one byte.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p, 1);
  return p;
}
void operator delete(void* p) noexcept {
  // The count comes before the free, because the size can only be asked of a block still
  // allocated. Deleting null does nothing.
  if (p) Count(p, -1);
  std::free(p);
}
// The sized and array forms forward to the two operators above, so a block is counted once and
// malloc is always matched by free.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {
const std::string Main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string Rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string Ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// The item function gets the index from 0 up, for kinds whose entries must differ. A count of zero
// gives an empty text, which is how the package without objects comes about.
std::string Repeat(int count, const std::function<std::string(int)>& item) {
  std::string out;
  for (int i = 0; i < count; ++i) out += item(i);
  return out;
}

std::string Relationships(const std::string& items) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
         "</Relationships>";
}

// The type is only the last part of the address: "image" is appended to Rel after a slash.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + Rel + "/" + type + "\" Target=\"" + target + "\"/>";
}

// A package of one sheet "Data": the sheet's element holds sheetXml, its
// relationships sheetRels; the workbook's relationships add bookRels; the
// other parts come last.
std::string Package(const std::string& sheetXml, const std::string& sheetRels, const std::string& bookRels,
                    const std::vector<std::pair<std::string, std::string>>& others) {
  // In the workbook's relationships rId1 belongs to the sheet, so what callers add in bookRels
  // starts at rId2. The sheet has its own relationships, where rId1 is free.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
       "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + Ct + "sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + Ct + "worksheet+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + Ct + "styles+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + Ct + "sharedStrings+xml\"/></Types>"},
      {"_rels/.rels", Relationships("<Relationship Id=\"rId1\" Type=\"" + Rel +
                                    "/officeDocument\" Target=\"xl/workbook.xml\"/>")},
      {"xl/workbook.xml", "<workbook xmlns=\"" + Main + "\" xmlns:r=\"" + Rel +
                              "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Relationships(Relationship("rId1", "worksheet", "worksheets/sheet1.xml") + bookRels)},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + Main + "\" xmlns:r=\"" + Rel + "\">" + sheetXml + "</worksheet>"},
  };
  // The sheet's relationships part is written only when there is something to put in it.
  if (!sheetRels.empty()) entries.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", Relationships(sheetRels));
  entries.insert(entries.end(), others.begin(), others.end());
  return ZipOf(entries);
}

using TBook = std::function<std::string(int count)>;

// The sheet's extension list holding the items.
TBook Extension(const std::string& item) {
  // The item is captured by value because the returned function is called long after Extension has
  // ended. The inner lambda may use a reference, as Repeat is done with it before returning.
  return [item](int count) {
    return Package("<sheetData/><extLst><ext uri=\"{B}\">" + Repeat(count, [&](int) { return item; }) +
                       "</ext></extLst>",
                   "", "", {});
  };
}

// The sheet's legacy drawing holding the items.
TBook Vml(const std::string& item) {
  return [item](int count) {
    // The id here must match the relationship's. Its target is relative to xl/worksheets, so
    // "../drawings" leads to xl/drawings, where the part is stored.
    return Package("<sheetData/><legacyDrawing r:id=\"rId1\"/>",
                   Relationship("rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"), "",
                   {{"xl/drawings/vmlDrawing1.vml", "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\">" +
                                                        Repeat(count, [&](int) { return item; }) + "</xml>"}});
  };
}

// A style sheet whose list holds the items, after what a style sheet needs.
TBook Styles(const std::string& list, const std::function<std::string(int)>& item) {
  return [list, item](int count) {
    // The rows follow the order the style sheet schema prescribes for these lists. The second text
    // is the entry the list starts with, if it needs one.
    const std::string needed[][2] = {
        {"numFmts", ""},
        {"fonts", "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"},
        {"fills", "<fill><patternFill patternType=\"none\"/></fill>"},
        {"borders", "<border/>"},
        {"cellStyleXfs", "<xf/>"},
        {"cellXfs", "<xf/>"},
        {"cellStyles", "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"},
        {"dxfs", ""},
    };
    std::string xml = "<styleSheet xmlns=\"" + Main + "\">";
    // The measured list is written even with a count of zero, and its first entry is there in both
    // packages. For fonts, a count of 10,000 gives 10,001 entries against 1, so the difference is
    // exactly the items.
    for (const auto& [name, first] : needed)
      if (!first.empty() || name == list)
        xml += "<" + name + ">" + first + (name == list ? Repeat(count, item) : "") + "</" + name + ">";
    xml += "</styleSheet>";
    return Package("<sheetData/>", "", Relationship("rId2", "styles", "styles.xml"), {{"xl/styles.xml", xml}});
  };
}

std::string Number(int i) { return std::to_string(i); }

// Both packages are built before the loop, so their bytes are already live when a read takes its
// base and do not count towards its cost.
void ReadBudget(benchmark::State& state, const TBook& book) {
  const int count = static_cast<int>(state.range(0));
  const std::string none = book(0);
  const std::string some = book(count);
  int64_t cost = 0;
  int64_t charge = 0;
  for (auto _ : state) {
    const auto read = [](const std::string& bytes) {
      // Each read gets a fresh model, so the second cannot reuse what the first has allocated.
      TWbModel owner;
      owner.Manager.CreateObjects();
      std::pair<int64_t, int64_t> peaks;
      ReadXlsxPackage(owner.Manager, bytes, [&peaks](TXLSReadXLSX& reader, TStream& in) {
        // The base is taken right before Read, leaving the model and the reader's setup out. The
        // peak is set back to it, as it would otherwise keep a higher mark from earlier work. A
        // base of 5 MB and a peak of 9 MB make a cost of 4 MB.
        const int64_t base = g_live.load();
        g_peak.store(base);
        reader.Read(in);
        // The budget is reached through the reader, so its peak is copied out while the callback
        // still has it.
        peaks = {g_peak.load() - base, reader.Budget()->PeakBytes()};
      });
      return peaks;
    };
    const auto [emptyCost, emptyCharge] = read(none);
    const auto [fullCost, fullCharge] = read(some);
    // Subtracting the empty package's read removes the fixed cost of opening a workbook. Peaks of
    // 3,000,000 and 9,000,000 bytes with 20,000 objects leave 300 bytes each.
    cost = fullCost - emptyCost;
    charge = fullCharge - emptyCharge;
  }
  state.counters["per_object_B"] = static_cast<double>(cost) / count;
  state.counters["charged_B"] = static_cast<double>(charge) / count;
  // The file figure divides the whole package, fixed parts included, so it comes out slightly
  // higher at the smaller count.
  state.counters["file_B"] = static_cast<double>(some.size()) / count;
}

void Register(const char* name, TBook book, int count) {
  // The lambda holds its own copy of the book, since it runs only after Register has returned. The
  // two sizes, such as 20,000 and 60,000, show whether the cost per object stays level as the
  // lists grow.
  benchmark::RegisterBenchmark(name, [book](benchmark::State& state) { ReadBudget(state, book); })
      ->Arg(count)
      ->Arg(count * 3)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

// The variable exists only so that its initializer runs the registrations. It stands after the
// constants and helpers it uses, because static objects of one source file are initialized in
// order.
const int Registered = [] {
  Register("KeptElement", Extension("<x/>"), 20000);
  Register("KeptElementFiveAttributes", Extension("<x a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"/>"), 20000);
  Register("KeptElementText", Extension("<x>A text of some length to keep</x>"), 20000);
  Register("VmlElement", Vml("<v:a/>"), 20000);
  // One object here is a whole shape of eight elements, so its figures are not comparable with
  // those of the single element above. The count is lower to match.
  Register("VmlNoteShape",
           Vml("<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
               "margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;visibility:hidden\" fillcolor=\"#ffffe1\">"
               "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><x:ClientData "
               "ObjectType=\"Note\"><x:MoveWithCells/><x:Anchor>1, 15, 0, 2, 3, 15, 4, 4</x:Anchor>"
               "<x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>"),
           1000);
  // Ids from 164 up are the ones for custom number formats. Index 5 gives id 169 with the code
  // "0.005", so no two entries are alike.
  Register("StyleNumFmt", Styles("numFmts", [](int i) {
             return "<numFmt numFmtId=\"" + Number(164 + i) + "\" formatCode=\"0.00" + Number(i) + "\"/>";
           }), 10000);
  Register("StyleFont", Styles("fonts", [](int) {
             return "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
                    "<scheme val=\"minor\"/></font>";
           }), 10000);
  Register("StyleFill", Styles("fills", [](int) {
             return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/><bgColor indexed=\"64\"/>"
                    "</patternFill></fill>";
           }), 10000);
  Register("StyleBorder", Styles("borders", [](int) {
             return "<border><left style=\"thin\"><color indexed=\"64\"/></left><right style=\"thin\"><color "
                    "indexed=\"64\"/></right><top style=\"thin\"><color indexed=\"64\"/></top><bottom "
                    "style=\"thin\"><color indexed=\"64\"/></bottom><diagonal/></border>";
           }), 10000);
  Register("StyleCellXf", Styles("cellXfs", [](int) {
             return "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
           }), 10000);
  Register("StyleCellStyleXf", Styles("cellStyleXfs", [](int) {
             return "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
           }), 10000);
  // The index makes each style name different: "Style 0", "Style 1" and so on.
  Register("StyleNamedCellStyle", Styles("cellStyles", [](int i) {
             return "<cellStyle name=\"Style " + Number(i) + "\" xfId=\"0\"/>";
           }), 2000);
  Register("StyleDxf", Styles("dxfs", [](int) {
             return "<dxf><font><b/><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/>"
                    "</patternFill></fill></dxf>";
           }), 2000);
  // The sheet has no cells, so nothing refers to the strings and the figure is that of the table
  // alone.
  Register("SharedString", [](int count) {
    return Package("<sheetData/>", "", Relationship("rId2", "sharedStrings", "sharedStrings.xml"),
                   {{"xl/sharedStrings.xml", "<sst xmlns=\"" + Main + "\">" + Repeat(count, [](int i) {
                       return "<si><t>Item " + Number(i) + "</t></si>";
                     }) + "</sst>"}});
  }, 50000);
  // An object is one byte here: the counts are 1 MiB and 3 MiB of a part the sheet refers to as an
  // image.
  Register("KeptPartByte", [](int count) {
    std::string bytes(static_cast<std::size_t>(count), '\0');
    uint32_t x = 1;
    // A fixed start value gives the same noise in every run, with little repetition for a packer
    // to use. The shift takes higher bits, as the low ones of such a generator repeat quickly. The
    // first step gives 1103527590, which shifted by 23 is 131.
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    return Package("<sheetData/>", Relationship("rId1", "image", "../media/blob.bin"), "",
                   {{"xl/media/blob.bin", bytes}});
  }, 1 << 20);
  return 0;
}();
} // namespace
