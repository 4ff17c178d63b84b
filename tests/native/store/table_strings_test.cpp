// The string numbers held in the store's constant tables (card type names,
// field labels, default category names) are named constants of
// res/resource.h and have text in the built-in string table, so no card
// screen or export line ever shows an empty label for a built-in type.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "res/res_text.h"
#include "store/card_types.h"
#include "tests/native/res/res_header.h"

namespace {

class TableStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, id] : sb_test::ReadStringIds(SB_RESOURCE_HEADER)) names_[id] = name;
    ASSERT_GT(names_.size(), 900u) << "could not read " << SB_RESOURCE_HEADER;
  }
  // Empty when the number is fine, else what is wrong with it.
  std::string Problem(uint32_t id) const {
    if (!names_.count(id)) return std::to_string(id) + " is not a named IDS_ constant";
    if (!*sb::BuiltinResText(id)) return names_.at(id) + " (" + std::to_string(id) + ") has no text";
    return {};
  }
  std::map<uint32_t, std::string> names_;
};

TEST_F(TableStrings, EveryBuiltInTypeNameAndLabelIsNamedAndHasText) {
  int checked = 0;
  for (uint32_t i = 0; i < sb::BuiltinCardTypeCount(); ++i) {
    const sb::CardType* t = sb::BuiltinCardTypeAt(i);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ("", Problem(t->name)) << "name of type " << t->key;
    for (uint32_t f = 0; f < t->fieldCount; ++f, ++checked)
      EXPECT_EQ("", Problem(t->fields[f].label)) << "type " << t->key << " field " << t->fields[f].key;
  }
  EXPECT_GT(checked, 700);  // the table's fields, not an empty walk
}

TEST_F(TableStrings, DefaultCategoryNamesAreNamedAndHaveText) {
  for (const auto& c : sb::kDefaultCategories) EXPECT_EQ("", Problem(c.name));
}

TEST_F(TableStrings, NumbersTheStoreSideMessagesUseAreNamedAndHaveText) {
  // Export, clipboard text, recovery report, open failures, yes/no values,
  // layouts and notes size, default categories' questions.
  for (uint32_t id : {100u,  325u, 326u, 331u, 332u, 333u, 334u, 335u, 351u, 352u, 353u, 354u,
                      390u,  500u, 501u, 505u, 507u, 510u, 511u, 512u, 514u, 517u, 555u, 556u,
                      557u,  600u, 998u, 999u, 25020u, 25021u})
    EXPECT_EQ("", Problem(id));
}

}  // namespace
