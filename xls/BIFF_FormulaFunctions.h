#pragma once
// The built-in functions of BIFF8 formulas: the index a tFunc/tFuncVar token
// carries, the name a formula text shows, how many arguments the function
// takes and which token class each argument and the result have.
//
// Functions of later Excel versions are not in this table: BIFF8 files carry
// them as add-in calls (tNameX of an EXTERNNAME "_xlfn.NAME" followed by
// tFuncVar 255), so their text comes from the EXTERNNAME.
#include <string>
#include <string_view>

struct TBIFFFunction {
  int Id;                 // BIFF8 function index (tFunc/tFuncVar); 255 for the user-defined/add-in call
  const char* Name;       // as Excel shows it, upper case ("SUM", "IF", "ISERROR"...)
  int MinArgs, MaxArgs;   // equal for a fixed-count function (tFunc)
  char ReturnClass;       // 'R' reference, 'V' value, 'A' array
  const char* ArgClasses; // one letter per argument ('R','V','A'); the last letter repeats for further arguments
  bool Volatile;          // recalculated on every change (the encoder sets tAttrVolatile)
};

// The index of the call that names its function in its first argument (an
// add-in or a newer function through tNameX, a defined name of a macro).
constexpr int BIFFUserDefinedFunction = 255;

// nullptr when unknown. Index 255 answers the user-defined call (empty name).
const TBIFFFunction* BIFFFunctionById(int id);
// Letter case ignored; nullptr when not built in (the user-defined call has
// no name and is never found here).
const TBIFFFunction* BIFFFunctionByName(std::string_view name);

// Functions of the Analysis ToolPak, built into later Excel versions, which
// BIFF8 files carry as add-in calls named by their plain name (letter case
// ignored).
bool BIFFToolPakFunction(std::string_view name);
// The add-in name BIFF8 carries a function of Excel 2010 or later by
// ("_xlfn.STDEV.S", "_xlfn._xlws.SORT"), for its name without the mark
// ("stdev.s"); empty for any other name.
std::string BIFFLaterFunction(std::string_view name);
