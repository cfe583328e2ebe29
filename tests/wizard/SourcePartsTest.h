#pragma once
// The source parts' tests: the DB2 stand-in as the source database, the
// product's factory as the session factory, and the message boxes answered
// and kept.
#include <memory>
#include <string>
#include <vector>

#include "DBTestSupport.h"
#include "UIDialogs.h"
#include "UVantrelSessionObjectFactory.h"

class SourcePartsTest : public DB2Test {
protected:
  void SetUp() override {
    DB2Test::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    Product = TVantrelSessionObjectFactory::Create();
    ConvertSessionObjectFactory = Product.get();
    TUIDialogs::Responder = [this](const TUIDialogs::TMessage& m) {
      Messages.push_back(m.Text);
      return TUIDialogs::maOk;
    };
  }
  // Subclasses free their parts first.
  void TearDown() override {
    TUIDialogs::Responder = nullptr;
    ConvertSessionObjectFactory = nullptr;
    Product.reset();
    DB2Test::TearDown();
  }

  std::unique_ptr<TVantrelSessionObjectFactory> Product;
  std::vector<std::string> Messages;
};
