// The main window and the card window together: a tap opens a card, OK
// stores a changed or new card into the file and the views, Delete removes
// it, Cancel changes nothing, closing the program stores first, and a card
// of an unknown type is reported and not opened.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/card_handoff.h"
#include "app/category_tree.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "app/startup.h"
#include "cards/card_commands.h"
#include "cards/card_host.h"
#include "cards/card_window.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "gtest/gtest.h"
#include "platform/popup_menu.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/resources.h"

namespace sb {
namespace {

using uitest::PumpFor;
using uitest::PumpUntil;

// The fixture writes a small wallet file of three cards, opens it in the main window, and the
// tests drive the card window with real window messages. Ids carries the record ids from
// MakeWallet to the tests, which use them to open cards, find tree items and query the file. Work
// in the windows is asynchronous, so a step that posts a message is followed by pumping until a
// visible condition holds. Results are then checked in up to three places: the controls, the
// shared state behind Ctx(), and the stored record read back through StoredValue.
struct Ids {
  uint32_t travel = 0, web = 0, alpha = 0, beta = 0, odd = 0;
};

// Saves one card and returns its id, with 0 taken by the callers as failure. The name is copied up
// to its terminator with no length check, so it must fit r.name. A value is filed under key type +
// 1: Beta has type 509 and "Rome", so its text is later read back with key 510.
uint32_t AddCard(WalletDocument& doc, uint32_t category, const char16_t* name, uint32_t type,
                 const std::u16string& firstValue = u"") {
  CardRecord r;
  r.categoryId = category;
  r.cardTypeKey = type;
  r.icon = 22;
  r.cardBackColour = 0xFFFFFF;
  for (size_t i = 0; name[i]; ++i) r.name[i] = name[i];
  std::vector<uint8_t> data(1024);
  FieldBuffer items;
  items.AttachForWriting(data.data(), static_cast<uint32_t>(data.size()));
  if (!firstValue.empty()) items.AppendText(type + 1, firstValue);
  // The length is known once the items are appended. It stays 0 for a card without a value, and
  // SaveCard then gets a null pointer instead of the unused buffer.
  r.dataLength = items.length();
  return doc.SaveCard(r, r.dataLength ? data.data() : nullptr);
}

// Builds the test file with a document of its own and closes it before the main window opens the
// same path. A leftover file is deleted first, because Open must answer Created; a file that was
// still there would fail the setup here.
bool MakeWallet(const std::wstring& path, Ids* ids) {
  DeleteFileW(path.c_str());
  WalletDocument doc;
  if (doc.Open(ToU(path), u"pw") != OpenResult::Created) return false;
  ids->travel = doc.AddCategory(u"Travel", 526, 0, 22);
  ids->web = doc.AddCategory(u"Web", 515, 0, 5);
  ids->alpha = AddCard(doc, ids->travel, u"Alpha", 509);
  ids->beta = AddCard(doc, ids->travel, u"Beta", 509, u"Rome");
  // Type 4321 is the one the card window has no form for; the last test relies on that.
  ids->odd = AddCard(doc, ids->web, u"Lost form", 4321);
  doc.Close();
  return ids->beta && ids->odd;
}

// Reads at most 127 characters of the label. The buffer starts zeroed, so a failed read gives an
// empty string and not stray memory.
std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t text[128] = {};
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = 128;
  TreeView_GetItem(tree, &tv);
  return text;
}

// TRUE asks for the rectangle of the text alone, so the tap lands on the label and not on the
// indent or the expand button. A label from 40 to 100 across gives x = 70. The item must be
// visible: under a collapsed parent the call fails and the point is 0,0.
POINT LabelCentre(HWND tree, HTREEITEM item) {
  RECT rc = {};
  TreeView_GetItemRect(tree, item, &rc, TRUE);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

class HandoffTest : public apptest::ShellTest {
 protected:
  // The order matters: the extensions go into the context before the card window host is installed
  // from it, both come before the main window exists, and the wallet is written and closed before
  // that window opens it.
  void SetUp() override {
    ShellTest::SetUp();
    ShellExtensions parts;
    AddCardWindowExtensions(&parts);
    Ctx().extensions = parts;
    InstallCardWindowHost(Ctx());
    NotFirstRun();
    ReadSettings(&Ctx().settings);
    ASSERT_NE(MakeMainWindow(), nullptr);
    path_ = Path(L"Cards.wal");
    ASSERT_TRUE(MakeWallet(path_, &ids_));
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L"pw"), 1);
    PumpFor(50);
    ASSERT_EQ(Ctx().wallet.CheckPassword(u"pw"), 1);
    tree_ = CategoryTreeOf(main_);
    // Expanding Travel makes its cards visible, which LabelCentre needs to get a rectangle for
    // them.
    TreeView_Expand(tree_, FindCategoryItem(tree_, ids_.travel), TVE_EXPAND);
    PumpFor(50);
  }
  // The card window goes first, while the context and the main window it works with are still
  // there. The extensions and the popup chooser are reset so that nothing set by one test reaches
  // the next.
  void TearDown() override {
    DestroyCardWindow(Ctx().cards);
    Ctx().extensions = ShellExtensions{};
    SetPopupChooserForTesting(nullptr);
    ShellTest::TearDown();
  }
  // Waits for the sheet and its fields page together, since the helpers below need the page
  // handle.
  bool CardWindowUp() {
    return PumpUntil([this] { return CardWindowShown(Ctx().cards) && FieldsPageHandle(Ctx().cards) != nullptr; });
  }
  // Looked up at each call and not kept, because closing the card window destroys the page and the
  // next opening makes a new one.
  HWND Page() { return FieldsPageHandle(Ctx().cards); }
  HWND List() { return GetDlgItem(Page(), IDC_CARD_LIST); }
  // Sent, not posted, so the handler has run when this returns. A handler that asks a question
  // blocks inside this call, so whatever answers it must be set up beforehand.
  void Command(UINT id) { SendMessageW(Page(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  // Posts OK to the sheet and waits until it is hidden, then pumps a little longer for the work
  // that follows the closing. The result of the wait is dropped, so the tests check the outcome
  // themselves.
  void PressOk() {
    PostMessageW(CardWindowHandle(Ctx().cards), WM_COMMAND, IDOK, 0);
    PumpUntil([this] { return !CardWindowShown(Ctx().cards); });
    PumpFor(100);
  }
  // What the file holds now, read through the open document.
  std::u16string StoredValue(uint32_t id, uint32_t key, CardRecord* rec = nullptr) {
    WalletDocument& doc = Ctx().wallet;
    CardRecord r;
    SecureBytes data;
    uint32_t length = 0;
    // The marker tells a card that could not be read from one whose field is merely empty. In that
    // case rec is left untouched.
    if (!doc.ReadCard(id, &r, &data, &length)) return u"<none>";
    if (rec) *rec = r;
    FieldBuffer items;
    items.AttachForReading(data.data(), length);
    return items.TextOf(key);
  }
  std::wstring path_;
  Ids ids_;
  HWND tree_ = nullptr;
};

TEST_F(HandoffTest, TapsOnACardInTheTreeAndTheListOpenTheViewer) {
  HTREEITEM beta = FindCardItem(tree_, ids_.beta);
  uitest::Tap(tree_, LabelCentre(tree_, beta));
  ASSERT_TRUE(CardWindowUp());
  EXPECT_EQ(Ctx().cards.model.buffer.cardId, ids_.beta);
  EXPECT_EQ(Ctx().cards.model.view.mode, SheetMode::View);
  wchar_t name[64] = {};
  ListView_GetItemText(List(), 0, 0, name, 64);
  EXPECT_STREQ(name, L"Beta");
  Command(CMD_CARD_CANCEL);
  ASSERT_TRUE(PumpUntil([this] { return CardWindowHandle(Ctx().cards) == nullptr; }));

  // Must be in place before the menu message is posted, because it makes the choice when the menu
  // would come up.
  uitest::MenuChooser chooser({1000});  // the category menu: Travel
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  RECT rc = {};
  // LVM_GETITEMRECT reads the wanted part from rc.left before it overwrites the rectangle, so this
  // is an input. The message is then sent for index 1, the second card in the list, which is Beta.
  rc.left = LVIR_ICON;
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc));
  uitest::Tap(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
  ASSERT_TRUE(CardWindowUp());
  EXPECT_EQ(Ctx().cards.model.buffer.cardId, ids_.beta);
}

TEST_F(HandoffTest, AChangedValueIsStoredAndTheTreeTakesTheNewName) {
  HTREEITEM beta = FindCardItem(tree_, ids_.beta);
  // The card is opened directly here and not by a tap, so the test sets the selection a tap would
  // have left.
  CurrentSelection(main_).cardId = ids_.beta;
  CurrentSelection(main_).cardItem = beta;
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  Command(CMD_CARD_EDIT);
  HWND list = List();
  // Row 0 is the name and row 1 the first field; in edit mode the text to change is in column 1.
  // The cast is needed because the macro takes a non-const pointer, though the control just copies
  // the text.
  ListView_SetItemText(list, 0, 1, const_cast<wchar_t*>(L"Beta trip"));
  ListView_SetItemText(list, 1, 1, const_cast<wchar_t*>(L"Paris"));
  PressOk();
  EXPECT_EQ(CardWindowHandle(Ctx().cards), nullptr);
  EXPECT_EQ(StoredValue(ids_.beta, 510), u"Paris");
  EXPECT_EQ(ItemText(tree_, FindCardItem(tree_, ids_.beta)), L"Beta trip");
  EXPECT_EQ(TreeView_GetSelection(tree_), FindCardItem(tree_, ids_.beta));
}

TEST_F(HandoffTest, CancelLeavesTheFileAsItWas) {
  WIN32_FILE_ATTRIBUTE_DATA before = {}, after = {};
  ASSERT_TRUE(GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &before));
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  Command(CMD_CARD_EDIT);
  ListView_SetItemText(List(), 1, 1, const_cast<wchar_t*>(L"Oslo"));
  {
    // The answerer has to exist before Command, which does not return until the question has been
    // answered.
    uitest::DialogAnswerer answerer;
    answerer.PressOnText(ResString(IDS_ASK_DISCARD_CARD_CHANGES), IDYES);
    Command(CMD_CARD_CANCEL);
    ASSERT_TRUE(PumpUntil([this] { return CardWindowHandle(Ctx().cards) == nullptr; }));
    EXPECT_EQ(answerer.Answered(), 1) << "the edit was discarded only after a question";
  }
  PumpFor(50);
  ASSERT_TRUE(GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &after));
  // Size and write time are compared along with the value: a save of identical content would pass
  // the value check but move the time.
  EXPECT_EQ(before.nFileSizeLow, after.nFileSizeLow);
  EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
  EXPECT_EQ(StoredValue(ids_.beta, 510), u"Rome");
}

TEST_F(HandoffTest, ANewCardIsInsertedUnderItsCategoryOrAppendedToTheList) {
  // Category view: under its category, selected.
  NewCardInCardWindow(main_, ids_.web, 515);
  ASSERT_TRUE(CardWindowUp());
  EXPECT_EQ(Ctx().cards.model.view.mode, SheetMode::Edit);
  HWND editor = GetDlgItem(Page(), IDC_CARD_TEXT_EDITOR);
  // A new card opens with the editor already showing on the name, so text set there becomes the
  // card's name.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(editor) != FALSE; }));
  SetWindowTextW(editor, L"Mail box");
  PressOk();
  HTREEITEM web = FindCategoryItem(tree_, ids_.web);
  HTREEITEM added = TreeView_GetSelection(tree_);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(TreeView_GetParent(tree_, added), web);
  EXPECT_EQ(ItemText(tree_, added), L"Mail box");
  CardRecord rec;
  // NewCardInCardWindow gives no id here, so the stored card's id is taken from the selection. The
  // next read is for the record alone; key 0 is a filler and its text is ignored.
  const uint32_t id = CurrentSelection(main_).cardId;
  ASSERT_NE(id, 0u);
  StoredValue(id, 0, &rec);
  EXPECT_EQ(rec.categoryId, ids_.web);
  EXPECT_EQ(rec.notesSizeSetting, 5u);

  // Card view: appended to the list, selected.
  uitest::MenuChooser chooser({1000});
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  const int before = ListView_GetItemCount(list);
  NewCardInCardWindow(main_, ids_.travel, 509);
  ASSERT_TRUE(CardWindowUp());
  // Fetched again because the first editor went away with the earlier card window.
  editor = GetDlgItem(Page(), IDC_CARD_TEXT_EDITOR);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(editor) != FALSE; }));
  SetWindowTextW(editor, L"Gamma");
  PressOk();
  ASSERT_EQ(ListView_GetItemCount(list), before + 1);
  const int sel = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  ASSERT_GE(sel, 0);
  wchar_t text[64] = {};
  ListView_GetItemText(list, sel, 0, text, 64);
  EXPECT_STREQ(text, L"Gamma");

  // An empty new card is not stored.
  const int count = ListView_GetItemCount(list);
  NewCardInCardWindow(main_, ids_.travel, 509);
  ASSERT_TRUE(CardWindowUp());
  PressOk();
  EXPECT_EQ(ListView_GetItemCount(list), count);
  // The list and the file must agree, which shows that the empty card was neither listed nor
  // stored.
  EXPECT_EQ(Ctx().wallet.CountCards(ids_.travel), static_cast<uint32_t>(count));
}

TEST_F(HandoffTest, DeleteInTheCardWindowRemovesTheCardFromTreeListAndFile) {
  // Switches to the card list first, so the deletion is checked with the list in front while the
  // tree must lose its item as well.
  uitest::MenuChooser chooser({1000});
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  const int before = ListView_GetItemCount(list);
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  uitest::DialogAnswerer answerer;
  answerer.PressOnText(ResString(IDS_ASK_DELETE_THIS_CARD), IDOK);
  Command(CMD_CARD_DELETE);
  ASSERT_TRUE(PumpUntil([this] { return CardWindowHandle(Ctx().cards) == nullptr; }));
  PumpFor(50);
  EXPECT_EQ(FindCardItem(tree_, ids_.beta), nullptr);
  EXPECT_EQ(ListView_GetItemCount(list), before - 1);
  CardRecord rec;
  EXPECT_EQ(Ctx().wallet.GetCardRecord(ids_.beta, &rec), 0);
}

TEST_F(HandoffTest, ClosingTheProgramWithTheCardWindowOpenStoresTheCardFirst) {
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  Command(CMD_CARD_EDIT);
  ListView_SetItemText(List(), 1, 1, const_cast<wchar_t*>(L"Lisbon"));
  PostMessageW(main_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(main_); }));
  // The window is gone, so the handle is cleared before the teardown can use it.
  main_ = nullptr;
  EXPECT_FALSE(Ctx().wallet.IsOpen());
  // Opened, as against Created, shows the file was there. The context's own document is reopened
  // because StoredValue reads through it.
  ASSERT_EQ(Ctx().wallet.Open(ToU(path_), u"pw"), OpenResult::Opened);
  Ctx().wallet.CheckPassword(u"pw");
  EXPECT_EQ(StoredValue(ids_.beta, 510), u"Lisbon");
}

TEST_F(HandoffTest, ATelephoneNumberIsCalledThroughThePhoneLibrary) {
  // Type 513, field 9 (2208) is a telephone number.
  WalletDocument& doc = Ctx().wallet;
  CardRecord r;
  r.categoryId = ids_.web;
  r.cardTypeKey = 513;
  r.cardBackColour = 0xFFFFFF;
  r.name[0] = u'T';
  std::vector<uint8_t> data(256);
  FieldBuffer items;
  items.AttachForWriting(data.data(), static_cast<uint32_t>(data.size()));
  // Keys start at type + 1 for field 0, so field 9 of type 513 has key 513 + 10 = 523.
  ASSERT_TRUE(items.AppendText(513 + 10, u"555 0100"));
  r.dataLength = items.length();
  const uint32_t id = doc.SaveCard(r, data.data());
  ASSERT_NE(id, 0u);

  // The fake is switched on just for the binding. The shell keeps the module it bound, so the tap
  // below still reaches the fake after the switch is off.
  ASSERT_TRUE(uitest::UseFakePhone(true));
  BindPhoneLibrary(&Ctx().shell);
  uitest::UseFakePhone(false);
  ASSERT_TRUE(DialingAvailable(Ctx().shell));
  // Both functions come from the very module the shell dials through, so they report the calls the
  // card window makes.
  auto calls = ModuleFunction<LONG(WINAPI*)()>(Ctx().shell.phoneLibrary, "FakePhone_CallCount");
  auto last = ModuleFunction<const wchar_t*(WINAPI*)()>(Ctx().shell.phoneLibrary, "FakePhone_LastDestination");
  ASSERT_TRUE(calls && last);
  const LONG before = calls();
  ASSERT_TRUE(ViewCardInCardWindow(main_, id));
  ASSERT_TRUE(CardWindowUp());
  HWND list = List();
  ASSERT_EQ(ListView_GetItemCount(list), 3);  // name, separator, the number
  RECT rc = {};
  // Subitem 0 with LVIR_BOUNDS gives the rectangle of the whole row; the tap goes 20 pixels in
  // from its left edge.
  ListView_GetSubItemRect(list, 2, 0, LVIR_BOUNDS, &rc);
  uitest::Tap(list, POINT{rc.left + 20, (rc.top + rc.bottom) / 2});
  PumpFor(100);
  EXPECT_EQ(calls(), before + 1);
  EXPECT_STREQ(last(), L"555 0100");
  // The window is destroyed before the library is released, so it cannot dial through a module
  // that is gone.
  DestroyCardWindow(Ctx().cards);
  ReleasePhoneLibrary(&Ctx().shell);
}

TEST_F(HandoffTest, OpeningAnotherCardReusesTheWindowAndTakesNothingOfTheFirst) {
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  HWND sheet = CardWindowHandle(Ctx().cards);
  Command(CMD_CARD_EDIT);
  ListView_SetItemText(List(), 0, 1, const_cast<wchar_t*>(L"Changed"));
  ListView_SetItemText(List(), 1, 1, const_cast<wchar_t*>(L"Berlin"));
  // Opened while the edits to Beta are still pending. They are dropped: the same sheet returns to
  // view mode with Alpha, and the file still has "Rome".
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.alpha));
  PumpFor(50);
  EXPECT_EQ(CardWindowHandle(Ctx().cards), sheet);
  EXPECT_EQ(Ctx().cards.model.view.mode, SheetMode::View);
  EXPECT_EQ(Ctx().cards.model.buffer.cardId, ids_.alpha);
  wchar_t name[64] = {};
  ListView_GetItemText(List(), 0, 0, name, 64);
  EXPECT_STREQ(name, L"Alpha");
  EXPECT_STRNE(name, L"Changed");
  EXPECT_EQ(Ctx().cards.model.buffer.fields[0].value[0], 0);  // nothing of the first card's list
  EXPECT_EQ(StoredValue(ids_.beta, 510), u"Rome");
}

// The replaced host callback captures nothing, so the id it returns has to come from a variable
// outside the test.
uint32_t g_found = 0;

TEST_F(HandoffTest, FindInTheCardWindowStoresTheCardThenShowsTheCardFound) {
  CardWindowHost host = Ctx().cards.host;
  host.findCard = [](HWND) { return g_found; };
  Ctx().cards.host = host;
  const uint32_t alpha = ids_.alpha;
  g_found = alpha;
  ASSERT_TRUE(ViewCardInCardWindow(main_, ids_.beta));
  ASSERT_TRUE(CardWindowUp());
  Command(CMD_CARD_EDIT);
  ListView_SetItemText(List(), 1, 1, const_cast<wchar_t*>(L"Madrid"));
  Command(CMD_CARD_FIND);
  // Waits for the id as well as the window, since a shown window alone could still be the one with
  // Beta.
  ASSERT_TRUE(PumpUntil([&] { return CardWindowShown(Ctx().cards) && Ctx().cards.model.buffer.cardId == alpha; }));
  EXPECT_EQ(StoredValue(ids_.beta, 510), u"Madrid");  // edits reach the file first
  EXPECT_EQ(Ctx().cards.model.view.mode, SheetMode::View);
  EXPECT_EQ(CurrentSelection(main_).cardId, alpha);
  EXPECT_EQ(CurrentSelection(main_).cardItem, FindCardItem(tree_, alpha));
  // A card found that is no longer in the tree: the window closes.
  g_found = 0xFFFFFF;
  Command(CMD_CARD_FIND);
  EXPECT_TRUE(PumpUntil([this] { return CardWindowHandle(Ctx().cards) == nullptr; }));
}

// Set by the beam callback to the id it saw; 0 means it has not run yet.
uint32_t g_beamed = 0;

TEST_F(HandoffTest, BeamStoresTheCardBeamsItAndShowsTheWindowAgain) {
  ShellExtensions parts = Ctx().extensions;
  parts.beamCard = [](HWND main) { g_beamed = CurrentSelection(main).cardId; };
  Ctx().extensions = parts;
  // Installed again so that the host is set up from the context with the new beam callback in it.
  InstallCardWindowHost(Ctx());
  g_beamed = 0;
  NewCardInCardWindow(main_, ids_.travel, 509);
  ASSERT_TRUE(CardWindowUp());
  HWND editor = GetDlgItem(Page(), IDC_CARD_TEXT_EDITOR);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(editor) != FALSE; }));
  SetWindowTextW(editor, L"Ferry");
  const uint32_t before = Ctx().wallet.CountCards(ids_.travel);
  Command(CMD_CARD_BEAM);
  // The callback reads the current selection, so a non-zero id shows that the new card was stored
  // and selected before it was beamed.
  ASSERT_TRUE(PumpUntil([] { return g_beamed != 0; }));
  PumpFor(100);
  EXPECT_TRUE(CardWindowShown(Ctx().cards));
  EXPECT_EQ(Ctx().wallet.CountCards(ids_.travel), before + 1);
  // The buffer now carries the stored card's id, which is why the second OK updates that record
  // and the count stays at before + 1.
  EXPECT_EQ(Ctx().cards.model.buffer.cardId, g_beamed);
  // OK again stores the same card, not a second new one.
  PressOk();
  EXPECT_EQ(CardWindowHandle(Ctx().cards), nullptr);
  EXPECT_EQ(Ctx().wallet.CountCards(ids_.travel), before + 1);
}

TEST_F(HandoffTest, ACardOfAnUnknownTypeIsReportedAndNotOpened) {
  // Must be alive before the call, because the message box is raised and answered within
  // ViewCardInCardWindow.
  apptest::BoxRecorder boxes;
  EXPECT_FALSE(ViewCardInCardWindow(main_, ids_.odd));
  EXPECT_EQ(CardWindowHandle(Ctx().cards), nullptr);
  ASSERT_EQ(boxes.seen.size(), 1u);  // shown and answered inside the call
  // The message has to name the type number, so the user can tell which form is lacking.
  EXPECT_NE(boxes.seen[0].find(L"4321"), std::wstring::npos) << boxes.seen[0];
  EXPECT_NE(boxes.seen[0].find(ResString(IDS_CAPTION_ERROR)), std::wstring::npos);
}

}  // namespace
}  // namespace sb
