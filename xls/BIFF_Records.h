#pragma once
// Every BIFF record id this library reads, writes or recognises, named as
// MS-XLS names the record. Ids of the records of BIFF2-4 that BIFF8 numbers
// differently carry their version as a suffix. The pseudo ids ($80xx in the
// workbook globals, $81xx in a sheet) never reach a file: they mark in a
// record list where the writer emits a group of records it builds from the
// model.
#include <cstdint>

namespace BIFFId {

// Beginning and end of a substream, and the continuation of a long record.
constexpr uint16_t BOF_BIFF2 = 0x0009;
constexpr uint16_t BOF_BIFF3 = 0x0209;
constexpr uint16_t BOF_BIFF4 = 0x0409;
constexpr uint16_t BOF = 0x0809;
constexpr uint16_t EOF_ = 0x000A;  // EOF is a macro of <cstdio>
constexpr uint16_t CONTINUE = 0x003C;

// Workbook globals.
constexpr uint16_t CALCCOUNT = 0x000C;
constexpr uint16_t CALCMODE = 0x000D;
constexpr uint16_t PRECISION = 0x000E;
constexpr uint16_t REFMODE = 0x000F;
constexpr uint16_t DELTA = 0x0010;
constexpr uint16_t ITERATION = 0x0011;
constexpr uint16_t PROTECT = 0x0012;
constexpr uint16_t PASSWORD = 0x0013;
constexpr uint16_t EXTERNCOUNT = 0x0016;
constexpr uint16_t EXTERNSHEET = 0x0017;
constexpr uint16_t NAME = 0x0018;
constexpr uint16_t NAME_BIFF3 = 0x0218;
constexpr uint16_t WINDOWPROTECT = 0x0019;
constexpr uint16_t DATEMODE = 0x0022;
constexpr uint16_t EXTERNNAME = 0x0023;
constexpr uint16_t EXTERNNAME_BIFF3 = 0x0223;
constexpr uint16_t FILEPASS = 0x002F;
constexpr uint16_t FONT = 0x0031;
constexpr uint16_t FONT_BIFF3 = 0x0231;
constexpr uint16_t WINDOW1 = 0x003D;
constexpr uint16_t BACKUP = 0x0040;
constexpr uint16_t CODEPAGE = 0x0042;
constexpr uint16_t XCT = 0x0059;
constexpr uint16_t CRN = 0x005A;
constexpr uint16_t FILESHARING = 0x005B;
constexpr uint16_t WRITEACCESS = 0x005C;
constexpr uint16_t OBJPROTECT = 0x0063;
constexpr uint16_t BOUNDSHEET = 0x0085;
constexpr uint16_t COUNTRY = 0x008C;
constexpr uint16_t HIDEOBJ = 0x008D;
constexpr uint16_t PALETTE = 0x0092;
constexpr uint16_t FNGROUPCOUNT = 0x009C;
constexpr uint16_t MMS = 0x00C1;
constexpr uint16_t OBPROJ = 0x00D3;
constexpr uint16_t BOOKBOOL = 0x00DA;
constexpr uint16_t SCENPROTECT = 0x00DD;
constexpr uint16_t XF = 0x00E0;
constexpr uint16_t XF_BIFF4 = 0x0443;
constexpr uint16_t INTERFACEHDR = 0x00E1;
constexpr uint16_t INTERFACEEND = 0x00E2;
constexpr uint16_t MSODRAWINGGROUP = 0x00EB;
constexpr uint16_t SST = 0x00FC;
constexpr uint16_t EXTSST = 0x00FF;
constexpr uint16_t RRDHEAD = 0x0138;
constexpr uint16_t TABID = 0x013D;
constexpr uint16_t USESELFS = 0x0160;
constexpr uint16_t DSF = 0x0161;
constexpr uint16_t USREXCL = 0x0194;
constexpr uint16_t FILELOCK = 0x0195;
constexpr uint16_t RRDINFO = 0x0196;
constexpr uint16_t USERBVIEW = 0x01A9;
constexpr uint16_t USERSVIEWBEGIN = 0x01AA;
constexpr uint16_t USERSVIEWEND = 0x01AB;
constexpr uint16_t SUPBOOK = 0x01AE;
constexpr uint16_t PROT4REV = 0x01AF;
constexpr uint16_t REFRESHALL = 0x01B7;
constexpr uint16_t PROT4REVPASS = 0x01BC;
constexpr uint16_t RECALCID = 0x01C1;
constexpr uint16_t STYLE = 0x0293;
constexpr uint16_t FORMAT = 0x041E;
constexpr uint16_t FORMAT_BIFF2 = 0x001E;  // BIFF2 and BIFF3: the text alone
constexpr uint16_t BOOKEXT = 0x0863;
constexpr uint16_t XFCRC = 0x087C;
constexpr uint16_t XFEXT = 0x087D;
constexpr uint16_t COMPAT12 = 0x088C;
constexpr uint16_t DXF = 0x088D;
constexpr uint16_t TABLESTYLES = 0x088E;
constexpr uint16_t TABLESTYLE = 0x088F;
constexpr uint16_t TABLESTYLEELEMENT = 0x0890;
constexpr uint16_t STYLEEXT = 0x0892;
constexpr uint16_t THEME = 0x0896;
constexpr uint16_t MTRSETTINGS = 0x089A;
constexpr uint16_t COMPRESSPICTURES = 0x089B;
constexpr uint16_t FORCEFULLCALCULATION = 0x08A3;
constexpr uint16_t GELFRAME = 0x1066;

// Sheet settings, page setup and view.
constexpr uint16_t DIMENSIONS_BIFF2 = 0x0000;
constexpr uint16_t DIMENSIONS = 0x0200;
constexpr uint16_t HEADER = 0x0014;
constexpr uint16_t FOOTER = 0x0015;
constexpr uint16_t VERTICALPAGEBREAKS = 0x001A;
constexpr uint16_t HORIZONTALPAGEBREAKS = 0x001B;
constexpr uint16_t SELECTION = 0x001D;
constexpr uint16_t LEFTMARGIN = 0x0026;
constexpr uint16_t RIGHTMARGIN = 0x0027;
constexpr uint16_t TOPMARGIN = 0x0028;
constexpr uint16_t BOTTOMMARGIN = 0x0029;
constexpr uint16_t PRINTHEADERS = 0x002A;
constexpr uint16_t PRINTGRIDLINES = 0x002B;
constexpr uint16_t PANE = 0x0041;
constexpr uint16_t DEFCOLWIDTH = 0x0055;
constexpr uint16_t SAVERECALC = 0x005F;
constexpr uint16_t COLINFO = 0x007D;
constexpr uint16_t GUTS = 0x0080;
constexpr uint16_t WSBOOL = 0x0081;
constexpr uint16_t GRIDSET = 0x0082;
constexpr uint16_t HCENTER = 0x0083;
constexpr uint16_t VCENTER = 0x0084;
constexpr uint16_t SETUP = 0x00A1;
constexpr uint16_t DEFAULTROWHEIGHT = 0x0225;
constexpr uint16_t WINDOW2 = 0x023E;
constexpr uint16_t SHEETEXT = 0x0862;
constexpr uint16_t HFPICTURE = 0x0866;
constexpr uint16_t FEATHDR = 0x0867;  // sheet protection options

// Cells and rows.
constexpr uint16_t INTEGER_BIFF2 = 0x0002;
constexpr uint16_t NUMBER_BIFF2 = 0x0003;
constexpr uint16_t LABEL_BIFF2 = 0x0004;
constexpr uint16_t BOOLERR_BIFF2 = 0x0005;
constexpr uint16_t FORMULA = 0x0006;
// BIFF4's number, which some writers still give BIFF8 formula cells.
constexpr uint16_t FORMULA_BIFF4 = 0x0406;
constexpr uint16_t RK_BIFF3 = 0x007E;
constexpr uint16_t MULRK = 0x00BD;
constexpr uint16_t MULBLANK = 0x00BE;
constexpr uint16_t SHRFMLA_BIFF5 = 0x00BC;
constexpr uint16_t SHRFMLA = 0x04BC;
constexpr uint16_t DBCELL = 0x00D7;
constexpr uint16_t LABELSST = 0x00FD;
constexpr uint16_t BLANK = 0x0201;
constexpr uint16_t NUMBER = 0x0203;
constexpr uint16_t LABEL = 0x0204;
constexpr uint16_t BOOLERR = 0x0205;
constexpr uint16_t STRING = 0x0207;
constexpr uint16_t ROW = 0x0208;
constexpr uint16_t INDEX = 0x020B;
constexpr uint16_t ARRAY = 0x0221;
constexpr uint16_t TABLE = 0x0236;
constexpr uint16_t RK = 0x027E;

// Drawings, comments, links, conditional formats, validations, filters.
constexpr uint16_t NOTE = 0x001C;
constexpr uint16_t OBJ = 0x005D;
constexpr uint16_t FILTERMODE = 0x009B;
constexpr uint16_t AUTOFILTERINFO = 0x009D;
constexpr uint16_t AUTOFILTER = 0x009E;
constexpr uint16_t MERGEDCELLS = 0x00E5;
constexpr uint16_t MSODRAWING = 0x00EC;
constexpr uint16_t MSODRAWINGSELECTION = 0x00ED;
constexpr uint16_t CONDFMT = 0x01B0;
constexpr uint16_t CF = 0x01B1;
constexpr uint16_t DVAL = 0x01B2;
constexpr uint16_t TXO = 0x01B6;
constexpr uint16_t HLINK = 0x01B8;
constexpr uint16_t DV = 0x01BE;
constexpr uint16_t HLINKTOOLTIP = 0x0800;
// The same features in the records newer files add.
constexpr uint16_t CONDFMT12 = 0x0879;
constexpr uint16_t CF12 = 0x087A;
constexpr uint16_t CFEX = 0x087B;
constexpr uint16_t DROPDOWNOBJIDS = 0x0874;  // the objects of a filter's arrows
constexpr uint16_t AUTOFILTER12 = 0x087E;
constexpr uint16_t CONTINUEFRT12 = 0x087F;  // goes on with the record before it

// Pseudo records of the workbook globals.
constexpr uint16_t PseudoStyles = 0x8001;      // FONT, FORMAT, XF, STYLE, PALETTE
constexpr uint16_t PseudoBoundsheets = 0x8002; // BOUNDSHEET records
constexpr uint16_t PseudoNames = 0x8003;       // SUPBOOK, EXTERNSHEET, NAME
constexpr uint16_t PseudoMsoDrawingGroup = 0x8004;
constexpr uint16_t PseudoSST = 0x8005;         // SST with CONTINUE, EXTSST
// Pseudo records of a sheet.
constexpr uint16_t PseudoPageBreaks = 0x8101;
constexpr uint16_t PseudoHeaderFooter = 0x8102;
constexpr uint16_t PseudoMargins = 0x8103;
constexpr uint16_t PseudoColInfo = 0x8104;
constexpr uint16_t PseudoCells = 0x8105;
constexpr uint16_t PseudoSheetObjects = 0x8106; // drawing, PANE, SELECTION, MERGEDCELLS, ...
// Ids from here on are pseudo ids.
constexpr uint16_t FirstPseudo = 0x8000;

} // namespace BIFFId

// The substream kinds a BOF record names (its second word).
namespace BIFFSubstream {
constexpr uint16_t Globals = 0x0005;
constexpr uint16_t VBModule = 0x0006;
constexpr uint16_t Worksheet = 0x0010;
constexpr uint16_t Chart = 0x0020;
constexpr uint16_t MacroSheet = 0x0040;
constexpr uint16_t Workspace = 0x0100;
} // namespace BIFFSubstream

// The BOF ids of BIFF2 to BIFF8. Other records share their low byte $09 (a
// chart's MarkerFormat is $1009), so the whole id is compared.
constexpr bool IsBOFId(uint16_t id) {
  return id == BIFFId::BOF_BIFF2 || id == BIFFId::BOF_BIFF3 || id == BIFFId::BOF_BIFF4 || id == BIFFId::BOF;
}
