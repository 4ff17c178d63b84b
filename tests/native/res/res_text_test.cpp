/*
 * Checks the built-in text table against the numbers in the resource header, and the switch that
 * lets another provider answer in its place. Most tests go through Text, which asks the table
 * directly. The header is parsed at run time by ReadStringIds, so a number without a text shows up
 * by name. Conversions reduces a text to its printf conversions, which are compared with a list of
 * the argument types expected. The provider is shared state that outlives a test, so the test that
 * sets one has to clear it again.
 */
#include "res/res_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "res/resource.h"
#include "tests/native/res/res_header.h"

namespace {

std::u16string Text(uint32_t id) { return sb::BuiltinResText(id); }

// The printf conversions of a text, in order ("%s%d" for "a %s b %d").
std::string Conversions(const std::u16string& text) {
  std::string out;
  // Traced on "%lu left": the scan stops at '%', skips the 'l', copies "%lu" and goes on after the
  // 'u'. A doubled "%%" comes out as "%%", and a '%' at the very end adds nothing.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] == u'l') ++j;
    if (j < text.size()) {
      out += '%';
      for (size_t k = i + 1; k <= j; ++k) out += static_cast<char>(text[k]);
    }
    // Resuming after the conversion letter keeps the second '%' of a "%%" from being read as the
    // start of another conversion.
    i = j;
  }
  return out;
}

TEST(ResText, EveryHeaderStringHasText) {
  auto ids = sb_test::ReadStringIds(SB_RESOURCE_HEADER);
  // ReadStringIds gives an empty map when the header cannot be read, and the loop below would then
  // pass without checking anything.
  ASSERT_GT(ids.size(), 900u) << "could not read " << SB_RESOURCE_HEADER;
  for (const auto& [name, id] : ids)
    EXPECT_FALSE(Text(id).empty()) << name << " (" << id << ") has no text";
}

TEST(ResText, NumbersTheProgramNeedsArePresent) {
  // 43 card type names, 50 template names, 117 icon names.
  int names = 0;
  // The range spans 44 numbers for 43 names; 10032 is the gap, as the test of absent numbers below
  // confirms.
  for (uint32_t id = 10000; id <= 10043; ++id) names += !Text(id).empty();
  EXPECT_EQ(43, names);
  int templates = 0;
  // Again one number more than there are texts: 51 numbers, 50 templates, with 11042 as the gap.
  for (uint32_t id = 11000; id <= 11050; ++id) templates += !Text(id).empty();
  EXPECT_EQ(50, templates);
  for (uint32_t n = 1; n <= 117; ++n) EXPECT_FALSE(Text(12000 + n).empty()) << "icon " << n;
  EXPECT_TRUE(Text(12118).empty());
}

TEST(ResText, AbsentNumbersReadEmpty) {
  for (uint32_t id : {0u, 1u, 99u, 10032u, 11042u, 12000u, 65535u, 70000u, 0xFFFFFFFFu}) {
    // Text builds a string straight from this pointer, so a null has to stop the test before the
    // next line uses it.
    ASSERT_NE(nullptr, sb::BuiltinResText(id));
    EXPECT_EQ(u"", Text(id)) << id;
  }
}

TEST(ResText, LookupFindsFirstLastAndInner) {
  EXPECT_EQ(u"Safebinder Max", Text(IDS_TITLE));
  EXPECT_EQ(u"Edit", Text(IDS_TAB_EDIT));  // highest number
  EXPECT_EQ(u"Credit Card", Text(IDS_CARDTYPE_CREDIT_CARD));
  EXPECT_EQ(u"PIN", Text(IDS_LBL_CREDIT_CARD_PIN));
}

TEST(ResText, EscapesAndNonAsciiSurvive) {
  EXPECT_NE(std::u16string::npos, Text(IDS_ABOUT_PRODUCT).find(u"Safebinder\u00AE Max\n"));
  EXPECT_EQ(u"Templates\u2026", Text(IDS_CATEGORY_TEMPLATES_NEW));
  EXPECT_EQ(u"Delete the card \"%s\"?", Text(IDS_ASK_DELETE_CARD));
  EXPECT_NE(std::u16string::npos, Text(IDS_FIRST_RUN_2).find(u"Tap New"));
}

// Formats must take exactly the arguments their callers pass; every other
// text must be free of '%' so that no caller formats it by mistake.
TEST(ResText, FormatsTakeTheirArguments) {
  const std::pair<uint32_t, const char*> formats[] = {
      {IDS_ASK_DELETE_CATEGORY, "%s%d"}, {IDS_WALLET_INFO, "%d%d%s"},
      {IDS_WALLET_INFO_FORMS, "%d"},     {IDS_ASK_DELETE_CARD, "%s"},  {IDS_ASK_DELETE_WALLET, "%s"},
      {IDS_PROMPT_WALLET, "%s"},         {IDS_ERR_CUSTOM_FORMS, "%s"},
      {IDS_ERR_UNKNOWN_CARD_TYPE, "%u"}, {IDS_EXPORT_TITLE, "%s"},
      {IDS_EXPORT_CATEGORY, "%s%d"},     {IDS_RECOVERY_DONE, "%s%d%d%d"},
      {IDS_ERR_RECOVERY_READ, "%s"},     {IDS_ERR_RECOVERY_WRITE, "%s"},
      {IDS_CARD_TYPE_TITLE, "%s"},       {IDS_ENCRYPTION, "%d"},
      {IDS_BEAM_CODED_FAILURE, "%d"},    {IDS_BEAM_SIZE, "%lu"},
      {IDS_BEAM_NO_SPACE, "%lu"},        {IDS_JOURNAL_KEPT_ASIDE, "%s"},
  };
  std::set<uint32_t> format_ids;
  for (const auto& [id, expected] : formats) {
    format_ids.insert(id);
    EXPECT_EQ(expected, Conversions(Text(id))) << id;
  }
  // Walks the whole header, so a new text with a '%' fails here until it is added to the list
  // above with its conversions.
  for (const auto& [name, id] : sb_test::ReadStringIds(SB_RESOURCE_HEADER)) {
    if (!format_ids.count(id)) {
      EXPECT_EQ(std::u16string::npos, Text(id).find(u'%')) << name;
    }
  }
}

const char16_t* FakeProvider(uint32_t id) { return id == 7 ? u"seven" : nullptr; }

TEST(ResText, ProviderReplacesTheTableAndNullRestoresIt) {
  EXPECT_EQ(std::u16string(u"Safebinder Max"), sb::ResText(IDS_TITLE));
  sb::SetResTextProvider(FakeProvider);
  EXPECT_EQ(std::u16string(u"seven"), sb::ResText(7));
  // A provider that has nothing gives the empty text, never null.
  ASSERT_NE(nullptr, sb::ResText(IDS_TITLE));
  EXPECT_EQ(std::u16string(u""), sb::ResText(IDS_TITLE));
  // Without this the fake would stay installed for whatever test runs next in the same process.
  sb::SetResTextProvider(nullptr);
  EXPECT_EQ(std::u16string(u"Safebinder Max"), sb::ResText(IDS_TITLE));
  EXPECT_EQ(std::u16string(u""), sb::ResText(7));
}

}  // namespace
