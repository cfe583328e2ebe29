/*
 * Answers three questions about a function name or number met in a formula: whether it is built
 * in, whether BIFF8 carries it as a plain add-in call, and under which marked name a later
 * function is stored. Built-in functions live in one constant table, which a lazily built index
 * makes searchable by id and by name; the two add-in lists are plain name lists searched from the
 * front. The encoder asks in a fixed order, built-in names first, then the ToolPak list, then the
 * later functions, and falls back to a defined name when all of them decline. Nothing here changes
 * after the index is built, so the pointers handed out stay valid for the whole run.
 */
#include "BIFF_FormulaFunctions.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "UUnicode.h"

namespace {

// Stands as the upper bound in rows whose last arguments repeat. The encoder reads an argument's
// class as the letter at its position, or the last letter once the string runs out: NPV has "VR",
// so argument 1 is a value and arguments 2 to 30 are references. A call that names its function by
// token spends one argument on that name, which leaves 29 of the 30 for the user. As the minimum
// in these rows is below 30, the encoder writes them with the token that stores an argument count.
constexpr int N = 30; // the most arguments a BIFF8 function call takes

// Worksheet functions only, and EVALUATE: the other macro-sheet commands and
// functions that share the index space (GOTO, GET.CELL, ...) are not ours to
// write or to show.
constexpr TBIFFFunction Functions[] = {
    {0, "COUNT", 1, N, 'V', "R", false},
    {1, "IF", 2, 3, 'R', "VR", false},
    {2, "ISNA", 1, 1, 'V', "V", false},
    {3, "ISERROR", 1, 1, 'V', "V", false},
    {4, "SUM", 1, N, 'V', "R", false},
    {5, "AVERAGE", 1, N, 'V', "R", false},
    {6, "MIN", 1, N, 'V', "R", false},
    {7, "MAX", 1, N, 'V', "R", false},
    {8, "ROW", 0, 1, 'V', "R", false},
    {9, "COLUMN", 0, 1, 'V', "R", false},
    {10, "NA", 0, 0, 'V', "", false},
    {11, "NPV", 2, N, 'V', "VR", false},
    {12, "STDEV", 1, N, 'V', "R", false},
    {13, "DOLLAR", 1, 2, 'V', "V", false},
    {14, "FIXED", 1, 3, 'V', "V", false},
    {15, "SIN", 1, 1, 'V', "V", false},
    {16, "COS", 1, 1, 'V', "V", false},
    {17, "TAN", 1, 1, 'V', "V", false},
    {18, "ATAN", 1, 1, 'V', "V", false},
    {19, "PI", 0, 0, 'V', "", false},
    {20, "SQRT", 1, 1, 'V', "V", false},
    {21, "EXP", 1, 1, 'V', "V", false},
    {22, "LN", 1, 1, 'V', "V", false},
    {23, "LOG10", 1, 1, 'V', "V", false},
    {24, "ABS", 1, 1, 'V', "V", false},
    {25, "INT", 1, 1, 'V', "V", false},
    {26, "SIGN", 1, 1, 'V', "V", false},
    {27, "ROUND", 2, 2, 'V', "V", false},
    {28, "LOOKUP", 2, 3, 'V', "VR", false},
    {29, "INDEX", 2, 4, 'R', "RV", false},
    {30, "REPT", 2, 2, 'V', "V", false},
    {31, "MID", 3, 3, 'V', "V", false},
    {32, "LEN", 1, 1, 'V', "V", false},
    {33, "VALUE", 1, 1, 'V', "V", false},
    {34, "TRUE", 0, 0, 'V', "", false},
    {35, "FALSE", 0, 0, 'V', "", false},
    {36, "AND", 1, N, 'V', "R", false},
    {37, "OR", 1, N, 'V', "R", false},
    {38, "NOT", 1, 1, 'V', "V", false},
    {39, "MOD", 2, 2, 'V', "V", false},
    {40, "DCOUNT", 3, 3, 'V', "R", false},
    {41, "DSUM", 3, 3, 'V', "R", false},
    {42, "DAVERAGE", 3, 3, 'V', "R", false},
    {43, "DMIN", 3, 3, 'V', "R", false},
    {44, "DMAX", 3, 3, 'V', "R", false},
    {45, "DSTDEV", 3, 3, 'V', "R", false},
    {46, "VAR", 1, N, 'V', "R", false},
    {47, "DVAR", 3, 3, 'V', "R", false},
    {48, "TEXT", 2, 2, 'V', "V", false},
    {49, "LINEST", 1, 4, 'A', "RRV", false},
    {50, "TREND", 1, 4, 'A', "RRRV", false},
    {51, "LOGEST", 1, 4, 'A', "RRV", false},
    {52, "GROWTH", 1, 4, 'A', "RRRV", false},
    {56, "PV", 3, 5, 'V', "V", false},
    {57, "FV", 3, 5, 'V', "V", false},
    {58, "NPER", 3, 5, 'V', "V", false},
    {59, "PMT", 3, 5, 'V', "V", false},
    {60, "RATE", 3, 6, 'V', "V", false},
    {61, "MIRR", 3, 3, 'V', "RV", false},
    {62, "IRR", 1, 2, 'V', "RV", false},
    {63, "RAND", 0, 0, 'V', "", true},
    {64, "MATCH", 2, 3, 'V', "VR", false},
    {65, "DATE", 3, 3, 'V', "V", false},
    {66, "TIME", 3, 3, 'V', "V", false},
    {67, "DAY", 1, 1, 'V', "V", false},
    {68, "MONTH", 1, 1, 'V', "V", false},
    {69, "YEAR", 1, 1, 'V', "V", false},
    {70, "WEEKDAY", 1, 2, 'V', "V", false},
    {71, "HOUR", 1, 1, 'V', "V", false},
    {72, "MINUTE", 1, 1, 'V', "V", false},
    {73, "SECOND", 1, 1, 'V', "V", false},
    {74, "NOW", 0, 0, 'V', "", true},
    {75, "AREAS", 1, 1, 'V', "R", false},
    {76, "ROWS", 1, 1, 'V', "R", false},
    {77, "COLUMNS", 1, 1, 'V', "R", false},
    {78, "OFFSET", 3, 5, 'R', "RV", true},
    {82, "SEARCH", 2, 3, 'V', "V", false},
    {83, "TRANSPOSE", 1, 1, 'A', "A", false},
    {86, "TYPE", 1, 1, 'V', "V", false},
    {97, "ATAN2", 2, 2, 'V', "V", false},
    {98, "ASIN", 1, 1, 'V', "V", false},
    {99, "ACOS", 1, 1, 'V', "V", false},
    {100, "CHOOSE", 2, N, 'R', "VR", false},
    {101, "HLOOKUP", 3, 4, 'V', "VRRV", false},
    {102, "VLOOKUP", 3, 4, 'V', "VRRV", false},
    {105, "ISREF", 1, 1, 'V', "R", false},
    {109, "LOG", 1, 2, 'V', "V", false},
    {111, "CHAR", 1, 1, 'V', "V", false},
    {112, "LOWER", 1, 1, 'V', "V", false},
    {113, "UPPER", 1, 1, 'V', "V", false},
    {114, "PROPER", 1, 1, 'V', "V", false},
    {115, "LEFT", 1, 2, 'V', "V", false},
    {116, "RIGHT", 1, 2, 'V', "V", false},
    {117, "EXACT", 2, 2, 'V', "V", false},
    {118, "TRIM", 1, 1, 'V', "V", false},
    {119, "REPLACE", 4, 4, 'V', "V", false},
    {120, "SUBSTITUTE", 3, 4, 'V', "V", false},
    {121, "CODE", 1, 1, 'V', "V", false},
    {124, "FIND", 2, 3, 'V', "V", false},
    {125, "CELL", 1, 2, 'V', "VR", true},
    {126, "ISERR", 1, 1, 'V', "V", false},
    {127, "ISTEXT", 1, 1, 'V', "V", false},
    {128, "ISNUMBER", 1, 1, 'V', "V", false},
    {129, "ISBLANK", 1, 1, 'V', "V", false},
    {130, "T", 1, 1, 'V', "R", false},
    {131, "N", 1, 1, 'V', "R", false},
    {140, "DATEVALUE", 1, 1, 'V', "V", false},
    {141, "TIMEVALUE", 1, 1, 'V', "V", false},
    {142, "SLN", 3, 3, 'V', "V", false},
    {143, "SYD", 4, 4, 'V', "V", false},
    {144, "DDB", 4, 5, 'V', "V", false},
    {148, "INDIRECT", 1, 2, 'R', "V", true},
    {162, "CLEAN", 1, 1, 'V', "V", false},
    {163, "MDETERM", 1, 1, 'V', "A", false},
    {164, "MINVERSE", 1, 1, 'A', "A", false},
    {165, "MMULT", 2, 2, 'A', "A", false},
    {167, "IPMT", 4, 6, 'V', "V", false},
    {168, "PPMT", 4, 6, 'V', "V", false},
    {169, "COUNTA", 1, N, 'V', "R", false},
    {183, "PRODUCT", 1, N, 'V', "R", false},
    {184, "FACT", 1, 1, 'V', "V", false},
    {189, "DPRODUCT", 3, 3, 'V', "R", false},
    {190, "ISNONTEXT", 1, 1, 'V', "V", false},
    {193, "STDEVP", 1, N, 'V', "R", false},
    {194, "VARP", 1, N, 'V', "R", false},
    {195, "DSTDEVP", 3, 3, 'V', "R", false},
    {196, "DVARP", 3, 3, 'V', "R", false},
    {197, "TRUNC", 1, 2, 'V', "V", false},
    {198, "ISLOGICAL", 1, 1, 'V', "V", false},
    {199, "DCOUNTA", 3, 3, 'V', "R", false},
    {204, "USDOLLAR", 1, 2, 'V', "V", false},
    {205, "FINDB", 2, 3, 'V', "V", false},
    {206, "SEARCHB", 2, 3, 'V', "V", false},
    {207, "REPLACEB", 4, 4, 'V', "V", false},
    {208, "LEFTB", 1, 2, 'V', "V", false},
    {209, "RIGHTB", 1, 2, 'V', "V", false},
    {210, "MIDB", 3, 3, 'V', "V", false},
    {211, "LENB", 1, 1, 'V', "V", false},
    {212, "ROUNDUP", 2, 2, 'V', "V", false},
    {213, "ROUNDDOWN", 2, 2, 'V', "V", false},
    {214, "ASC", 1, 1, 'V', "V", false},
    {215, "DBCS", 1, 1, 'V', "V", false},
    {216, "RANK", 2, 3, 'V', "VRV", false},
    {219, "ADDRESS", 2, 5, 'V', "V", false},
    {220, "DAYS360", 2, 3, 'V', "V", false},
    {221, "TODAY", 0, 0, 'V', "", true},
    {222, "VDB", 5, 7, 'V', "V", false},
    {227, "MEDIAN", 1, N, 'V', "R", false},
    {228, "SUMPRODUCT", 1, N, 'V', "A", false},
    {229, "SINH", 1, 1, 'V', "V", false},
    {230, "COSH", 1, 1, 'V', "V", false},
    {231, "TANH", 1, 1, 'V', "V", false},
    {232, "ASINH", 1, 1, 'V', "V", false},
    {233, "ACOSH", 1, 1, 'V', "V", false},
    {234, "ATANH", 1, 1, 'V', "V", false},
    {235, "DGET", 3, 3, 'V', "R", false},
    {244, "INFO", 1, 1, 'V', "V", true},
    {247, "DB", 4, 5, 'V', "V", false},
    {252, "FREQUENCY", 2, 2, 'A', "R", false},
    {255, "", 1, N, 'V', "R", false},
    {261, "ERROR.TYPE", 1, 1, 'V', "V", false},
    {269, "AVEDEV", 1, N, 'V', "R", false},
    {270, "BETADIST", 3, 5, 'V', "V", false},
    {271, "GAMMALN", 1, 1, 'V', "V", false},
    {272, "BETAINV", 3, 5, 'V', "V", false},
    {273, "BINOMDIST", 4, 4, 'V', "V", false},
    {274, "CHIDIST", 2, 2, 'V', "V", false},
    {275, "CHIINV", 2, 2, 'V', "V", false},
    {276, "COMBIN", 2, 2, 'V', "V", false},
    {277, "CONFIDENCE", 3, 3, 'V', "V", false},
    {278, "CRITBINOM", 3, 3, 'V', "V", false},
    {279, "EVEN", 1, 1, 'V', "V", false},
    {280, "EXPONDIST", 3, 3, 'V', "V", false},
    {281, "FDIST", 3, 3, 'V', "V", false},
    {282, "FINV", 3, 3, 'V', "V", false},
    {283, "FISHER", 1, 1, 'V', "V", false},
    {284, "FISHERINV", 1, 1, 'V', "V", false},
    {285, "FLOOR", 2, 2, 'V', "V", false},
    {286, "GAMMADIST", 4, 4, 'V', "V", false},
    {287, "GAMMAINV", 3, 3, 'V', "V", false},
    {288, "CEILING", 2, 2, 'V', "V", false},
    {289, "HYPGEOMDIST", 4, 4, 'V', "V", false},
    {290, "LOGNORMDIST", 3, 3, 'V', "V", false},
    {291, "LOGINV", 3, 3, 'V', "V", false},
    {292, "NEGBINOMDIST", 3, 3, 'V', "V", false},
    {293, "NORMDIST", 4, 4, 'V', "V", false},
    {294, "NORMSDIST", 1, 1, 'V', "V", false},
    {295, "NORMINV", 3, 3, 'V', "V", false},
    {296, "NORMSINV", 1, 1, 'V', "V", false},
    {297, "STANDARDIZE", 3, 3, 'V', "V", false},
    {298, "ODD", 1, 1, 'V', "V", false},
    {299, "PERMUT", 2, 2, 'V', "V", false},
    {300, "POISSON", 3, 3, 'V', "V", false},
    {301, "TDIST", 3, 3, 'V', "V", false},
    {302, "WEIBULL", 4, 4, 'V', "V", false},
    {303, "SUMXMY2", 2, 2, 'V', "A", false},
    {304, "SUMX2MY2", 2, 2, 'V', "A", false},
    {305, "SUMX2PY2", 2, 2, 'V', "A", false},
    {306, "CHITEST", 2, 2, 'V', "A", false},
    {307, "CORREL", 2, 2, 'V', "A", false},
    {308, "COVAR", 2, 2, 'V', "A", false},
    {309, "FORECAST", 3, 3, 'V', "VA", false},
    {310, "FTEST", 2, 2, 'V', "A", false},
    {311, "INTERCEPT", 2, 2, 'V', "A", false},
    {312, "PEARSON", 2, 2, 'V', "A", false},
    {313, "RSQ", 2, 2, 'V', "A", false},
    {314, "STEYX", 2, 2, 'V', "A", false},
    {315, "SLOPE", 2, 2, 'V', "A", false},
    {316, "TTEST", 4, 4, 'V', "AAV", false},
    {317, "PROB", 3, 4, 'V', "AAV", false},
    {318, "DEVSQ", 1, N, 'V', "R", false},
    {319, "GEOMEAN", 1, N, 'V', "R", false},
    {320, "HARMEAN", 1, N, 'V', "R", false},
    {321, "SUMSQ", 1, N, 'V', "R", false},
    {322, "KURT", 1, N, 'V', "R", false},
    {323, "SKEW", 1, N, 'V', "R", false},
    {324, "ZTEST", 2, 3, 'V', "RV", false},
    {325, "LARGE", 2, 2, 'V', "RV", false},
    {326, "SMALL", 2, 2, 'V', "RV", false},
    {327, "QUARTILE", 2, 2, 'V', "RV", false},
    {328, "PERCENTILE", 2, 2, 'V', "RV", false},
    {329, "PERCENTRANK", 2, 3, 'V', "RV", false},
    {330, "MODE", 1, N, 'V', "A", false},
    {331, "TRIMMEAN", 2, 2, 'V', "RV", false},
    {332, "TINV", 2, 2, 'V', "V", false},
    {336, "CONCATENATE", 1, N, 'V', "V", false},
    {337, "POWER", 2, 2, 'V', "V", false},
    {342, "RADIANS", 1, 1, 'V', "V", false},
    {343, "DEGREES", 1, 1, 'V', "V", false},
    {344, "SUBTOTAL", 2, N, 'V', "VR", false},
    {345, "SUMIF", 2, 3, 'V', "RVR", false},
    {346, "COUNTIF", 2, 2, 'V', "RV", false},
    {347, "COUNTBLANK", 1, 1, 'V', "R", false},
    {350, "ISPMT", 4, 4, 'V', "V", false},
    {351, "DATEDIF", 3, 3, 'V', "V", false},
    {352, "DATESTRING", 1, 1, 'V', "V", false},
    {353, "NUMBERSTRING", 2, 2, 'V', "V", false},
    {354, "ROMAN", 1, 2, 'V', "V", false},
    {358, "GETPIVOTDATA", 2, N, 'V', "VRV", false},
    {359, "HYPERLINK", 1, 2, 'V', "V", false},
    {360, "PHONETIC", 1, 1, 'V', "R", false},
    {361, "AVERAGEA", 1, N, 'V', "R", false},
    {362, "MAXA", 1, N, 'V', "R", false},
    {363, "MINA", 1, N, 'V', "R", false},
    {364, "STDEVPA", 1, N, 'V', "R", false},
    {365, "VARPA", 1, N, 'V', "R", false},
    {366, "STDEVA", 1, N, 'V', "R", false},
    {367, "VARA", 1, N, 'V', "R", false},
    {368, "BAHTTEXT", 1, 1, 'V', "V", false},
    {369, "THAIDAYOFWEEK", 1, 1, 'V', "V", false},
    {370, "THAIDIGIT", 1, 1, 'V', "V", false},
    {371, "THAIMONTHOFYEAR", 1, 1, 'V', "V", false},
    {372, "THAINUMSOUND", 1, 1, 'V', "V", false},
    {373, "THAINUMSTRING", 1, 1, 'V', "V", false},
    {374, "THAISTRINGLENGTH", 1, 1, 'V', "V", false},
    {375, "ISTHAIDIGIT", 1, 1, 'V', "V", false},
    {376, "ROUNDBAHTDOWN", 1, 1, 'V', "V", false},
    {377, "ROUNDBAHTUP", 1, 1, 'V', "V", false},
    {378, "THAIYEAR", 1, 1, 'V', "V", false},
    {379, "RTD", 3, N, 'V', "V", true},
    // The macro-sheet function that defined names of worksheets call.
    {257, "EVALUATE", 1, 1, 'V', "V", false},
};

// Must be at least the highest id in the table, since it sizes the id array, and that array is
// filled without a bounds check. The highest id is not in the last row: RTD has 379, while
// EVALUATE comes after it with 257. A new row with a larger id needs this number raised with it,
// or the index would write past its array.
constexpr int MaxId = 379;

// Two ways into the same table rows. Both hold plain pointers into the constant table and own
// nothing, so a lookup by id and one by name for the same function give the same address.
struct TIndex {
  // One slot for each id from 0 to 379, hence the + 1. The empty braces set the slots to null
  // first, and the ids the table leaves out, such as 53 to 55, stay null; that is how an unknown
  // id inside the range is told from a known one.
  std::array<const TBIFFFunction*, MaxId + 1> ById{};
  // Keyed by the names exactly as the table spells them. Lookups put the wanted name in capitals
  // first, so a row with a small letter in its name could not be found through this map.
  std::unordered_map<std::string, const TBIFFFunction*> ByName;

  // One pass over the table fills both lookups, so the order of the rows carries no meaning. Ids
  // and names still have to be unique: for a repeated id the later row would win, for a repeated
  // name the earlier one, because emplace keeps what is already there, and the two lookups would
  // then disagree.
  TIndex() {
    for (const TBIFFFunction& f : Functions) {
      ById[f.Id] = &f;
      // The user-defined call has no name of its own that a formula could write, so it is left out
      // of the names and reached by its id only. Its row must stay in the table all the same: the
      // encoder fetches it by that id for add-in and macro functions and reads its argument bounds
      // and classes straight away.
      if (f.Id != BIFFUserDefinedFunction) ByName.emplace(f.Name, &f);
    }
  }
};

// Gives the one shared index, which callers can only read.
const TIndex& Index() {
  // A local static is built on the first call instead of at program start, so a lookup made while
  // other static objects are still being constructed finds it ready. The language lets only one
  // thread build it; others arriving meanwhile wait, and later calls just return it.
  static const TIndex index;
  return index;
}

// Functions of the Analysis ToolPak: built into later Excel versions, in
// BIFF8 add-in functions named by their plain name.
constexpr std::string_view ToolPakFunctions[] = {
    "ACCRINT",    "ACCRINTM",    "AMORDEGRC",  "AMORLINC",  "BESSELI",    "BESSELJ",    "BESSELK",   "BESSELY",
    "BIN2DEC",    "BIN2HEX",     "BIN2OCT",    "COMPLEX",   "CONVERT",    "COUPDAYBS",  "COUPDAYS",  "COUPDAYSNC",
    "COUPNCD",    "COUPNUM",     "COUPPCD",    "CUMIPMT",   "CUMPRINC",   "DEC2BIN",    "DEC2HEX",   "DEC2OCT",
    "DELTA",      "DISC",        "DOLLARDE",   "DOLLARFR",  "DURATION",   "EDATE",      "EFFECT",    "EOMONTH",
    "ERF",        "ERFC",        "FACTDOUBLE", "FVSCHEDULE", "GCD",       "GESTEP",     "HEX2BIN",   "HEX2DEC",
    "HEX2OCT",    "IMABS",       "IMAGINARY",  "IMARGUMENT", "IMCONJUGATE", "IMCOS",    "IMDIV",     "IMEXP",
    "IMLN",       "IMLOG10",     "IMLOG2",     "IMPOWER",   "IMPRODUCT",  "IMREAL",     "IMSIN",     "IMSQRT",
    "IMSUB",      "IMSUM",       "INTRATE",    "ISEVEN",    "ISODD",      "LCM",        "MDURATION", "MROUND",
    "MULTINOMIAL", "NETWORKDAYS", "NOMINAL",   "OCT2BIN",   "OCT2DEC",    "OCT2HEX",    "ODDFPRICE", "ODDFYIELD",
    "ODDLPRICE",  "ODDLYIELD",   "PRICE",      "PRICEDISC", "PRICEMAT",   "QUOTIENT",   "RANDBETWEEN", "RECEIVED",
    "SERIESSUM",  "SQRTPI",      "TBILLEQ",    "TBILLPRICE", "TBILLYIELD", "WEEKNUM",   "WORKDAY",   "XIRR",
    "XNPV",       "YEARFRAC",    "YIELD",      "YIELDDISC", "YIELDMAT",
};

// Functions of Excel 2010 and later: BIFF8 carries them as "_xlfn." add-in
// calls (the dynamic-array SORT and FILTER as "_xlfn._xlws."), a formula text
// may name them without the mark.
constexpr std::string_view LaterFunctions[] = {
    "ACOT", "ACOTH", "AGGREGATE", "ARABIC", "BASE", "BETA.DIST", "BETA.INV", "BINOM.DIST", "BINOM.DIST.RANGE",
    "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "CEILING.MATH", "CEILING.PRECISE",
    "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST", "COMBINA", "CONCAT",
    "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH", "COVARIANCE.P", "COVARIANCE.S", "CSC", "CSCH", "DAYS",
    "DECIMAL", "ENCODEURL", "ERF.PRECISE", "ERFC.PRECISE", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV",
    "F.INV.RT", "F.TEST", "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST",
    "GAMMA.INV", "GAMMALN.PRECISE", "GAUSS", "HYPGEOM.DIST", "IFNA", "IFS", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH",
    "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA", "ISO.CEILING", "ISOWEEKNUM", "LET", "LOGNORM.DIST",
    "LOGNORM.INV", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT", "NEGBINOM.DIST", "NETWORKDAYS.INTL",
    "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE", "PDURATION", "PERCENTILE.EXC", "PERCENTILE.INC",
    "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA", "PHI", "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC",
    "RANDARRAY", "RANK.AVG", "RANK.EQ", "RRI", "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS", "SKEW.P", "SORTBY",
    "STDEV.P", "STDEV.S", "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT", "T.INV", "T.INV.2T", "T.TEST", "TEXTJOIN",
    "UNICHAR", "UNICODE", "UNIQUE", "VAR.P", "VAR.S", "WEBSERVICE", "WEIBULL.DIST", "WORKDAY.INTL", "XLOOKUP",
    "XMATCH", "XOR", "Z.TEST",
};

} // namespace

// Finds the row by direct indexing. Null means that the table has no such function, and a caller
// with an id taken from a file has to expect that: 4 gives SUM, 53 falls in a gap and gives null.
const TBIFFFunction* BIFFFunctionById(int id) {
  // Both ends are checked before indexing, because the array itself does not check: -1 and 380 are
  // turned away here, while 379 is the last slot and still valid.
  if (id < 0 || id > MaxId) return nullptr;
  return Index().ById[id];
}

// Matches the whole name without regard to ASCII case, so "sum" finds SUM with id 4. Marks are not
// stripped: a text starting with "_xlfn." finds nothing here and is handled by the encoder. Since
// the encoder asks this first, a built-in function wins over an add-in function or a defined name
// of the same spelling. Null is the ordinary answer for everything else and no error.
const TBIFFFunction* BIFFFunctionByName(std::string_view name) {
  // No function name is longer than this; a longer text is no built-in name.
  if (name.empty() || name.size() > 32) return nullptr;
  // Taken by reference, since a copy would duplicate the whole map on each lookup.
  const auto& byName = Index().ByName;
  // The map compares exactly, so this conversion is what makes the search ignore case.
  const auto it = byName.find(UUnicode::AsciiUpperCase(name));
  return it == byName.end() ? nullptr : it->second;
}

// Tells only whether the name is on the list, because these functions need no mark: the encoder
// stores the name in capitals as it stands. Whether such a call is volatile is not answered here;
// the encoder decides that itself for RANDBETWEEN.
bool BIFFToolPakFunction(std::string_view name) {
  // The encoder already passes capitals, but converting here keeps the answer the same for a
  // caller that passes the name as the user typed it.
  const std::string upper = UUnicode::AsciiUpperCase(name);
  // The search runs from the front and compares whole names, so the list need not be kept sorted
  // and "PRICE" does not match "PRICEDISC".
  return std::find(std::begin(ToolPakFunctions), std::end(ToolPakFunctions), upper) != std::end(ToolPakFunctions);
}

// Returns the complete name to store, mark included, so the caller passes it on unchanged: "ifs"
// becomes "_xlfn.IFS". The marks stay in small letters while the function name is in capitals. A
// name that already carries its mark is not recognised, and neither are the Excel 2007 functions
// such as IFERROR, which the encoder marks from its own list before asking here.
std::string BIFFLaterFunction(std::string_view name) {
  const std::string upper = UUnicode::AsciiUpperCase(name);
  // These two take the double mark and are absent from the list below, so without this line they
  // would come back as unknown and the encoder would look for a defined name instead. The
  // comparison is on the whole name: SORTBY and FILTERXML go on to the list and get the single
  // mark.
  if (upper == "SORT" || upper == "FILTER") return "_xlfn._xlws." + upper;
  if (std::find(std::begin(LaterFunctions), std::end(LaterFunctions), upper) != std::end(LaterFunctions))
    return "_xlfn." + upper;
  // Empty stands for "not a later function"; the encoder tests for it and then tries the
  // workbook's defined names.
  return {};
}
