// The card search over a small wallet on the in-memory file system: what
// matches, in which order, and how Find next steps through the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/bytes.h"
#include "store/card_search.h"
#include "store/field_buffer.h"
#include "store/upper_case.h"
#include "store/wallet_document.h"
#include "tests/native/store/mem_fs.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Raw 16-bit texts, each followed by its zero unit.
Bytes Texts(const std::vector<std::u16string>& texts) {
  Bytes b;
  for (const auto& t : texts) {
    for (char16_t c : t) {
      b.push_back(static_cast<uint8_t>(c & 0xFF));
      b.push_back(static_cast<uint8_t>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// Card data as the shell builds it: one field text, then notes.
Bytes Items(const std::u16string& value, const std::u16string& notes) {
  Bytes area(4096);
  sb::FieldBuffer fb;
  fb.AttachForWriting(area.data(), static_cast<uint32_t>(area.size()));
  fb.AppendText(503, value);
  fb.AppendText(sb::ITEM_NOTES, notes);
  area.resize(fb.length());
  return area;
}

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }  // ASCII names only

class CardSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(doc_.Open(u"w.wal", u"secret"), sb::OpenResult::Created);
    travel_ = doc_.AddCategory(u"Travel", 502, 0, 1);
    bank_ = doc_.AddCategory(u"Bank", 502, 1, 2);  // protected: its card data is encrypted
    ASSERT_NE(travel_, 0u);
    ASSERT_NE(bank_, 0u);
    // Saved out of category order, so the file order differs from the result order.
    Card(bank_, u"Savings account", Items(u"IBAN DE44 5001", u"PIN kept at home"));
    Card(travel_, u"Alice's passport", Items(u"P1234567", u""));
    Card(travel_, u"Hotel", Texts({u"abc", u"def"}));
    Card(travel_, u"Train", Texts({u"Fr\u00e9d\u00e9ric", u"\u03c3\u03bf\u03c6\u03af\u03b1"}));
    // A card whose category record is gone: no screen can show it.
    const uint32_t gone = doc_.AddCategory(u"Gone", 502, 0, 3);
    Card(gone, u"Orphan passport", {});
    ASSERT_EQ(doc_.DeleteRecord(gone, sb::CATEGORY_TAG), 1);
  }

  uint32_t Card(uint32_t category, const std::u16string& name, const Bytes& data) {
    sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
    r.categoryId = category;
    r.cardTypeKey = 502;
    sb::SetFixedText(r.name, name);
    r.dataLength = static_cast<uint32_t>(data.size());
    const uint32_t id = doc_.SaveCard(r, data.empty() ? nullptr : data.data());
    EXPECT_NE(id, 0u);
    return id;
  }

  std::vector<std::string> Found(const std::u16string& text) {
    std::vector<std::string> names;
    const uint32_t n = search_.SearchCards(text, doc_);
    for (uint32_t i = 0; i < n; ++i) names.push_back(Utf8(sb::FixedText(search_.ResultAt(i)->name)));
    return names;
  }

  sbtest::MemFileSystem fs_;
  sb::WalletDocument doc_{fs_};
  sb::CardSearch search_;
  uint32_t travel_ = 0, bank_ = 0;
};

using Names = std::vector<std::string>;

TEST_F(CardSearchTest, WhatMatchesAndInWhichOrder) {
  ASSERT_EQ(doc_.CheckPassword(u"secret"), 1);
  const struct {
    std::u16string text;
    Names expected;
  } cases[] = {
      {u"passport", {"Alice's passport"}},                                   // inside a name
      {u"ALICE", {"Alice's passport"}},                                      // any case
      {u"p1234", {"Alice's passport"}},                                      // a field value
      {u"kept AT", {"Savings account"}},                                     // notes of an encrypted card
      {u"def", {"Hotel"}},                                                   // the second stored text
      {u"cde", {}},                                                          // spans two stored texts
      {u"abc ", {"Hotel"}},                                                  // one trailing space goes
      {u"abc  ", {}},                                                        // only one
      {u"FR\u00c9D\u00c9RIC", {"Train"}},                                    // Latin-1 letters
      {u"\u03a3\u039f\u03a6\u038a\u0391", {"Train"}},                        // Greek
      {u" ", {"Alice's passport", "Hotel", "Train", "Savings account"}},    // everything, category order
      {u"", {"Alice's passport", "Hotel", "Train", "Savings account"}},
      {u"nowhere", {}},
      // A key ends at its first zero unit: "e", not "e" closing one text and "x" opening the next.
      {std::u16string(u"e\0x", 3), {"Alice's passport", "Hotel", "Savings account"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Found(c.text), c.expected) << Utf8(c.text);
  }
}

TEST_F(CardSearchTest, ResultsCarryTheCardsHeader) {
  ASSERT_EQ(search_.SearchCards(u"passport", doc_), 1u);
  const sb::SearchResult* r = search_.ResultAt(0);
  ASSERT_NE(r, nullptr);
  sb::CardRecord card;
  sb::SecureBytes data;
  uint32_t len = 0;
  ASSERT_EQ(doc_.ReadCard(r->cardId, &card, &data, &len), 1);
  EXPECT_EQ(r->categoryId, travel_);
  EXPECT_EQ(r->cardTypeKey, card.cardTypeKey);
  EXPECT_EQ(r->icon, card.icon);
  EXPECT_EQ(search_.ResultAt(-1), nullptr);
  EXPECT_EQ(search_.ResultAt(1), nullptr);
  EXPECT_EQ(search_.WalletPath(), u"w.wal");
}

// More matches than one chunk of results holds, alternating between the
// categories: category order first, file order within each.
TEST_F(CardSearchTest, ManyResultsInCategoryThenFileOrder) {
  ASSERT_EQ(doc_.CheckPassword(u"secret"), 1);
  Names travel, bank;
  for (int i = 0; i < 700; ++i) {
    const std::string name = "many " + std::to_string(i);
    Card(i % 3 == 0 ? travel_ : bank_, std::u16string(name.begin(), name.end()), Items(u"x", u"y"));
    (i % 3 == 0 ? travel : bank).push_back(name);
  }
  Names expected = travel;
  expected.insert(expected.end(), bank.begin(), bank.end());
  EXPECT_EQ(Found(u"MANY"), expected);
}

TEST_F(CardSearchTest, ALongNameIsCutTo63Characters) {
  Card(travel_, std::u16string(80, u'x'), {});
  ASSERT_EQ(search_.SearchCards(u"xxx", doc_), 1u);
  EXPECT_EQ(sb::FixedText(search_.ResultAt(0)->name), std::u16string(63, u'x'));
}

TEST_F(CardSearchTest, ALockedWalletsEncryptedCardsMatchByNameOnly) {
  doc_.Lock();  // the document keeps its key, but a locked wallet shows nothing protected
  EXPECT_EQ(Found(u"kept at"), Names{});
  EXPECT_EQ(Found(u"savings"), Names{"Savings account"});
  EXPECT_EQ(Found(u"p1234"), Names{"Alice's passport"});  // unprotected data is searched
  ASSERT_EQ(doc_.CheckPassword(u"secret"), 1);
  EXPECT_EQ(Found(u"kept at"), Names{"Savings account"});
}

TEST_F(CardSearchTest, FindNextStepsAndWraps) {
  ASSERT_EQ(search_.SearchCards(u" ", doc_), 4u);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(search_.ResultAt(i)->cardId);
  // After a search the first Find next gives the second result.
  const uint32_t expected[] = {ids[1], ids[2], ids[3], ids[0], ids[1]};
  for (uint32_t id : expected) {
    const sb::SearchResult* r = search_.FindNext();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cardId, id);
  }
  // A new search starts again from the first.
  ASSERT_EQ(search_.SearchCards(u" ", doc_), 4u);
  EXPECT_EQ(search_.FindNext()->cardId, ids[1]);
  // A result opened from the list: Find next goes on after it, not before.
  search_.SetPosition(2);
  EXPECT_EQ(search_.FindNext()->cardId, ids[3]);
  search_.SetPosition(3);
  EXPECT_EQ(search_.FindNext()->cardId, ids[0]);
  search_.SetPosition(9);  // out of range: ignored
  EXPECT_EQ(search_.FindNext()->cardId, ids[1]);
  EXPECT_EQ(search_.SearchedText(), u" ");
}

TEST_F(CardSearchTest, FindNextWithOneResultAndWithNone) {
  ASSERT_EQ(search_.SearchCards(u"hotel", doc_), 1u);
  const uint32_t hotel = search_.ResultAt(0)->cardId;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(search_.FindNext()->cardId, hotel);

  EXPECT_EQ(search_.SearchCards(u"nowhere", doc_), 0u);
  EXPECT_EQ(search_.FindNext(), nullptr);
  search_.SearchCards(u"hotel", doc_);
  search_.ClearResults();
  EXPECT_EQ(search_.ResultCount(), 0u);
  EXPECT_EQ(search_.FindNext(), nullptr);
  EXPECT_EQ(search_.WalletPath(), u"");
}

TEST_F(CardSearchTest, DamagedDataIsSearchedWithinItsBounds) {
  // An odd length and a text without its zero unit at the end of the data.
  Bytes odd = Texts({u"first"});
  for (char16_t c : std::u16string(u"TAIL")) {
    odd.push_back(static_cast<uint8_t>(c));
    odd.push_back(0);
  }
  odd.push_back('Z');
  Card(travel_, u"Odd", odd);
  EXPECT_EQ(Found(u"tail"), Names{"Odd"});
  EXPECT_EQ(Found(u"tailz"), Names{});
}

TEST_F(CardSearchTest, AClosedWalletFindsNothing) {
  doc_.Close();
  EXPECT_EQ(search_.SearchCards(u" ", doc_), 0u);
}

TEST(SearchKey, TrailingSpaceCaseAndZeroUnit) {
  const struct {
    std::u16string text, key;
  } cases[] = {
      {u"abc ", u"ABC"},
      {u" ", u""},
      {u"a  ", u"A "},
      {std::u16string(u"ab\0cd", 5), u"AB"},
      {std::u16string(u"ab \0cd", 6), u"AB"},  // the space before the zero is the trailing one
      {std::u16string(u"\0ab", 3), u""},
  };
  for (const auto& c : cases) EXPECT_EQ(sb::SearchKey(c.text), c.key) << Utf8(c.text);
}

// Keys of every length from one unit up, at every place of texts long enough
// to take the sixteen-at-a-time path, with letters of several case forms at
// the filtered first and last places, against a plain comparison.
TEST(SearchKey, LongTextsMatchWhereAPlainComparisonDoes) {
  const std::u16string text = u"xx\u017fafe Strasse \u212aelvin \u00e9t\u00c9 0123456789 qWERTy \u03c3\u03a3\u03c2";
  std::u16string upper = text;
  for (char16_t& c : upper) c = sb::UpperUnit(c);
  sbtest::MemFileSystem fs;
  sb::WalletDocument doc{fs};
  ASSERT_EQ(doc.Open(u"t.wal", u"pw"), sb::OpenResult::Created);
  const uint32_t cat = doc.AddCategory(u"C", 502, 0, 1);
  sb::CardRecord r = sb::NewCardRecord(sb::CardDefaults());
  r.categoryId = cat;
  r.cardTypeKey = 502;
  sb::SetFixedText(r.name, u"-");
  const Bytes data = Texts({text});
  r.dataLength = static_cast<uint32_t>(data.size());
  ASSERT_NE(doc.SaveCard(r, data.data()), 0u);
  sb::CardSearch search;
  for (size_t len = 1; len <= 12; ++len) {
    for (size_t at = 0; at + len <= upper.size(); ++at) {
      std::u16string key = upper.substr(at, len);
      ASSERT_EQ(search.SearchCards(key, doc), 1u) << Utf8(key) << " at " << at;
      // The same key with one unit changed to a letter absent from the text.
      key[len / 2] = u'J';
      if (key.back() == u' ') key.back() = u'J';
      const bool present = upper.find(key) != std::u16string::npos;
      ASSERT_EQ(search.SearchCards(key, doc), present ? 1u : 0u) << Utf8(key) << " at " << at;
    }
  }
}

TEST(UpperUnit, OneMappingForEveryHost) {
  const struct {
    char16_t in, out;
  } cases[] = {
      {u'a', u'A'},         {u'z', u'Z'},         {u'A', u'A'},         {u'1', u'1'},
      {u'\u00e9', u'\u00c9'}, {u'\u00ff', u'\u0178'}, {u'\u00df', u'\u00df'}, {u'\u00b5', u'\u039c'},
      {u'\u0131', u'I'},    {u'\u017f', u'S'},    {u'\u03c2', u'\u03a3'}, {u'\u044f', u'\u042f'},
      {u'\u01c6', u'\u01c4'}, {u'\uff41', u'\uff21'}, {char16_t(0xD801), char16_t(0xD801)}, {u'\u00f7', u'\u00f7'},
  };
  for (const auto& c : cases) EXPECT_EQ(sb::UpperUnit(c.in), c.out) << std::hex << c.in;
}

}  // namespace
