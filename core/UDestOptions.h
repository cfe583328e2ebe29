#pragma once
// Destination side of a session.
#include <string>

// One destination field as the field-mapping page and the file destination
// options pass it around.
struct TDestItemInfo {
  std::string Name;
  std::string DateFormat;
  std::string NullMarker; // the text that stands for NULL in this field
  bool Flag = false;      // the column map's flag
};
