#pragma once
// Proposes a date format for each destination field of an export from the
// source's sample rows; the field-mapping page shows the proposals.
#include <functional>
#include <string>
#include <vector>

#include "UDataReader.h"
#include "UDestOptions.h"
#include "UObject.h"

class TDateFormatParser;

class TDateFormatMatcher : public TObject {
public:
  // Empty when the matcher is off, does not take the field or has no parser.
  std::string MatchColumnFormat(const std::string& fieldName, int column, const TSampleRows& rows);
  // The parser's list of formats; empty without a parser.
  std::vector<std::string> GetFormatList();

  virtual TDateFormatParser* GetParser() { return nullptr; }
  virtual std::string DetectColumnFormat(int column, const TSampleRows& rows);
  virtual bool IsEnabled() { return false; }
  virtual bool AcceptsField(const std::string& fieldName) {
    (void)fieldName;
    return false;
  }
};

// The matcher of file destinations. It reaches the parser through its owner
// each time, since the owner replaces its parser when the database kind changes.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
  using TParserSource = std::function<TDateFormatParser*()>;
  explicit TFileDateFormatMatcher(TParserSource ownerParser);

  TDateFormatParser* GetParser() override;
  // Serial numbers and year-month numbers are not dates to a file: no proposal.
  std::string DetectColumnFormat(int column, const TSampleRows& rows) override;
  bool IsEnabled() override { return true; }
  bool AcceptsField(const std::string& fieldName) override {
    (void)fieldName;
    return true;
  }

private:
  TParserSource FOwnerParser;
};

// Empty texts and a false flag.
void ClearDestItemInfo(TDestItemInfo& item);
