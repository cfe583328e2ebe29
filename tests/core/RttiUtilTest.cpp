/*
 * Checks of creating objects from a qualified class name, of checked casts, and of finding owned
 * components by name. Small probe classes are registered first, since creation looks names up in
 * that registry. A failed lookup or cast raises with a message naming what was wrong, and the
 * failed lookup is logged as well. Components made this way are tied to an owner but are destroyed
 * through the pointer the caller receives.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "ULog.h"
#include "URttiUtil.h"
#include "UUIUtil.h"
#include "UMemoryLogAppender.h"

namespace {
// Counts live TDestOptionsProbe objects, so a test can see whether a failed cast leaked one.
int g_alive = 0;
}

class TSourceOptionsProbe : public TObject {};
class TTableSourceOptionsProbe : public TSourceOptionsProbe {};
class TDestOptionsProbe : public TObject {
public:
  TDestOptionsProbe() { ++g_alive; }
  ~TDestOptionsProbe() override { --g_alive; }
};
class TPageFormProbe : public TComponent {
public:
  using TComponent::TComponent;
};

// Several tests call this so that each can run alone; registering a class again in the same
// process therefore has to be harmless.
void RegisterProbes() {
  TRttiUtil::RegisterClass<TTableSourceOptionsProbe>();
  TRttiUtil::RegisterClass<TDestOptionsProbe>();
  TRttiUtil::RegisterClass<TPageFormProbe>();
}

TEST(RttiUtil, CreatesByQualifiedName) {
  RegisterProbes();
  EXPECT_EQ(TRttiUtil::QualifiedName("TConvertTypeOptions"), "UConvertTypeOptions.TConvertTypeOptions");
  auto obj = TRttiUtil::CreateInstance("UTableSourceOptionsProbe.TTableSourceOptionsProbe");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->ClassName(), "TTableSourceOptionsProbe");
  // The base class itself is not registered; only the class being created has to be, and the
  // result is then cast to the base.
  auto source = TRttiUtil::CreateAs<TSourceOptionsProbe>("UTableSourceOptionsProbe.TTableSourceOptionsProbe");
  EXPECT_NE(source, nullptr);
}

TEST(RttiUtil, UnknownNameIsLoggedAndRaised) {
  TMemoryLogAppender errors;
  errors.SetErrorLevel();
  TLog::Global().AddAppender(&errors);
  // The whole qualified name has to match. Here the unit part is wrong, which is enough to fail
  // whether or not the class is registered.
  EXPECT_EQ(ErrorOf([&] { TRttiUtil::CreateInstance("UCovertTypeOptions.TTableSourceOptionsProbe"); }), "Can not find class type: UCovertTypeOptions.TTableSourceOptionsProbe");
  EXPECT_NE(errors.GetText().find("[error]\tCan not find class type: UCovertTypeOptions."), std::string::npos);
  EXPECT_THROW(TRttiUtil::CreateComponent("UNope.TNope", nullptr), Exception);
}

TEST(RttiUtil, FailedCastNamesBothTypesAndFreesTheNewObject) {
  RegisterProbes();
  EXPECT_EQ(ErrorOf([&] { TRttiUtil::CreateAs<TSourceOptionsProbe>("UDestOptionsProbe.TDestOptionsProbe"); }), "Cast Error: TObject to TSourceOptionsProbe, Real type: TDestOptionsProbe");
  // The object already exists when the cast fails, so the count goes up to 1 and must be back at 0
  // once the exception has left.
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(TRttiUtil::Cast<TSourceOptionsProbe>(nullptr), nullptr);
}

TEST(RttiUtil, ComponentsAreMadeWithTheirOwner) {
  RegisterProbes();
  TComponent owner(nullptr);
  auto page = TRttiUtil::CreateComponent("UPageFormProbe.TPageFormProbe", &owner);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Owner(), &owner);
  EXPECT_EQ(owner.Components().size(), 1u);
  page.reset();
  // Destroying the component removes it from the owner's list, so the owner keeps no dangling
  // entry.
  EXPECT_TRUE(owner.Components().empty());
  // The class is registered but is no TComponent, so creating it as one raises.
  EXPECT_THROW(TRttiUtil::CreateComponent("UDestOptionsProbe.TDestOptionsProbe", &owner), Exception);
}

TEST(UIUtil, FindsOwnedComponentsByName) {
  TComponent form(nullptr);
  form.Name = "frmSource";
  TComponent edit(&form);
  edit.Name = "edtTable";
  // Names match without regard to case. GetComponent raises when nothing is found, while
  // FindComponent returns null.
  EXPECT_EQ(UUIUtil::GetComponent(form, "EDTTABLE"), &edit);
  EXPECT_EQ(UUIUtil::FindComponent(form, "btnGo"), nullptr);
  EXPECT_EQ(ErrorOf([&] { UUIUtil::GetComponent(form, "btnGo"); }), "Can not find 'btnGo' in 'frmSource'");
}
