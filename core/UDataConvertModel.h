#pragma once
// Every setting of an export lives in an option model that saves itself into one
// section of a session file and loads itself from it.
#include <string>
#include <string_view>
#include <vector>

#include "UObject.h"

class TDataConvertModel : public TObject {
public:
  // Keys are added or replaced; other keys and sections of the file stay.
  virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
  // A missing key gives the model's default.
  virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
  // Called only with a model of the same class.
  virtual bool IsEqual(TDataConvertModel& other) = 0;
  virtual void Refresh() {}
  virtual std::string GetInfo() { return "DataConvertModel class " + ClassName(); }
};

bool IsSetType(std::string_view type);
std::string RemoveSetSuffix(std::string_view type);
std::string GetSetItemsWord(std::string_view sourceType);

// Session-file helpers shared by the option models: "|"-joined lists and INI booleans.
std::string JoinList(const std::vector<std::string>& list, char delimiter);
// The session files' Boolean text: "True"/"False" in any case, else an integer
// (0 false, any other true); anything else raises EConvertError
// "'<text>' is not a valid boolean value".
bool StrToBool(const std::string& text);
