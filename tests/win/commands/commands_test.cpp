// The command table on the real main window inside the test process: new
// wallets, the ways out, cut, delete and paste, menus, wallet information
// and the password change. Dialogs and message boxes are answered from the
// test while the commands run them.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/category_tree.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "gtest/gtest.h"
#include "res/resource.h"
#include "store/custom_forms.h"
#include "store_win32/clipboard.h"
#include "store_win32/export.h"
#include "store_win32/password_ids.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/commands/commands_util.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/resources.h"

namespace sb {
namespace cmdtest {
namespace {

using uitest::DialogAnswerer;
using uitest::PumpPending;
using uitest::PumpUntil;

// Answers the password dialogs, which are told apart by their controls: the
// new-password dialog has the second entry, the prompt only the first. Each
// rule fires once, in order, on the first visible dialog of its kind. When
// asked, other dialogs and message boxes are answered with OK and their
// texts kept.
class PasswordAnswerer {
 public:
  enum Kind { kPrompt, kNewPassword };
  explicit PasswordAnswerer(bool answerBoxes = false) : answerBoxes_(answerBoxes) {
    // A timer without a window passes no user pointer, so Tick finds its object through current_.
    // The timer fires only while this thread dispatches messages, which a dialog's own modal loop
    // does as well; that is how answers arrive while HandleCommand is still running.
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 30, &Tick);
  }
  ~PasswordAnswerer() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // Types the password (empty: presses Cancel).
  void Add(Kind kind, const wchar_t* password) { rules_.push_back({kind, password, false}); }
  int Answered() const { return answered_; }
  std::vector<std::wstring> boxes;

 private:
  struct Rule {
    Kind kind;
    std::wstring password;
    bool done;
  };
  // Setting text or hiding a window can run other code that dispatches messages, so busy_ keeps a
  // nested tick from starting a second Check over the same rules.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_ && !current_->busy_) current_->Check();
  }
  // Looks at each visible dialog of the thread and uses up at most one rule on it. A password
  // dialog with no unused rule of its kind stays open, so a test must add a rule for every one it
  // expects.
  void Check() {
    busy_ = true;
    for (HWND d : uitest::ThreadWindows()) {
      if (!IsWindowVisible(d) || !uitest::IsDialogWindow(d)) continue;
      if (!GetDlgItem(d, IDC_PASSWORD)) {
        // A test that has not asked for boxes to be answered leaves them to its other helpers,
        // such as a DialogAnswerer running at the same time.
        if (!answerBoxes_) continue;
        boxes.push_back(uitest::TextOf(d) + L"\n" + uitest::DialogStaticTexts(d));
        PostMessageW(d, WM_COMMAND, IDOK, 0);
        // The posted OK is handled only later, so the box is hidden at once; the visibility check
        // above then keeps the next tick from recording it a second time.
        ShowWindow(d, SW_HIDE);
        continue;
      }
      const Kind kind = GetDlgItem(d, IDC_PASSWORD_AGAIN) ? kNewPassword : kPrompt;
      for (Rule& r : rules_) {
        if (r.done || r.kind != kind) continue;
        // Marked before any text is set, since the right password closes the prompt straight away
        // and the command may go on to its next dialog.
        r.done = true;
        ++answered_;
        if (r.password.empty()) {
          PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        } else {
          uitest::SetControlText(d, IDC_PASSWORD, r.password.c_str());  // a right one closes the prompt
          if (kind == kNewPassword) uitest::SetControlText(d, IDC_PASSWORD_AGAIN, r.password.c_str());
          // OK is posted only if the dialog is still there: a prompt that accepted the password
          // while it was typed is already gone or hidden.
          if (IsWindow(d) && IsWindowVisible(d)) PostMessageW(d, WM_COMMAND, IDOK, 0);
        }
        break;
      }
    }
    busy_ = false;
  }
  // Holds one answerer at a time. The destructor clears it, so a second answerer may be created
  // only after the first has been destroyed.
  static PasswordAnswerer* current_;
  bool answerBoxes_;
  std::vector<Rule> rules_;
  UINT_PTR timer_ = 0;
  int answered_ = 0;
  bool busy_ = false;
};
PasswordAnswerer* PasswordAnswerer::current_ = nullptr;

// The WM_COMMAND ids posted to a window and still queued.
std::vector<UINT> PostedCommands(HWND hwnd) {
  // Removing the messages also keeps the commands from running, so a test sees what was asked for
  // without its effects. A call whose result is dropped clears out leftovers.
  std::vector<UINT> ids;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ids.push_back(LOWORD(msg.wParam));
  return ids;
}

// Gives each command test an empty clipboard, a scripted save dialog and, through
// OpenSampleWallet, a known wallet in the real main window. The Select helpers set both the tree
// and the window's Selection, which the commands work from.
class Commands : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EmptyTheClipboard();
    NotFirstRun();
    // An empty answer counts as a cancelled dialog, so a test that expects a file must call Reset
    // with its path first.
    SaveDialogAnswer::Reset(L"");
    SetSaveFileDialogForTesting(&SaveDialogAnswer::Answer);
  }
  // The save dialog hook, the loaded forms, the form settings and the clipboard outlast a single
  // test, so each is put back here before the base class finishes.
  void TearDown() override {
    SetSaveFileDialogForTesting(nullptr);
    UnloadCustomForms();
    Ctx().forms = CustomFormsSettings();
    EmptyTheClipboard();
    ShellTest::TearDown();
  }

  // A wallet with a plain and a protected category and a card in each, open
  // in the main window and unlocked.
  void OpenSampleWallet() {
    path_ = Path(L"sample.wal");
    {
      // The block ends this document's life before the main window opens the same file.
      WalletDocument doc;
      // Open creates a wallet only where no file exists; with one left over the result would not
      // be Created.
      DeleteFileW(path_.c_str());
      ASSERT_EQ(doc.Open(U(path_.c_str()), U(kPassword)), OpenResult::Created);
      plain_ = doc.AddCategory(u"Plain", kBankType, 0, 1);
      safe_ = doc.AddCategory(u"Safe", kBankType, 1, 2);
      data_ = CardData({{503, u"Main bank"}, {507, u"4711"}});
      alpha_ = AddCard(doc, plain_, kBankType, u"Alpha", data_, 7);
      secret_ = AddCard(doc, safe_, kBankType, u"Secret", data_, 8);
      // Only this card has a custom type, and no forms are loaded for it here. The tests of
      // pasting and of wallet information depend on that.
      custom_ = AddCard(doc, plain_, kCustomType, u"Loyalty", CardData({{2001, u"SHOP"}}), 9);
      ASSERT_TRUE(alpha_ && secret_ && custom_);
    }
    ASSERT_TRUE(MakeMainWindow());
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L""), 1);
    PumpPending();
    // The wallet was opened with an empty password, so this check is what unlocks the protected
    // category. The pumping around it lets the window handle what opening and unlocking have
    // posted.
    ASSERT_EQ(Ctx().wallet.CheckPassword(U(kPassword)), 1);
    PumpPending();
  }
  HWND Tree() { return CategoryTreeOf(main_); }
  void SelectCard(uint32_t card) {
    HTREEITEM item = FindCardItem(Tree(), card);
    ASSERT_TRUE(item);
    // The tree selection comes first and the Selection is filled in afterwards, so the values
    // written here stand whatever the tree's notifications have set. The category is taken from
    // the card's record, which keeps the two in step.
    TreeView_SelectItem(Tree(), item);
    CardRecord r;
    Ctx().wallet.GetCardRecord(card, &r);
    Selection& s = CurrentSelection(main_);
    s.cardId = card;
    s.cardItem = item;
    s.categoryId = r.categoryId;
    s.categoryItem = FindCategoryItem(Tree(), r.categoryId);
  }
  void SelectCategory(uint32_t category) {
    Selection& s = CurrentSelection(main_);
    // Starting from an empty Selection drops any card chosen earlier; otherwise a command could
    // still act on that card instead of the category.
    s = Selection();
    s.categoryId = category;
    s.categoryItem = FindCategoryItem(Tree(), category);
    TreeView_SelectItem(Tree(), s.categoryItem);
  }
  // Lists the direct children in the order the tree shows them, so a test can check sorting as
  // well as content.
  std::vector<std::wstring> ChildTexts(HTREEITEM parent) {
    std::vector<std::wstring> texts;
    for (HTREEITEM i = TreeView_GetChild(Tree(), parent); i; i = TreeView_GetNextSibling(Tree(), i))
      texts.push_back(TreeItemText(Tree(), i));
    return texts;
  }

  std::wstring path_;
  uint32_t plain_ = 0, safe_ = 0, alpha_ = 0, secret_ = 0, custom_ = 0;
  // The data of both alpha_ and secret_, kept to compare with what is read back after a paste or a
  // password change.
  std::vector<uint8_t> data_;
};

// ---- New wallet -----------------------------------------------------------------

struct NewWalletCase {
  int protectAnswer;  // IDYES or IDNO to the second question
  // The flag expected in every default category: 0 after IDNO, 1 after IDYES.
  uint32_t protectedFlag;
};

class NewWalletTest : public Commands, public ::testing::WithParamInterface<NewWalletCase> {};

TEST_P(NewWalletTest, OverAnExistingFileWithTheDefaultCategories) {
  ASSERT_TRUE(MakeMainWindow());
  // Opening with an empty path puts the window in document list mode, where CMD_NEW makes a
  // wallet. With a wallet open the same command asks for a new card or category instead.
  OpenWallet(main_, L"", L"");
  ASSERT_TRUE(InDocumentListMode(main_));
  const std::wstring path = Path(L"fresh.wal");
  ASSERT_TRUE(apptest::WriteBytesFile(path, "not a wallet"));
  // The answer ends in "fresh." and the command has to add "wal", giving the fresh.wal that is
  // expected in the settings below.
  SaveDialogAnswer::Reset(Path(L"fresh."));  // the extension follows the dot

  // Both helpers must be in place before HandleCommand, which does not return until the password
  // dialog and the two questions have been answered.
  PasswordAnswerer passwords;
  passwords.Add(PasswordAnswerer::kNewPassword, L"newpw");
  DialogAnswerer answers;
  answers.PressOnText(ResString(IDS_ASK_DEFAULT_CATEGORIES), IDYES);
  answers.PressOnText(ResString(IDS_ASK_PROTECT_DEFAULTS), GetParam().protectAnswer);
  HandleCommand(main_, CMD_NEW);
  PumpPending();
  EXPECT_EQ(passwords.Answered(), 1);
  EXPECT_EQ(answers.Answered(), 2);
  EXPECT_EQ(SaveDialogAnswer::defaultExtension, L"wal");
  EXPECT_TRUE(SaveDialogAnswer::flags & OFN_OVERWRITEPROMPT);

  EXPECT_FALSE(InDocumentListMode(main_));
  EXPECT_TRUE(IsWindowVisible(Tree()));
  EXPECT_EQ(std::wstring(Ctx().settings.file), path);
  std::vector<CategoryRecord> categories;
  ASSERT_EQ(Ctx().wallet.ListCategories(&categories), 4u);
  const struct {
    UINT name;
    uint32_t type, icon;
  } expected[] = {{IDS_DEFAULT_CATEGORY_BANK, 502, 61},
                  {IDS_DEFAULT_CATEGORY_TRAVEL, 526, 22},
                  {IDS_DEFAULT_CATEGORY_WEB, 515, 5},
                  {IDS_DEFAULT_CATEGORY_CREDIT, 500, 110}};
  // The categories are compared by position, so their stored order is checked too, along with
  // name, card type, icon and protection.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ToW(FixedText(categories[i].name)), ResString(expected[i].name));
    EXPECT_EQ(categories[i].defaultCardType, expected[i].type);
    EXPECT_EQ(categories[i].icon, expected[i].icon);
    EXPECT_EQ(categories[i].protectedFlag, GetParam().protectedFlag);
    HTREEITEM item = FindCategoryItem(Tree(), categories[i].id);
    ASSERT_TRUE(item);
    // The tree item carries the protection state beside the id, so it has to agree with the stored
    // record.
    EXPECT_EQ(TreeItemData(Tree(), item), CategoryItemData(categories[i].id, GetParam().protectedFlag != 0));
  }
  Ctx().wallet.Close();
  WalletDocument reopened;
  EXPECT_EQ(reopened.Open(U(path.c_str()), u"newpw"), OpenResult::Opened) << "the old file was replaced";
  EXPECT_EQ(reopened.CheckPassword(u"newpw"), 1);
}

INSTANTIATE_TEST_SUITE_P(Protection, NewWalletTest,
                         ::testing::Values(NewWalletCase{IDNO, 0}, NewWalletCase{IDYES, 1}));

TEST_F(Commands, NewWalletCancelledAtThePasswordKeepsTheOldFile) {
  ASSERT_TRUE(MakeMainWindow());
  OpenWallet(main_, L"", L"");
  const std::wstring path = Path(L"keep.wal");
  ASSERT_TRUE(apptest::WriteBytesFile(path, "precious"));
  SaveDialogAnswer::Reset(path);
  PasswordAnswerer passwords;
  // An empty password makes the answerer press Cancel. By then the file to replace has been
  // chosen, so this shows that nothing is overwritten before a password is given.
  passwords.Add(PasswordAnswerer::kNewPassword, L"");
  HandleCommand(main_, CMD_NEW);
  EXPECT_EQ(passwords.Answered(), 1);
  EXPECT_TRUE(InDocumentListMode(main_));
  EXPECT_EQ(FileBytes(path), "precious");

  // Reset also sets the call count back to zero, so the 1 expected below counts this second
  // attempt alone.
  SaveDialogAnswer::Reset(L"");  // the save dialog cancelled
  HandleCommand(main_, CMD_NEW);
  EXPECT_EQ(SaveDialogAnswer::calls, 1);
  EXPECT_TRUE(InDocumentListMode(main_));
}

// ---- New in wallet mode -----------------------------------------------------------

TEST_F(Commands, NewWithACardSelectedAsksForACardInItsCategory) {
  OpenSampleWallet();
  SelectCard(secret_);
  CurrentSelection(main_).categoryId = plain_;  // stale: the command takes the card's own
  // Clears commands still queued from opening and selecting, so that the next call returns only
  // what CMD_NEW posts.
  PostedCommands(main_);
  HandleCommand(main_, CMD_NEW);
  EXPECT_EQ(PostedCommands(main_), std::vector<UINT>{CMD_NEW_CARD});
  EXPECT_EQ(CurrentSelection(main_).categoryId, safe_);
  EXPECT_EQ(CurrentSelection(main_).categoryItem, FindCategoryItem(Tree(), safe_));

  // With the root selected there is no card to take a category from, so New asks for a category.
  TreeView_SelectItem(Tree(), TreeView_GetRoot(Tree()));
  HandleCommand(main_, CMD_NEW);
  EXPECT_EQ(PostedCommands(main_), std::vector<UINT>{CMD_NEW_CATEGORY});
}

// ---- The ways out ----------------------------------------------------------------------

TEST_F(Commands, OkClosesAndForgetsTheWalletExitKeepsIt) {
  OpenSampleWallet();
  // The file name is set explicitly, so finding it empty after CMD_OK shows that the command
  // cleared it. It is set again before CMD_EXIT, which must leave it alone.
  SetSettingsFile(&Ctx().settings, path_.c_str());
  HandleCommand(main_, CMD_OK);
  EXPECT_FALSE(Ctx().wallet.IsOpen());
  EXPECT_TRUE(InDocumentListMode(main_));
  EXPECT_EQ(Ctx().settings.file[0], L'\0') << "the next start shows the document list";

  ASSERT_EQ(OpenWallet(main_, path_.c_str(), L""), 1);
  SetSettingsFile(&Ctx().settings, path_.c_str());
  PumpPending();
  HandleCommand(main_, CMD_EXIT);
  EXPECT_FALSE(IsWindow(main_));
  EXPECT_FALSE(Ctx().wallet.IsOpen());
  EXPECT_EQ(std::wstring(Ctx().settings.file), path_) << "the next start opens it again";
}

// Copying a bank card puts both the card block and a text version on the clipboard. Both must go
// with the main window, or the card could still be read after the program has ended.
TEST_F(Commands, NoCardIsLeftOnTheClipboardWhenTheMainWindowGoes) {
  OpenSampleWallet();
  SelectCard(alpha_);
  HandleCommand(main_, CMD_COPY_CARD);
  ASSERT_EQ(ClipboardHasCard(), 1);
  HandleCommand(main_, CMD_EXIT);
  EXPECT_EQ(ClipboardHasCard(), 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "nor its text";
}

// ---- Cut, delete, paste ------------------------------------------------------------------

TEST_F(Commands, CutAsksNothingDeleteAsks) {
  OpenSampleWallet();
  SelectCard(alpha_);
  // Any box would be answered with Cancel, so the card disappearing below shows that cutting did
  // not depend on an answer.
  apptest::BoxRecorder boxes(IDCANCEL);
  HandleCommand(main_, CMD_CUT_CARD);
  EXPECT_TRUE(boxes.seen.empty());
  CardRecord r;
  EXPECT_EQ(Ctx().wallet.GetCardRecord(alpha_, &r), 0);
  EXPECT_FALSE(FindCardItem(Tree(), alpha_));
  EXPECT_EQ(ClipboardHasCard(), 1);

  SelectCard(custom_);
  HandleCommand(main_, CMD_DELETE_CARD);  // cancelled
  PumpPending();
  // The recorder is still the one from the cut, so a single entry means that only the delete has
  // asked.
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_NE(boxes.seen[0].find(L"Loyalty"), std::wstring::npos) << boxes.seen[0];
  EXPECT_EQ(Ctx().wallet.GetCardRecord(custom_, &r), 1);
  boxes.button = IDOK;
  HandleCommand(main_, CMD_DELETE_CARD);
  EXPECT_EQ(Ctx().wallet.GetCardRecord(custom_, &r), 0);
  EXPECT_FALSE(FindCardItem(Tree(), custom_));
  // Alpha was cut and Loyalty deleted, the only two cards in Plain, so its tree item has no child
  // left.
  EXPECT_EQ(TreeView_GetChild(Tree(), FindCategoryItem(Tree(), plain_)), nullptr);
}

TEST_F(Commands, PasteIntoALockedProtectedCategoryAsksAndStoresEncrypted) {
  OpenSampleWallet();
  // Copied while the wallet is unlocked and from the plain category, so encryption of the pasted
  // card can only come from the category it goes into.
  ASSERT_EQ(CopyCard(nullptr, Ctx().wallet, alpha_), 1);
  Ctx().wallet.Lock();
  PumpPending();
  SelectCategory(safe_);
  {
    PasswordAnswerer passwords;
    passwords.Add(PasswordAnswerer::kPrompt, L"");
    HandleCommand(main_, CMD_PASTE_CARD);
    EXPECT_EQ(passwords.Answered(), 1);
    EXPECT_EQ(Ctx().wallet.CountCards(safe_), 1u) << "a refused password pastes nothing";
  }
  // The answerer of the refused attempt was destroyed at the end of its block, so this one can
  // take over current_.
  PasswordAnswerer passwords;
  passwords.Add(PasswordAnswerer::kPrompt, kPassword);
  HandleCommand(main_, CMD_PASTE_CARD);
  EXPECT_EQ(passwords.Answered(), 1);
  std::vector<CardRecord> cards;
  ASSERT_EQ(Ctx().wallet.ListCards(safe_, &cards), 2u);
  // The order of the list is not assumed: of the two cards, the one that isn't secret_ is the
  // pasted one.
  const CardRecord& pasted = cards[0].id == secret_ ? cards[1] : cards[0];
  EXPECT_EQ(pasted.dataEncrypted, 1u);
  EXPECT_EQ(ReadData(Ctx().wallet, pasted.id), data_);

  HTREEITEM item = FindCardItem(Tree(), pasted.id);
  ASSERT_TRUE(item);
  EXPECT_EQ(TreeView_GetParent(Tree(), item), FindCategoryItem(Tree(), safe_));
  EXPECT_EQ(TreeView_GetSelection(Tree()), item);
  // Alpha comes before Secret although it was pasted later, so the new item was not simply added
  // at the end.
  EXPECT_EQ(ChildTexts(FindCategoryItem(Tree(), safe_)), (std::vector<std::wstring>{L"Alpha", L"Secret"}));
}

TEST_F(Commands, PasteOfACustomTypeCardWithoutItsForms) {
  OpenSampleWallet();
  ASSERT_EQ(CustomFormCount(), 0u);
  SelectCard(custom_);
  HandleCommand(main_, CMD_COPY_CARD);
  // Without its form the card has no text version, but the card block is still copied, and the
  // paste below works from that alone.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  SelectCategory(safe_);
  HandleCommand(main_, CMD_PASTE_CARD);
  std::vector<CardRecord> cards;
  ASSERT_EQ(Ctx().wallet.ListCards(safe_, &cards), 2u);
  const CardRecord& pasted = cards[0].id == secret_ ? cards[1] : cards[0];
  EXPECT_EQ(pasted.cardTypeKey, kCustomType);
  // The field data must come through byte for byte, though no loaded form describes field 2001.
  EXPECT_EQ(ReadData(Ctx().wallet, pasted.id), CardData({{2001, u"SHOP"}}));
  EXPECT_TRUE(FindCardItem(Tree(), pasted.id));
}

// ---- Menus ---------------------------------------------------------------------------------

// Every command item of a menu and its sub-menus, with its enabled state.
void CollectItems(HMENU menu, std::vector<std::pair<UINT, bool>>* items) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // An item that opens a sub-menu has no command id of its own, so only what lies inside it is
    // collected.
    if (HMENU sub = GetSubMenu(menu, i)) {
      CollectItems(sub, items);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    // Separators have id 0, and -1 means the item has no command id.
    if (id != 0 && id != static_cast<UINT>(-1))
      items->emplace_back(id, !(GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)));
  }
}

// Loads a fresh copy of the menu on each call, so changes made for one state don't carry over to
// the next. The handler gets the first popup, as when the user opens it, and the items are
// collected afterwards. A menu that can't be loaded gives an empty list.
std::vector<std::pair<UINT, bool>> MenuAfterInit(HWND main, UINT menuId) {
  std::vector<std::pair<UINT, bool>> items;
  HMENU menu = LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(menuId));
  if (!menu) return items;
  OnInitMenuPopup(main, GetSubMenu(menu, 0));
  CollectItems(menu, &items);
  DestroyMenu(menu);
  return items;
}

// When the id is absent, *enabled keeps its old value, so callers look at the result before they
// trust the flag.
bool Has(const std::vector<std::pair<UINT, bool>>& items, UINT id, bool* enabled = nullptr) {
  for (const auto& item : items)
    if (item.first == id) {
      if (enabled) *enabled = item.second;
      return true;
    }
  return false;
}

TEST_F(Commands, MenusLoseExitWhenExitButtonOffAndGreyWhatCannotRun) {
  OpenSampleWallet();
  const UINT menus[] = {IDM_MENUBAR_DOCUMENT_LIST, IDM_MENUBAR_CATEGORIES, IDM_MENUBAR_CARDS,
                        IDM_CARD_CONTEXT,          IDM_ROOT_CONTEXT,       IDM_CATEGORY_CONTEXT};
  int withExit = 0;
  for (UINT id : menus) withExit += Has(MenuAfterInit(main_, id), CMD_EXIT) ? 1 : 0;
  EXPECT_GE(withExit, 3) << "the three menu-bar menus carry Exit";

  // The value is written with the main window already open, so the menus built next must follow it
  // without a restart.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  RegSetValueExW(key, L"ExitButtonOff", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  for (UINT id : menus) EXPECT_FALSE(Has(MenuAfterInit(main_, id), CMD_EXIT)) << id;

  // Paste follows the clipboard; commands of later work are greyed.
  bool enabled = true;
  // SetUp has emptied the clipboard, so Paste starts out greyed; copying alpha_ below must turn it
  // on in the next menu.
  ASSERT_TRUE(Has(MenuAfterInit(main_, IDM_MENUBAR_CARDS), CMD_PASTE_CARD, &enabled));
  EXPECT_FALSE(enabled);
  CopyCard(nullptr, Ctx().wallet, alpha_);
  Has(MenuAfterInit(main_, IDM_MENUBAR_CARDS), CMD_PASTE_CARD, &enabled);
  EXPECT_TRUE(enabled);
  const auto cards = MenuAfterInit(main_, IDM_MENUBAR_CARDS);
  for (UINT id : {CMD_FIND, CMD_FIND_NEXT, CMD_OPTIONS, CMD_ABOUT, CMD_RECEIVE_CARD, CMD_NEW_CARD}) {
    ASSERT_TRUE(Has(cards, id, &enabled)) << id;
    EXPECT_FALSE(enabled) << id;
  }
  EXPECT_TRUE(Has(cards, CMD_WALLET_INFO, &enabled) && enabled);

  // Once a part installs its handler, its command is offered.
  ShellExtensions parts;
  // The handlers do nothing, because only their presence decides whether a command is offered.
  // Find next also needs results, so with a count of 0 it stays greyed despite its handler.
  parts.find = [](HWND) {};
  parts.searchResultCount = [] { return 0; };
  parts.findNext = [](HWND) {};
  Ctx().extensions = parts;
  const auto later = MenuAfterInit(main_, IDM_MENUBAR_CARDS);
  EXPECT_TRUE(Has(later, CMD_FIND, &enabled) && enabled);
  EXPECT_TRUE(Has(later, CMD_FIND_NEXT, &enabled) && !enabled) << "no search results yet";
  // The context is shared with later tests, which expect no handlers to be installed.
  Ctx().extensions = ShellExtensions{};
}

// ---- Wallet information ------------------------------------------------------------------

TEST_F(Commands, WalletInformationWithAndWithoutCustomForms) {
  OpenSampleWallet();
  {
    apptest::BoxRecorder boxes;
    HandleCommand(main_, CMD_WALLET_INFO);
    ASSERT_EQ(boxes.seen.size(), 1u);
    // Position 0 means that the recorded text begins with the caption.
    EXPECT_EQ(boxes.seen[0].find(ResString(IDS_CAPTION_WALLET_INFO)), 0u);
    // The card count of 3 takes in the card of the protected category and the one with a custom
    // type.
    EXPECT_NE(boxes.seen[0].find(std::wstring(L"Categories: 2\nCards: 3\nCustom forms: ") + ResString(IDS_NO)),
              std::wstring::npos)
        << boxes.seen[0];
    EXPECT_EQ(boxes.seen[0].find(L"Forms loaded"), std::wstring::npos);
  }
  // Wine maps Z: to the root of the host's file system, which is how the test reaches the source
  // folder.
  ASSERT_EQ(LoadCustomForms(U(L"Z:" SB_SOURCE_DIR L"/tests/fixtures/forms/two_forms.ccd")), 1);
  Ctx().forms.useCustomForms = 1;
  apptest::BoxRecorder boxes;
  HandleCommand(main_, CMD_WALLET_INFO);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_NE(boxes.seen[0].find(std::wstring(L"Custom forms: ") + ResString(IDS_YES) + L"\nForms loaded: 2"),
            std::wstring::npos)
      << boxes.seen[0];
}

// Saves the wallet information box as the user sees it, when
// SB_COMMANDS_SCREENSHOTS names a folder (scripts/screenshot sets it).
TEST_F(Commands, Screenshots) {
  wchar_t folder[MAX_PATH] = L"";
  if (!GetEnvironmentVariableW(L"SB_COMMANDS_SCREENSHOTS", folder, MAX_PATH)) GTEST_SKIP();
  OpenSampleWallet();
  ASSERT_EQ(LoadCustomForms(U(L"Z:" SB_SOURCE_DIR L"/tests/fixtures/forms/two_forms.ccd")), 1);
  Ctx().forms.useCustomForms = 1;
  // The callback below captures nothing, so it reaches these two through static storage. They are
  // assigned anew before use.
  static std::wstring path;
  static bool saved;
  path = std::wstring(folder) + L"\\wallet_info.png";
  saved = false;
  DialogAnswerer answers;
  answers.OnText(ResString(IDS_CAPTION_WALLET_INFO), [](HWND box) {
    // The desktop centres message boxes on its own screen: bring the box
    // onto the device screen, where the device shows it.
    RECT rc;
    GetWindowRect(box, &rc);
    // Centres the box in a width of 240 and never goes left of 0: a box 200 wide lands at 20,
    // while one 300 wide would give -30 and is put at 0.
    SetWindowPos(box, nullptr, std::max(0L, (240 - (rc.right - rc.left)) / 2), 80, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Gives the moved box time to paint before the screen is saved.
    uitest::PumpFor(200);
    saved = uitest::SaveDeviceScreenPng(path);
    // HandleCommand returns only after the box has closed, so OK is posted even when the picture
    // could not be saved.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  HandleCommand(main_, CMD_WALLET_INFO);
  EXPECT_TRUE(saved);
}

// ---- Password change ----------------------------------------------------------------------

TEST_F(Commands, PasswordChangeKeepsEveryCardReadableWithTheNewPasswordOnly) {
  OpenSampleWallet();
  // Boxes are answered as well, because the command ends with a message that would otherwise keep
  // it waiting. Its text is kept for the check below.
  PasswordAnswerer passwords(true);
  passwords.Add(PasswordAnswerer::kPrompt, kPassword);
  passwords.Add(PasswordAnswerer::kNewPassword, L"changed");
  HandleCommand(main_, CMD_CHANGE_PASSWORD);
  EXPECT_EQ(passwords.Answered(), 2);
  ASSERT_EQ(passwords.boxes.size(), 1u);
  EXPECT_NE(passwords.boxes[0].find(ResString(IDS_PASSWORD_CHANGED)), std::wstring::npos);
  Ctx().wallet.Close();

  // A separate document opens the file after the wallet is closed, so the new password is tested
  // against what was stored.
  WalletDocument doc;
  ASSERT_EQ(doc.Open(U(path_.c_str()), u"changed"), OpenResult::Opened);
  EXPECT_EQ(doc.CheckPassword(U(kPassword)), 0);
  ASSERT_EQ(doc.CheckPassword(u"changed"), 1);
  // One card is from the plain category and one from the protected, so both ways of storing data
  // are covered.
  for (uint32_t card : {alpha_, secret_}) EXPECT_EQ(ReadData(doc, card), data_) << card;
}

TEST_F(Commands, PasswordChangeCancelledAtTheNewPasswordChangesNothing) {
  OpenSampleWallet();
  PasswordAnswerer passwords(true);
  passwords.Add(PasswordAnswerer::kPrompt, kPassword);
  // The old password is accepted first and the new one then cancelled, so the command stops after
  // both dialogs without a message, and the old password must still unlock the wallet.
  passwords.Add(PasswordAnswerer::kNewPassword, L"");
  HandleCommand(main_, CMD_CHANGE_PASSWORD);
  EXPECT_EQ(passwords.Answered(), 2);
  EXPECT_TRUE(passwords.boxes.empty());
  EXPECT_EQ(Ctx().wallet.CheckPassword(U(kPassword)), 1);
}

}  // namespace
}  // namespace cmdtest
}  // namespace sb
