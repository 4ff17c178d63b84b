// The main window in its two modes, the navigation bar, the category menu,
// the menu bars, and the category tree and card list, driven in-process
// under Wine with the real resource library and the real password prompt.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_state.h"
#include "app/category_tree.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/nav_bar.h"
#include "app/open_wallet.h"
#include "app/selection.h"
#include "app/settings.h"
#include "app/shell_extensions.h"
#include "gtest/gtest.h"
#include "platform/device_screen.h"
#include "platform/doclist.h"
#include "platform/file_dialog.h"
#include "platform/menu_bar.h"
#include "platform/popup_menu.h"
#include "platform/shell.h"
#include "platform/tap_hold.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/records.h"
#include "store/wallet_document.h"
#include "store_win32/password_ids.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace {

using apptest::ResourceText;
using uitest::PumpFor;
using uitest::PumpUntil;

// Answers the password prompt from a queue (a password, or empty for
// Cancel) and every other dialog or message box with OK, recording the
// message boxes' texts.
class PromptAnswerer {
 public:
  // The timer has no window, so its ticks arrive through whichever message loop the thread is
  // running, including the modal loop of the very prompt that blocks the test. That is how a
  // dialog opened inside a call such as OpenWallet gets answered before the call returns. Tick
  // reaches the object through self_, so one instance may be alive at a time.
  explicit PromptAnswerer(std::vector<std::wstring> answers = {}) : answers_(std::move(answers)) {
    self_ = this;
    timer_ = SetTimer(nullptr, 0, 30, &Tick);
  }
  // KillTimer does not take back a timer message already in the queue, so self_ is cleared too,
  // and a late Tick returns at its first test instead of touching a dead object.
  ~PromptAnswerer() {
    KillTimer(nullptr, timer_);
    self_ = nullptr;
  }
  int prompts = 0;
  std::vector<std::wstring> boxes;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!self_) return;
    // One tick may find several dialogs. A window with an IDC_PASSWORD control is handled as the
    // prompt, and any other visible dialog as a message box.
    for (HWND w : uitest::ThreadWindows()) {
      if (!IsWindow(w) || !IsWindowVisible(w) || !uitest::IsDialogWindow(w)) continue;
      if (HWND edit = GetDlgItem(w, IDC_PASSWORD)) {
        // The same prompt again only once a message box (wrong password)
        // has come and gone in between.
        if (w == self_->lastPrompt_ && !self_->boxSince_) continue;
        self_->lastPrompt_ = w;
        self_->boxSince_ = false;
        ++self_->prompts;
        std::wstring answer;
        // With the queue used up the answer stays empty, which leads to Cancel. An instance made
        // without answers therefore refuses each prompt it meets while still counting it.
        if (!self_->answers_.empty()) {
          answer = self_->answers_.front();
          self_->answers_.erase(self_->answers_.begin());
        }
        if (answer.empty()) {
          PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        } else {
          SetWindowTextW(edit, answer.c_str());
          PostMessageW(w, WM_COMMAND, IDOK, 0);
        }
      } else {
        // A wrong password brings up a box and then the same prompt window again. This flag lets
        // that second showing be answered and counted, while a prompt that is merely slow to close
        // is passed over.
        self_->boxSince_ = true;
        self_->boxes.push_back(uitest::DialogStaticTexts(w));
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        // IDOK is only posted, so the box may still exist at the next tick. Once hidden it fails
        // the visibility test above and is not recorded a second time.
        ShowWindow(w, SW_HIDE);
      }
    }
  }
  // A timer callback carries no user pointer, so the live instance is kept here.
  static PromptAnswerer* self_;
  std::vector<std::wstring> answers_;
  HWND lastPrompt_ = nullptr;
  bool boxSince_ = false;
  UINT_PTR timer_ = 0;
};
PromptAnswerer* PromptAnswerer::self_ = nullptr;

// Record ids given out by the wallet. Zero stands for a record that was not made, which MakeSample
// tests for at its end.
struct SampleIds {
  uint32_t bank = 0, travel = 0, web = 0;
  uint32_t savings = 0, current = 0, alpha = 0, beta = 0, zeta = 0;
};

// Saves a card straight into the wallet and returns its id, or 0 on failure. The category tree is
// not told, so a test that already has a tree must rebuild it or call AddCardItem as well.
uint32_t AddCard(WalletDocument& doc, uint32_t category, const char16_t* name, uint32_t icon) {
  CardRecord r;
  r.categoryId = category;
  r.cardTypeKey = 500;
  r.icon = icon;
  // Stops one short of kCardNameChars, so a long name is cut and the last element is left
  // untouched for the terminator.
  for (size_t i = 0; name[i] && i + 1 < kCardNameChars; ++i) r.name[i] = name[i];
  return doc.SaveCard(r, nullptr);
}

// "Bank" (protected: Savings, current), "Travel" (Zeta, alpha, Beta), and
// "Web" with no cards; password "pw".
bool MakeSample(const std::wstring& path, SampleIds* ids, bool passwordAtOpen = false) {
  // A file left from before would make Open report something other than Created, and the sample
  // would be refused.
  DeleteFileW(path.c_str());
  WalletDocument doc;
  if (doc.Open(ToU(path), u"pw") != OpenResult::Created) return false;
  // Categories and cards are saved out of name order on purpose (Travel before Bank, Zeta before
  // alpha), so a view that shows them sorted must have done the sorting itself.
  ids->travel = doc.AddCategory(u"Travel", 526, 0, 22);
  ids->bank = doc.AddCategory(u"Bank", 502, 1, 61);
  ids->web = doc.AddCategory(u"Web", 515, 0, 5);
  ids->savings = AddCard(doc, ids->bank, u"Savings", 61);
  ids->current = AddCard(doc, ids->bank, u"current", 61);
  ids->zeta = AddCard(doc, ids->travel, u"Zeta", 22);
  ids->alpha = AddCard(doc, ids->travel, u"alpha", 22);
  ids->beta = AddCard(doc, ids->travel, u"Beta", 22);
  // The settings are read first and written back whole, so passwordAtOpen is the one value that
  // changes. The null arguments leave the other two settings groups out of the call.
  if (passwordAtOpen) {
    SecuritySettings s;
    doc.GetSettings(&s, nullptr, nullptr);
    s.passwordAtOpen = 1;
    doc.PutSettings(&s, nullptr, nullptr);
  }
  doc.Close();
  return ids->travel && ids->bank && ids->web && ids->savings && ids->current && ids->zeta && ids->alpha && ids->beta;
}

// Lists the items that exist in the control now, in display order, without asking for cards to be
// made. An empty result for a category that has cards therefore means it has not been filled yet.
std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent) {
  std::vector<std::wstring> out;
  for (HTREEITEM c = TreeView_GetChild(tree, parent); c; c = TreeView_GetNextSibling(tree, c))
    out.push_back(TreeItemText(tree, c));
  return out;
}

bool Expanded(HWND tree, HTREEITEM item) {
  return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Client coordinates of the middle of the item's text, the TRUE asking for the text alone rather
// than the whole row. The item must be on show: under a collapsed parent the control has no
// rectangle to give. Call it again after anything above the item expands or collapses, since the
// row moves.
POINT LabelCentre(HWND tree, HTREEITEM item) {
  RECT rc = {};
  TreeView_GetItemRect(tree, item, &rc, TRUE);
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

// The expand button of an item: scanned for along its row.
bool ButtonPoint(HWND tree, HTREEITEM item, POINT* out) {
  POINT centre = LabelCentre(tree, item);
  // Walks right from the edge of the window at the height of the label and takes the first pixel
  // the control itself reports as the button. It gives up at the label's centre, so an item
  // without a button yields false.
  for (int x = 0; x < centre.x; ++x) {
    TVHITTESTINFO hit = {};
    hit.pt = {x, centre.y};
    if (TreeView_HitTest(tree, &hit) == item && (hit.flags & TVHT_ONITEMBUTTON)) {
      *out = hit.pt;
      return true;
    }
  }
  return false;
}

// The card last passed to the viewCard hook, or 0 if none since the last reset. Tests set it back
// to 0 before a gesture, so a wait for a nonzero value cannot be met by an earlier one.
uint32_t g_viewed = 0;
void RecordView(HWND, uint32_t card) { g_viewed = card; }

class MainWinTest : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    ResetTreeColouringForTesting();
    g_viewed = 0;
    ShellExtensions parts;
    // Opening a card ends in RecordView instead of a card window, so a test sees which card was
    // asked for and nothing else comes up.
    parts.viewCard = &RecordView;
    Ctx().extensions = parts;
    NotFirstRun();
    ReadSettings(&Ctx().settings);
    // Start-up's copies of the tool-tip texts.
    wcsncpy(Ctx().shell.tipNewCategory, ResString(IDS_TIP_NEW_CATEGORY), kToolTipChars - 1);
    // wcsncpy writes no terminator when the text fills the count, so the last character of the
    // array is kept out of its reach.
    wcsncpy(Ctx().shell.tipNewCard, ResString(IDS_TIP_NEW_CARD), kToolTipChars - 1);
  }
  // A chooser left by a test may refer to locals of a test body that has already ended, so it is
  // removed before the base class tears the rest down.
  void TearDown() override {
    Ctx().extensions = ShellExtensions{};
    SetPopupChooserForTesting(nullptr);
    ShellTest::TearDown();
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    ResetTreeColouringForTesting();
  }
  // The main window with the sample wallet open and its tree built.
  void OpenSample(bool lock = false) {
    ASSERT_NE(MakeMainWindow(), nullptr);
    path_ = Path(L"Sample.wal");
    ASSERT_TRUE(MakeSample(path_, &ids_));
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L"pw"), 1);
    PumpFor(50);
    // The state is set explicitly either way: Lock for tests that need the prompt, CheckPassword
    // for those that must not meet it. The pump after it lets the window react before the tree and
    // root handles are read.
    if (lock)
      Ctx().wallet.Lock();
    else
      ASSERT_EQ(Ctx().wallet.CheckPassword(u"pw"), 1);
    PumpFor(50);
    tree_ = CategoryTreeOf(main_);
    root_ = TreeView_GetRoot(tree_);
    ASSERT_NE(root_, nullptr);
  }
  // Looks the item up afresh each time. Item handles do not survive BuildCategoryTree, so a handle
  // kept across a rebuild must be fetched again.
  HTREEITEM Category(uint32_t id) { return FindCategoryItem(tree_, id); }
  uitest::FocusRecorder focus_;
  std::wstring path_;
  SampleIds ids_;
  HWND tree_ = nullptr;
  HTREEITEM root_ = nullptr;
};

// ---- Modes --------------------------------------------------------------------

TEST_F(MainWinTest, OpeningFromTheDocumentListEntersWalletModeWithTheTree) {
  ASSERT_NE(MakeMainWindow(), nullptr);
  OpenWallet(main_, L"", L"");
  ASSERT_TRUE(InDocumentListMode(main_));
  EXPECT_FALSE(IsWindowVisible(NavBarOf(main_)));
  EXPECT_FALSE(IsWindowVisible(CategoryTreeOf(main_)));
  EXPECT_FALSE(ShellOkButtonShown(main_));
  EXPECT_EQ(MenuBarButtonCount(MenuBarOf(main_)), 2) << "menu bar 112";

  path_ = Path(L"Sample.wal");
  ASSERT_TRUE(MakeSample(path_, &ids_));
  // The notification the list control would send is built by hand and delivered to its parent, so
  // the change of mode is tested without depending on a tap in the list.
  DocListNotify note = {};
  note.hdr.hwndFrom = DocumentListOf(main_);
  note.hdr.idFrom = IDC_DOCUMENT_LIST;
  note.hdr.code = DLN_DOCUMENTOPENED;
  note.path = path_.c_str();
  SendMessageW(main_, WM_NOTIFY, IDC_DOCUMENT_LIST, reinterpret_cast<LPARAM>(&note));
  // The mode is waited for rather than checked at once, because the switch may be finished by
  // messages handled after SendMessageW returns.
  ASSERT_TRUE(PumpUntil([&] { return !InDocumentListMode(main_); }));
  PumpFor(50);

  EXPECT_TRUE(Ctx().wallet.IsOpen());
  EXPECT_EQ(std::wstring(Ctx().settings.file), path_);
  EXPECT_TRUE(IsWindowVisible(NavBarOf(main_)));
  EXPECT_TRUE(ShellOkButtonShown(main_));
  HWND tree = CategoryTreeOf(main_);
  EXPECT_TRUE(IsWindowVisible(tree));
  EXPECT_EQ(focus_.Last(), tree);
  HWND bar = MenuBarOf(main_);
  ASSERT_EQ(MenuBarButtonCount(bar), 3) << "menu bar 113";
  EXPECT_EQ(MenuBarButtonImage(bar, CMD_LOCK), 1) << "opened with a password not given: locked";
  EXPECT_EQ(NavStatus(NavBarOf(main_)), ResourceText(IDS_NAV_LOCKED));

  HTREEITEM root = TreeView_GetRoot(tree);
  EXPECT_EQ(TreeItemText(tree, root), L"Sample");
  EXPECT_EQ(TreeItemData(tree, root), 0u);
  EXPECT_TRUE(Expanded(tree, root));
  // The sample adds Travel, Bank and Web in that order, so this result shows that the tree sorts
  // by name.
  EXPECT_EQ(ChildTexts(tree, root), (std::vector<std::wstring>{L"Bank", L"Travel", L"Web"}));
  HTREEITEM bank = FindCategoryItem(tree, ids_.bank);
  HTREEITEM travel = FindCategoryItem(tree, ids_.travel);
  ASSERT_TRUE(bank && travel);
  // An item's data is the record id with marks in the top bits: 0x10000000 for a category,
  // 0x20000000 for a card, and a further 0x40000000 for a protected category. An id of 2 would
  // thus read 0x50000002 for a protected category and 0x10000002 for an open one. The root carries
  // 0.
  EXPECT_EQ(TreeItemData(tree, bank), ids_.bank | 0x50000000u);
  EXPECT_EQ(TreeItemData(tree, travel), ids_.travel | 0x10000000u);
  EXPECT_EQ(ChildTexts(tree, travel), (std::vector<std::wstring>{L"alpha", L"Beta", L"Zeta"})) << "name order";
  HTREEITEM beta = FindCardItem(tree, ids_.beta);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(TreeView_GetParent(tree, beta), travel);
  EXPECT_EQ(TreeItemData(tree, beta), ids_.beta | 0x20000000u);
  EXPECT_EQ(FindCardItem(tree, 0x7777), nullptr);
  EXPECT_EQ(FindCategoryItem(tree, ids_.beta), nullptr) << "a card id is no category";
}

// A large wallet's categories get their cards when first needed: the tree
// looks the same (each category with its count and expand button), opening
// a category or looking a card up makes that category's cards in name order,
// and cards added to or removed from a category not yet filled are found as
// in a filled one.
TEST_F(MainWinTest, ALargeWalletsCardsAreMadeWhenTheirCategoryIsFirstNeeded) {
  SetEagerTreeCardsForTesting(1);  // the sample's five cards count as large
  // Undoes the override from a destructor, because a failing ASSERT returns from the test early
  // and the setting would otherwise carry over into later tests.
  struct Restore {
    ~Restore() { SetEagerTreeCardsForTesting(0); }
  } restore;
  OpenSample();
  HTREEITEM travel = Category(ids_.travel), bank = Category(ids_.bank), web = Category(ids_.web);
  ASSERT_TRUE(travel && bank && web);
  EXPECT_EQ(ChildTexts(tree_, root_), (std::vector<std::wstring>{L"Bank", L"Travel", L"Web"}));
  // Reads the child count the control has been told, which is separate from the items that really
  // exist. It is what gives an unfilled category its expand button, so Travel can say 3 here while
  // ChildTexts still finds nothing.
  auto children = [&](HTREEITEM item) {
    TVITEMW tv = {};
    tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tv.hItem = item;
    TreeView_GetItem(tree_, &tv);
    return tv.cChildren;
  };
  EXPECT_EQ(children(travel), 3) << "the count before the cards are made";
  EXPECT_EQ(children(web), 0);
  EXPECT_TRUE(ChildTexts(tree_, travel).empty());

  // Opened by a tap on its label.
  OnToggleCategory(main_, ids_.travel, travel);
  EXPECT_TRUE(Expanded(tree_, travel));
  EXPECT_EQ(ChildTexts(tree_, travel), (std::vector<std::wstring>{L"alpha", L"Beta", L"Zeta"})) << "name order";
  EXPECT_EQ(TreeView_GetParent(tree_, FindCardItem(tree_, ids_.zeta)), travel);

  // Looked into without being opened.
  HTREEITEM savings = FindCardItem(tree_, ids_.savings);
  ASSERT_NE(savings, nullptr);
  EXPECT_EQ(TreeView_GetParent(tree_, savings), bank);
  EXPECT_EQ(TreeItemData(tree_, savings), ids_.savings | 0x20000000u);
  // Only Savings was asked for, yet current is there too: a lookup fills the whole category that
  // holds the card. It leaves the category collapsed.
  EXPECT_EQ(ChildTexts(tree_, bank), (std::vector<std::wstring>{L"current", L"Savings"}));
  EXPECT_FALSE(Expanded(tree_, bank));
  EXPECT_EQ(FindCardItem(tree_, 0x7777), nullptr);

  // A card added to a category not yet filled: made once, with the others.
  BuildCategoryTree(tree_);
  // The rebuild destroyed every item, so the old Travel handle is replaced. The category is
  // unfilled again, which the next step depends on.
  travel = Category(ids_.travel);
  WalletDocument& wallet = Ctx().wallet;
  const uint32_t added = AddCard(wallet, ids_.travel, u"Gamma", 22);
  ASSERT_NE(added, 0u);
  // The card is already in the wallet at this point, so filling Travel from the wallet would
  // produce Gamma as well. The list below must hold it once, and the lookup must return this same
  // handle.
  HTREEITEM item = AddCardItem(tree_, travel, added, L"Gamma", 22);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(FindCardItem(tree_, added), item);
  EXPECT_EQ(ChildTexts(tree_, travel), (std::vector<std::wstring>{L"alpha", L"Beta", L"Gamma", L"Zeta"}));
  // Gamma is still in the wallet, since only its tree item goes. The lookup must answer from the
  // tree and not bring the item back.
  RemoveTreeItem(tree_, item);
  EXPECT_EQ(FindCardItem(tree_, added), nullptr);
  // A category removed with cards never made, then one with cards made.
  RemoveTreeItem(tree_, Category(ids_.bank));
  // Savings is also still in the wallet, and its item was not made since the rebuild. Finding
  // nothing shows that a removed category is no longer a source of cards to fill in.
  EXPECT_EQ(FindCardItem(tree_, ids_.savings), nullptr);
  RemoveTreeItem(tree_, travel);
  EXPECT_EQ(FindCardItem(tree_, ids_.alpha), nullptr);
}

// A large category opens with its first few card items and the rest follow
// in slices on the tree's timer, all in name order; whatever needs them all
// (a card not yet made looked up and selected, as Find's "open" does; a card
// added) has them at once, and a rebuild or the category's deletion drops
// what was still to come.
TEST_F(MainWinTest, ALargeCategoryOpensWithItsFirstCardsAndTheRestFollow) {
  SetEagerTreeCardsForTesting(1);
  // The 2 is the number of cards that appear at once when a category opens, seen below as alpha
  // and b01. It must be far below Travel's 12 cards, or nothing would be left pending to test.
  SetTreeCardSlicesForTesting(2, 3);
  struct Restore {
    ~Restore() {
      SetEagerTreeCardsForTesting(0);
      SetTreeCardSlicesForTesting(0, 0);
    }
  } restore;
  OpenSample();
  WalletDocument& wallet = Ctx().wallet;
  // Nine more cards in jumbled order, saved to the wallet alone. With alpha, Beta and Zeta they
  // make twelve, and they reach the tree at the rebuild inside open().
  for (const char16_t* name : {u"m05", u"c02", u"x09", u"d03", u"k04", u"b01", u"y08", u"p06", u"q07"})
    ASSERT_NE(AddCard(wallet, ids_.travel, name, 22), 0u);
  // Name order without regard to case: b01 comes before Beta because a digit sorts before a
  // letter, and Zeta ends the list, which makes it the card farthest from the first slice.
  const std::vector<std::wstring> all = {L"alpha", L"b01", L"Beta", L"c02", L"d03", L"k04",
                                         L"m05",   L"p06", L"q07",  L"x09", L"y08", L"Zeta"};
  // Puts Travel back into the half-filled state: rebuilt, expanded, and with cards still to come.
  // Each call invalidates earlier item handles, so callers that go on using the category take the
  // new one from the return value.
  auto open = [&] {
    BuildCategoryTree(tree_);
    HTREEITEM travel = Category(ids_.travel);
    OnToggleCategory(main_, ids_.travel, travel);
    return travel;
  };

  HTREEITEM travel = open();
  EXPECT_TRUE(Expanded(tree_, travel));
  // No messages are pumped between opening and these checks, so the fill timer has had no chance
  // to run and the two-card state is certain.
  EXPECT_EQ(ChildTexts(tree_, travel), (std::vector<std::wstring>{L"alpha", L"b01"})) << "the first cards only";
  EXPECT_TRUE(TreeCardsPending(tree_));
  // The pumping is what delivers the timer messages. Without it the rest of the cards would stay
  // pending.
  ASSERT_TRUE(PumpUntil([&] { return !TreeCardsPending(tree_); }));
  EXPECT_EQ(ChildTexts(tree_, travel), all) << "filled in order";
  EXPECT_EQ(TreeView_GetParent(tree_, FindCardItem(tree_, ids_.zeta)), travel);

  // A card not yet made, found and selected.
  travel = open();
  ASSERT_TRUE(TreeCardsPending(tree_));
  // Zeta is last in name order, so finding it now means everything before it had to be made too.
  // The checks below confirm that nothing is pending and the order is intact.
  HTREEITEM zeta = FindCardItem(tree_, ids_.zeta);
  ASSERT_NE(zeta, nullptr);
  SelectTreeItem(tree_, zeta);
  EXPECT_EQ(TreeView_GetSelection(tree_), zeta);
  EXPECT_EQ(TreeItemText(tree_, zeta), L"Zeta");
  EXPECT_FALSE(TreeCardsPending(tree_));
  EXPECT_EQ(ChildTexts(tree_, travel), all);

  // A card added while the rest are still to come: sorted in among them all.
  travel = open();
  const uint32_t added = AddCard(wallet, ids_.travel, u"e00", 22);
  ASSERT_NE(added, 0u);
  HTREEITEM item = AddCardItem(tree_, travel, added, L"e00", 22);
  ASSERT_NE(item, nullptr);
  // Counting from 0, alpha, b01, Beta, c02 and d03 take places 0 to 4, so e00 goes in at 5, ahead
  // of k04. The card stays in the wallet from here on, so later steps cannot compare Travel with
  // the plain list again.
  std::vector<std::wstring> withAdded = all;
  withAdded.insert(withAdded.begin() + 5, L"e00");
  EXPECT_EQ(ChildTexts(tree_, travel), withAdded);
  EXPECT_EQ(FindCardItem(tree_, added), item);
  EXPECT_FALSE(TreeCardsPending(tree_));

  // Rebuilt, or the category deleted, with cards still to come.
  open();
  // The rebuild comes while Travel is half filled. A fill left over from the old tree would work
  // on a handle that no longer exists.
  BuildCategoryTree(tree_);
  EXPECT_FALSE(TreeCardsPending(tree_));
  travel = open();
  RemoveTreeItem(tree_, travel);
  EXPECT_FALSE(TreeCardsPending(tree_));
  // Gives a timer that was wrongly left running the time to fire, so that cards reappearing after
  // the deletion would be caught by the checks below.
  PumpFor(50);
  EXPECT_EQ(FindCardItem(tree_, ids_.zeta), nullptr);
  EXPECT_EQ(ChildTexts(tree_, TreeView_GetRoot(tree_)), (std::vector<std::wstring>{L"Bank", L"Web"}));
}

TEST_F(MainWinTest, PasswordAtOpenRightRefusedAndCancelled) {
  // One row for each way the prompt can go: the answers to give in order, whether the wallet
  // opens, and how many prompts and message boxes that takes. For the second row, nope is refused
  // with a box (1), the prompt returns and is cancelled, which makes 2 prompts and 1 box.
  struct Case {
    const wchar_t* name;
    std::vector<std::wstring> answers;
    bool opens;
    int prompts;
    size_t boxes;
  } cases[] = {
      {L"right", {L"pw"}, true, 1, 0},
      {L"wrong, then cancelled", {L"nope", L""}, false, 2, 1},
      {L"cancelled", {L""}, false, 1, 0},
  };
  ASSERT_NE(MakeMainWindow(), nullptr);
  path_ = Path(L"Asks.wal");
  ASSERT_TRUE(MakeSample(path_, &ids_, true));
  for (const Case& c : cases) {
    // Written again for each case because a refusal clears the remembered file. Without it a later
    // row would find the name already gone and prove nothing.
    SetSettingsFile(&Ctx().settings, path_.c_str());
    SaveSettings(&Ctx().settings);
    PromptAnswerer answers(c.answers);
    // The prompt runs inside this call, and the answerer's timer replies to it from the prompt's
    // own message loop.
    EXPECT_EQ(OpenWallet(main_, path_.c_str(), L"") == 1, c.opens) << c.name;
    PumpFor(100);
    EXPECT_EQ(answers.prompts, c.prompts) << c.name;
    EXPECT_EQ(answers.boxes.size(), c.boxes) << c.name;
    EXPECT_EQ(InDocumentListMode(main_), !c.opens) << c.name;
    EXPECT_EQ(Ctx().wallet.IsOpen(), c.opens) << c.name;
    EXPECT_EQ(std::wstring(Ctx().settings.file), c.opens ? path_ : L"") << c.name << ": a refusal forgets the wallet";
    if (c.opens) {
      EXPECT_FALSE(Ctx().wallet.IsLocked());
      EXPECT_EQ(NavStatus(NavBarOf(main_)), ResourceText(IDS_NAV_UNLOCKED));
      EXPECT_EQ(ChildTexts(CategoryTreeOf(main_), TreeView_GetRoot(CategoryTreeOf(main_))).size(), 3u);
      EXPECT_EQ(MenuBarButtonImage(MenuBarOf(main_), CMD_LOCK), 0);
    }
    // Each case must begin with no wallet open, whatever the one before it did.
    Ctx().wallet.Close();
    PumpFor(20);
  }
}

TEST_F(MainWinTest, ShortScreenHasNoBannerAndTheDocumentListFillsTheWindow) {
  for (const wchar_t* device : {L"240x320x16", L"240x240x16"}) {
    // The variable describes the device as width, height and bits per pixel. It is set before the
    // window is made, and the window is made anew for each device, so the layout is worked out for
    // that screen.
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", device);
    ASSERT_NE(MakeMainWindow(), nullptr) << device;
    OpenWallet(main_, L"", L"");
    ASSERT_TRUE(InDocumentListMode(main_));
    UpdateWindow(main_);
    RECT client, list;
    GetClientRect(main_, &client);
    GetWindowRect(DocumentListOf(main_), &list);
    bool tall = DeviceScreenHeight() >= 320;
    // On the tall screen the banner takes 80 rows of the client area and the list gets the rest.
    // On the 240-row screen there is no banner, so both heights must be equal.
    EXPECT_EQ(list.bottom - list.top, tall ? client.bottom - 80 : client.bottom) << device;
    if (tall) {
      POINT line = {120, 188};
      ClientToScreen(main_, &line);
      EXPECT_EQ(uitest::DevicePixel(line.x, line.y), RGB(0, 0, 0)) << "the banner's rule";
    }
    // The loop makes a second main window, so the first is destroyed, its last messages are
    // drained and the shell state is reset before the next pass.
    DestroyWindow(main_);
    main_ = nullptr;
    uitest::PumpPending();
    ShellResetForTesting();
  }
}

TEST_F(MainWinTest, ConfirmationPanelAnswersTheDocumentList) {
  ASSERT_NE(MakeMainWindow(), nullptr);
  OpenWallet(main_, L"", L"");
  ASSERT_TRUE(InDocumentListMode(main_));
  for (int button : {IDOK, IDCANCEL}) {
    bool yellow = false;
    uitest::DialogAnswerer answerer;
    answerer.OnTemplate(IDD_CONFIRM_PANEL, [&](HWND dlg) {
      // Sends the dialog the colour request that Windows sends before painting one. A handler that
      // colours the panel returns a brush, hence not zero, and sets the background colour on the
      // device context it was handed, which is read back here.
      HDC dc = GetDC(dlg);
      yellow = SendMessageW(dlg, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dlg)) != 0 &&
               GetBkColor(dc) == RGB(255, 255, 0);
      ReleaseDC(dlg, dc);
      PostMessageW(dlg, WM_COMMAND, button, 0);
    });
    NMHDR hdr = {DocumentListOf(main_), static_cast<UINT_PTR>(IDC_DOCUMENT_LIST), DLN_CONFIRMDELETE};
    DocListNotify note = {};
    note.hdr = hdr;
    // The panel is shown and answered within this call, so the answer count is settled on return.
    // The result tells the list control what to do: 0 lets the deletion go ahead, 1 keeps the
    // file.
    LRESULT keep = SendMessageW(main_, WM_NOTIFY, IDC_DOCUMENT_LIST, reinterpret_cast<LPARAM>(&note));
    EXPECT_EQ(answerer.Answered(), 1);
    EXPECT_EQ(keep, button == IDOK ? 0 : 1);
    EXPECT_TRUE(yellow) << "black on yellow on a colour display";
  }
}

// The document list by stylus: a hold offers the held wallet's commands and
// never opens it; the warning names the wallet; a panel that cannot show
// deletes nothing; the wallet just closed stays selected; with nothing
// selected the commands are greyed.
class DocumentListTest : public MainWinTest {
 protected:
  void SetUp() override {
    MainWinTest::SetUp();
    // The folder, the device root and the two wallets must all be in place before the main window
    // is made, because the document list reads them when it is shown. Rows follow name order, so
    // Row(0) is Alpha and Row(1) is Beta in the tests below.
    docs_ = dir_ + L"\\My Documents";
    CreateDirectoryW(docs_.c_str(), nullptr);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", dir_.c_str());
    // The fixture's folder may be an earlier run's (process ids come back):
    // only the two wallets made here.
    RemoveWallets();
    for (const wchar_t* name : {L"\\Alpha.wal", L"\\Beta.wal"}) ASSERT_TRUE(apptest::MakeWallet(docs_ + name, L"pw"));
    ASSERT_NE(MakeMainWindow(), nullptr);
    OpenWallet(main_, L"", L"");
    ASSERT_TRUE(InDocumentListMode(main_));
    view_ = uitest::FindDescendantByClass(DocumentListOf(main_), WC_LISTVIEWW);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    MainWinTest::TearDown();
    RemoveWallets();
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
  }
  // Deletes every plain file directly in the folder, whatever its extension, and leaves subfolders
  // alone. If the folder cannot be searched it returns quietly.
  void RemoveWallets() {
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((docs_ + L"\\*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return;
    do
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((docs_ + L"\\" + fd.cFileName).c_str());
    while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  POINT Row(int i) {
    RECT r = {};
    ListView_GetItemRect(view_, i, &r, LVIR_LABEL);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Full path of the selected wallet. The buffer starts out empty, so a list that writes nothing
  // reads as no selection.
  std::wstring Selected() {
    wchar_t path[MAX_PATH] = L"";
    SendMessageW(DocumentListOf(main_), DLM_GETSELECTEDPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    return path;
  }
  std::wstring docs_;
  HWND view_ = nullptr;
};

TEST_F(DocumentListTest, HoldOffersTheHeldWalletsCommandsAndTheWarningNamesIt) {
  const std::wstring beta = docs_ + L"\\Beta.wal";
  {
    // The choosers here stand in for the user at a popup menu: they record what was offered and
    // return a queued command, 0 being a menu closed without a choice. Each has its own block so
    // that it is gone before the next one is installed.
    uitest::MenuChooser chooser({0});
    uitest::TapAndHold(view_, Row(1));
    PumpFor(100);
    ASSERT_EQ(chooser.Opened().size(), 1u) << "a hold opens a menu";
    EXPECT_TRUE(InDocumentListMode(main_)) << "and no wallet";
    EXPECT_EQ(Selected(), beta) << "the held row is the selected one";
    const auto* del = chooser.LastItem(CMD_DOCUMENT_LIST_OPERATION);
    const auto* copy = chooser.LastItem(CMD_RECOVERY_COPY);
    ASSERT_TRUE(del && copy);
    EXPECT_TRUE(del->enabled && copy->enabled);
  }
  {
    // This time Delete is chosen, which brings up the confirmation panel. Its question is read
    // while the panel is still up, and Cancel is pressed, so the file has to survive.
    uitest::MenuChooser chooser({CMD_DOCUMENT_LIST_OPERATION});
    uitest::DialogAnswerer answer;
    std::wstring question;
    answer.OnTemplate(IDD_CONFIRM_PANEL, [&](HWND dlg) {
      question = uitest::ControlText(dlg, IDC_CONFIRM_QUESTION);
      PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    uitest::TapAndHold(view_, Row(1));
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() == 1; }));
    PumpFor(50);
    EXPECT_EQ(question, L"Delete the wallet \"Beta\"?");
    EXPECT_NE(GetFileAttributesW(beta.c_str()), INVALID_FILE_ATTRIBUTES) << "Cancel keeps it";
  }
  // A panel that cannot be shown is no answer: the file stays.
  HINSTANCE library = ResourceInstance();
  SetResourceInstanceForTesting(GetModuleHandleW(nullptr));  // no template 557 there
  wchar_t path[MAX_PATH] = L"";
  wcscpy(path, beta.c_str());
  const LRESULT deleted = SendMessageW(DocumentListOf(main_), DLM_DELETEDOCUMENT, 0, reinterpret_cast<LPARAM>(path));
  // The real library is put back before the checks, so anything shown afterwards finds its
  // templates again.
  SetResourceInstanceForTesting(library);
  EXPECT_EQ(deleted, 0);
  EXPECT_NE(GetFileAttributesW(beta.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DocumentListTest, TheClosedWalletStaysSelectedAndNothingSelectedGreysTheCommands) {
  const std::wstring beta = docs_ + L"\\Beta.wal";
  uitest::Tap(view_, Row(1));
  ASSERT_TRUE(PumpUntil([&] { return !InDocumentListMode(main_); })) << "a tap opens";
  EXPECT_EQ(ToW(Ctx().wallet.GetPath()), beta);
  SendMessageW(main_, WM_COMMAND, IDOK, 0);  // the title bar's OK closes it
  ASSERT_TRUE(InDocumentListMode(main_));
  // The view is looked up again after the round trip through wallet mode, rather than trusting the
  // handle taken in SetUp.
  view_ = uitest::FindDescendantByClass(DocumentListOf(main_), WC_LISTVIEWW);
  EXPECT_EQ(Selected(), beta);

  // An index of -1 addresses all rows, and a state of 0 under the LVIS_SELECTED mask takes the
  // selection away from each.
  ListView_SetItemState(view_, -1, 0, LVIS_SELECTED);
  ASSERT_EQ(Selected(), L"");
  uitest::MenuChooser chooser({0});
  ASSERT_TRUE(MenuBarPressButton(MenuBarOf(main_), 0));
  ASSERT_EQ(chooser.Opened().size(), 1u);
  const auto* del = chooser.LastItem(CMD_DOCUMENT_LIST_OPERATION);
  const auto* copy = chooser.LastItem(CMD_RECOVERY_COPY);
  ASSERT_TRUE(del && copy);
  EXPECT_FALSE(del->enabled);
  EXPECT_FALSE(copy->enabled);
}

// Aims 15 pixels in from the right edge of the screen, halfway down the title bar. On a screen 240
// wide that is x = 225.
void TapTitleBarOk() {
  uitest::Tap(ShellTitleBarWindow(), POINT{DeviceScreenWidth() - 15, kTitleBarHeight / 2});
}

// A new wallet with a letter name and password, by taps alone: the New
// button, the device's save page and the new-password dialog typed on the
// input panel, both closed with the title bar's OK; the wallet lands in the
// documents folder and shows in the document list.
// A page left open would hold the test forever: after a while every dialog
// still up is cancelled, so the test fails instead.
void CALLBACK CancelLeftDialogs(HWND, UINT, UINT_PTR, DWORD) {
  // The timer repeats, so if cancelling one dialog uncovers another, the next round cancels that
  // one too. Each dialog found adds a failure with its title and texts to show where the test got
  // stuck.
  for (HWND w : uitest::ThreadWindows())
    if (IsWindowVisible(w) && uitest::IsDialogWindow(w)) {
      ADD_FAILURE() << "left open: " << uitest::TextOf(w) << " / " << uitest::DialogStaticTexts(w);
      PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    }
}

// The field the user taps first: its window in front, the focus in it
// (another program may have the foreground while tests run).
void TapInto(HWND dlg, int id) {
  SetForegroundWindow(dlg);
  SetActiveWindow(dlg);
  SetFocus(GetDlgItem(dlg, id));
}

TEST_F(DocumentListTest, NewWalletByTapsLandsInTheDocumentList) {
  // The dialogs run their own message loops inside the tap, and PumpUntil cannot return while one
  // is up. Firing at 8 seconds, ahead of the 10 second limit below, the watchdog gets the test out
  // of them.
  const UINT_PTR watchdog = SetTimer(nullptr, 0, 8000, CancelLeftDialogs);
  uitest::DialogAnswerer answer;
  answer.OnTemplate(kSaveDialogTemplate, [](HWND dlg) {
    TapInto(dlg, IDC_SAVE_NAME);
    uitest::TypeOnInputPanel(L"Trips");
    TapTitleBarOk();
  });
  answer.OnText(L"Choose the wallet's password", [](HWND dlg) {
    TapInto(dlg, IDC_PASSWORD);
    // The tab moves on to the second password field, so the same word is typed twice as the dialog
    // asks. The capital S needs Shift on the input panel.
    uitest::TypeOnInputPanel(L"Secret\tSecret");
    TapTitleBarOk();
  });
  answer.PressOnText(L"Add the standard categories", IDNO);
  HWND bar = MenuBarOf(main_);
  RECT newButton = MenuBarButtonRect(bar, 0);
  uitest::Tap(bar, POINT{(newButton.left + newButton.right) / 2, (newButton.top + newButton.bottom) / 2});
  const bool opened = PumpUntil([&] { return !InDocumentListMode(main_); }, 10000);
  KillTimer(nullptr, watchdog);
  ASSERT_TRUE(opened);
  const std::wstring trips = docs_ + L"\\Trips.wal";
  EXPECT_EQ(ToW(Ctx().wallet.GetPath()), trips);
  // One answer each for the save page, the new-password dialog and the question about standard
  // categories.
  EXPECT_EQ(answer.Answered(), 3);

  SendMessageW(main_, WM_COMMAND, IDOK, 0);  // closed: back to the list
  ASSERT_TRUE(InDocumentListMode(main_));
  EXPECT_EQ(Selected(), trips) << "listed, and selected as the wallet just closed";
  // A separate document opens the file with the password, after the main window has closed it.
  // This checks what was written to disk rather than what the program still holds in memory.
  WalletDocument reopened;
  EXPECT_EQ(reopened.Open(U(trips.c_str()), u"Secret"), OpenResult::Opened) << "the password typed with Shift";
}

// ---- Navigation bar and category menu -------------------------------------------

TEST_F(MainWinTest, LongTitleEndsInTwoDotsWithinHalfTheScreen) {
  ASSERT_NE(MakeMainWindow(), nullptr);
  HWND nav = NavBarOf(main_);
  SetNavTexts(nav, L"Short", ResourceText(IDS_NAV_UNLOCKED).c_str());
  EXPECT_EQ(NavTitle(nav), L"Short");
  // Sixty copies of a wide letter cannot fit in half the screen, so the title must be cut whatever
  // the exact font. The null status in the next call means that text is to be left as it was.
  std::wstring long_title(60, L'W');
  SetNavTexts(nav, long_title.c_str(), nullptr);
  std::wstring shown = NavTitle(nav);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 2), L"..");
  EXPECT_LT(shown.size(), long_title.size());
  HDC dc = GetDC(nav);
  // The width depends on the font, so the bar's text is measured in the application font. The
  // limit is half the screen less 10, which is 110 pixels on a screen 240 wide. The old font is
  // selected back before the context is released.
  HGDIOBJ old = SelectObject(dc, GetAppFont(0));
  SIZE size = {};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nav, dc);
  EXPECT_LE(size.cx, DeviceScreenWidth() / 2 - 10);
  EXPECT_EQ(NavStatus(nav), ResourceText(IDS_NAV_UNLOCKED)) << "the status stays when only the title changes";
}

TEST_F(MainWinTest, CategoryMenuOfAWalletWithoutCategoriesHasOneItem) {
  ASSERT_NE(MakeMainWindow(), nullptr);
  path_ = Path(L"Empty.wal");
  ASSERT_TRUE(apptest::MakeWallet(path_, L"pw"));
  ASSERT_EQ(OpenWallet(main_, path_.c_str(), L"pw"), 1);
  PumpFor(50);
  HWND tree = CategoryTreeOf(main_);
  HTREEITEM root = TreeView_GetRoot(tree);
  EXPECT_EQ(TreeItemText(tree, root), L"Empty");
  EXPECT_EQ(TreeView_GetChild(tree, root), nullptr);
  EXPECT_FALSE(Expanded(tree, root)) << "no categories: the root stays collapsed";

  std::vector<std::vector<std::pair<UINT, std::wstring>>> menus;
  // Copies each item's command and text while the menu exists, then returns 0 for no choice. The
  // texts must be taken here, because the menu may be gone by the time the checks run.
  SetPopupChooserForTesting([&](HMENU menu, POINT) -> UINT {
    std::vector<std::pair<UINT, std::wstring>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[80] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 80, MF_BYPOSITION);
      items.emplace_back(GetMenuItemID(menu, i), text);
    }
    menus.push_back(items);
    return 0;
  });
  PostMessageW(main_, WM_COMMAND, CMD_CATEGORY_TITLE, 0);
  ASSERT_TRUE(PumpUntil([&] { return !menus.empty(); }));
  ASSERT_EQ(menus[0].size(), 1u) << "no separator";
  EXPECT_EQ(menus[0][0].first, 1u);
  EXPECT_EQ(menus[0][0].second, ResourceText(IDS_NAV_CATEGORIES));
  EXPECT_TRUE(IsWindowVisible(tree)) << "nothing chosen: nothing happens";
}

TEST_F(MainWinTest, CategoryMenuShowsTheCardListAndAsksForAProtectedOne) {
  OpenSample(true);
  uitest::MenuChooser chooser;
  // Bank, Travel, Web by name: Travel is item 1001, Bank 1000.
  chooser.Queue(1001);
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  ASSERT_EQ(chooser.Opened().size(), 1u);
  // Four entries: the way back to the category view, then the three categories. Categories are
  // numbered from 1000 in name order, so Bank is 1000, Travel 1001 and Web 1002, and the tests
  // queue these numbers.
  ASSERT_EQ(chooser.Opened()[0].size(), 4u);
  EXPECT_EQ(chooser.Opened()[0][1].text, L"Bank");
  EXPECT_EQ(NavTitle(NavBarOf(main_)), L"Travel");
  EXPECT_FALSE(IsWindowVisible(tree_));
  EXPECT_EQ(CurrentSelection(main_).categoryId, ids_.travel);
  EXPECT_EQ(CurrentSelection(main_).categoryItem, Category(ids_.travel));
  ASSERT_EQ(ListView_GetItemCount(list), 3);
  EXPECT_EQ(CardOfListItem(list, 0), ids_.alpha);
  EXPECT_EQ(CardOfListItem(list, 2), ids_.zeta);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(focus_.Last(), list);

  // A protected category while locked: a refused password keeps the view,
  // and the title goes back to the one that names it.
  {
    PromptAnswerer answers({L""});
    chooser.Queue(1000);
    PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return answers.prompts == 1; }));
    // The prompt has been counted, but its refusal still has to work its way through the window,
    // so the unchanged title and list are checked after a pause.
    PumpFor(100);
    EXPECT_EQ(NavTitle(NavBarOf(main_)), L"Travel");
    EXPECT_EQ(CurrentSelection(main_).categoryId, ids_.travel);
    EXPECT_EQ(ListView_GetItemCount(list), 3);
  }
  {
    PromptAnswerer answers({L"pw"});
    // The same choice with the right password. It unlocks the whole wallet, not just this
    // category, which is why the wallet is locked again further down.
    chooser.Queue(1000);
    PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return CurrentSelection(main_).categoryId == ids_.bank; }));
    EXPECT_FALSE(Ctx().wallet.IsLocked());
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(CardOfListItem(list, 0), ids_.current) << "names compared without case";
  }
  // Item 1: back to the category view.
  chooser.Queue(1);
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tree_) != FALSE; }));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(NavTitle(NavBarOf(main_)), ResourceText(IDS_NAV_CATEGORIES));

  // The same from the tree: the title stays "Categories" over the tree.
  Ctx().wallet.Lock();
  PumpFor(100);
  {
    PromptAnswerer answers({L""});
    chooser.Queue(1000);
    PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return answers.prompts == 1; }));
    PumpFor(100);
    EXPECT_EQ(NavTitle(NavBarOf(main_)), ResourceText(IDS_NAV_CATEGORIES));
    EXPECT_TRUE(IsWindowVisible(tree_));
  }
}

TEST_F(MainWinTest, LockingInCardViewReturnsToTheCollapsedTree) {
  OpenSample();
  ASSERT_FALSE(Ctx().wallet.IsLocked());
  // Both categories are opened first so that the collapse after locking can be seen. With closed
  // ones the later checks would pass without anything having happened.
  TreeView_Expand(tree_, Category(ids_.travel), TVE_EXPAND);
  TreeView_Expand(tree_, Category(ids_.bank), TVE_EXPAND);
  uitest::MenuChooser chooser({1001});
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(CardListOf(main_)) != FALSE; }));
  EXPECT_EQ(MenuBarButtonImage(MenuBarOf(main_), CMD_LOCK), 0);

  // The wallet is locked directly and not through a menu command, so the window must notice the
  // change by itself. It does so through messages, hence the wait.
  Ctx().wallet.Lock();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tree_) != FALSE; }));
  PumpFor(50);
  EXPECT_FALSE(IsWindowVisible(CardListOf(main_)));
  EXPECT_EQ(NavTitle(NavBarOf(main_)), ResourceText(IDS_NAV_CATEGORIES));
  EXPECT_EQ(NavStatus(NavBarOf(main_)), ResourceText(IDS_NAV_LOCKED));
  EXPECT_FALSE(Expanded(tree_, Category(ids_.travel)));
  EXPECT_FALSE(Expanded(tree_, Category(ids_.bank)));
  EXPECT_TRUE(Expanded(tree_, root_));
  EXPECT_EQ(MenuBarButtonImage(MenuBarOf(main_), CMD_LOCK), 1);
  EXPECT_EQ(focus_.Last(), tree_);
}

// ---- Tree ---------------------------------------------------------------------------

TEST_F(MainWinTest, LockedProtectedCategoryAsksBeforeItExpands) {
  OpenSample(true);
  HTREEITEM bank = Category(ids_.bank);
  HTREEITEM travel = Category(ids_.travel);
  POINT button = {};
  // Found once for all the cases. Bank is the first category, so no expanded item above it can
  // shift its row.
  ASSERT_TRUE(ButtonPoint(tree_, bank, &button));

  // The order matters: the row with the right password comes last, because it unlocks the wallet
  // and leaves Bank expanded, after which a tap would no longer ask.
  struct Case {
    const wchar_t* how;
    bool byButton;
    const wchar_t* answer;
    bool expands;
  } cases[] = {
      {L"label, refused", false, L"", false},
      {L"button, refused", true, L"", false},
      {L"button, wrong then refused", true, L"x", false},
      {L"label, right", false, L"pw", true},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> answers = {c.answer};
    // After a wrong password the prompt comes back, so this case needs a second answer, the
    // refusal.
    if (std::wstring(c.answer) == L"x") answers.push_back(L"");
    PromptAnswerer prompt(answers);
    uitest::Tap(tree_, c.byButton ? button : LabelCentre(tree_, bank));
    ASSERT_TRUE(PumpUntil([&] { return prompt.prompts >= 1; })) << c.how;
    PumpFor(150);
    EXPECT_EQ(Expanded(tree_, bank), c.expands) << c.how;
    EXPECT_EQ(Ctx().wallet.IsLocked(), !c.expands) << c.how;
  }
  // Unlocked now: an unprotected one never asks, and a tap toggles it.
  PromptAnswerer none;
  // Bank is expanded by now and has pushed Travel down, so the label position is worked out afresh
  // for each tap and not kept from the start.
  uitest::Tap(tree_, LabelCentre(tree_, travel));
  ASSERT_TRUE(PumpUntil([&] { return Expanded(tree_, travel); }));
  uitest::Tap(tree_, LabelCentre(tree_, travel));
  ASSERT_TRUE(PumpUntil([&] { return !Expanded(tree_, travel); }));
  EXPECT_EQ(none.prompts, 0);

  // Locked again: the unprotected category expands without a question.
  Ctx().wallet.Lock();
  PumpFor(50);
  EXPECT_FALSE(Expanded(tree_, bank));
  POINT travelButton = {};
  // Locking collapsed Bank and moved Travel's row up again, so its button is searched for here,
  // after the lock.
  ASSERT_TRUE(ButtonPoint(tree_, travel, &travelButton));
  uitest::Tap(tree_, travelButton);
  ASSERT_TRUE(PumpUntil([&] { return Expanded(tree_, travel); }));
  EXPECT_EQ(none.prompts, 0);
}

TEST_F(MainWinTest, RootCannotBeCollapsed) {
  OpenSample();
  ASSERT_TRUE(Expanded(tree_, root_));
  TreeView_SelectItem(tree_, root_);
  SetFocus(tree_);
  // Left and minus are the tree control's own collapse keys. They are sent to the control
  // directly, so the test covers its built-in handling and not a command of the main window.
  for (WPARAM key : {static_cast<WPARAM>(VK_LEFT), static_cast<WPARAM>(VK_SUBTRACT)}) {
    SendMessageW(tree_, WM_KEYDOWN, key, 0);
    PumpFor(30);
    EXPECT_TRUE(Expanded(tree_, root_)) << key;
  }
  SendMessageW(tree_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(LabelCentre(tree_, root_).x, LabelCentre(tree_, root_).y));
  PumpFor(30);
  EXPECT_TRUE(Expanded(tree_, root_)) << "double tap";
  // A category collapses by the same key.
  HTREEITEM travel = Category(ids_.travel);
  // The counterpart to the root: the same key does collapse a category, which shows that the key
  // reaches the control and the root's refusal is a real one.
  TreeView_Expand(tree_, travel, TVE_EXPAND);
  TreeView_SelectItem(tree_, travel);
  SendMessageW(tree_, WM_KEYDOWN, VK_LEFT, 0);
  PumpFor(30);
  EXPECT_FALSE(Expanded(tree_, travel));
}

TEST_F(MainWinTest, TapAndEnterOpenCardsAndTheRootDoesNothing) {
  OpenSample();
  HTREEITEM travel = Category(ids_.travel);
  TreeView_Expand(tree_, travel, TVE_EXPAND);
  HTREEITEM beta = FindCardItem(tree_, ids_.beta);
  uitest::Tap(tree_, LabelCentre(tree_, beta));
  ASSERT_TRUE(PumpUntil([] { return g_viewed != 0; }));
  EXPECT_EQ(g_viewed, ids_.beta);
  EXPECT_EQ(CurrentSelection(main_).cardId, ids_.beta);
  EXPECT_EQ(CurrentSelection(main_).cardItem, beta);

  g_viewed = 0;
  HTREEITEM zeta = FindCardItem(tree_, ids_.zeta);
  TreeView_SelectItem(tree_, zeta);
  SetFocus(tree_);
  SendMessageW(tree_, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([] { return g_viewed != 0; }));
  EXPECT_EQ(g_viewed, ids_.zeta);

  g_viewed = 0;
  uitest::Tap(tree_, LabelCentre(tree_, root_));
  // Nothing is expected, so there is no condition to wait for. A fixed pause gives a wrongly
  // opened card the time to show up.
  PumpFor(100);
  EXPECT_EQ(g_viewed, 0u);
  EXPECT_TRUE(Expanded(tree_, root_));

  // The card list: a tap on a card opens it with its tree item.
  uitest::MenuChooser chooser({1001});
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  RECT rc = {};
  // LVM_GETITEMRECT reads the wanted part of the item from rc.left before it overwrites the
  // rectangle, so LVIR_ICON has to be put there first. Item 1 is Beta, second in name order.
  rc.left = LVIR_ICON;
  SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc));
  uitest::Tap(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
  ASSERT_TRUE(PumpUntil([] { return g_viewed != 0; }));
  EXPECT_EQ(g_viewed, ids_.beta);
  // The card was opened from the list, but the selection must also name its item in the hidden
  // tree, the same handle the tap in the tree gave.
  EXPECT_EQ(CurrentSelection(main_).cardItem, beta);
  EXPECT_EQ(CurrentSelection(main_).cardIndex, 1);
  g_viewed = 0;
  ListView_SetItemState(list, 2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([] { return g_viewed != 0; }));
  EXPECT_EQ(g_viewed, ids_.zeta);
}

TEST_F(MainWinTest, TapAndHoldTracksTheContextMenus) {
  OpenSample();
  HTREEITEM travel = Category(ids_.travel);
  TreeView_Expand(tree_, travel, TVE_EXPAND);
  HTREEITEM alpha = FindCardItem(tree_, ids_.alpha);
  uitest::MenuChooser chooser;
  struct Case {
    HTREEITEM item;
    UINT expectItem;
  } cases[] = {{root_, CMD_NEW_CATEGORY}, {travel, CMD_DELETE_CATEGORY}, {alpha, CMD_CUT_CARD}};
  for (const Case& c : cases) {
    // The chooser keeps all menus opened so far, so a new one is recognised by the count going up
    // and not by the list being filled.
    size_t before = chooser.Opened().size();
    uitest::RightClick(tree_, LabelCentre(tree_, c.item));
    ASSERT_TRUE(PumpUntil([&] { return chooser.Opened().size() > before; })) << c.expectItem;
    EXPECT_NE(chooser.LastItem(c.expectItem), nullptr) << c.expectItem;
    EXPECT_EQ(TreeView_GetSelection(tree_), c.item);
  }
  // The category menu greys paste while the clipboard holds no card.
  if (OpenClipboard(nullptr)) {
    // Whatever other programs or tests left on the clipboard is cleared, so Paste has nothing to
    // offer and must be grey.
    EmptyClipboard();
    CloseClipboard();
  }
  uitest::RightClick(tree_, LabelCentre(tree_, travel));
  // Three menus from the loop and this one. The count of 5 further down follows on from it, so a
  // step added in between changes both.
  ASSERT_TRUE(PumpUntil([&] { return chooser.Opened().size() == 4; }));
  ASSERT_NE(chooser.LastItem(CMD_PASTE_CARD), nullptr);
  EXPECT_FALSE(chooser.LastItem(CMD_PASTE_CARD)->enabled);
  EXPECT_EQ(CurrentSelection(main_).categoryId, ids_.travel);
  EXPECT_EQ(CurrentSelection(main_).categoryItem, travel);
  EXPECT_EQ(CurrentSelection(main_).cardId, 0u) << "cleared by the gesture";

  // The chosen command reaches the main window; the card is the current one.
  chooser.Queue(CMD_COPY_CARD);
  uitest::RightClick(tree_, LabelCentre(tree_, alpha));
  ASSERT_TRUE(PumpUntil([&] { return chooser.Opened().size() == 5; }));
  EXPECT_EQ(CurrentSelection(main_).cardId, ids_.alpha);
  EXPECT_EQ(CurrentSelection(main_).categoryId, 0u);

  // In the card list: menu 115 with that card current.
  chooser.Queue(1001);
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  RECT rc = {};
  rc.left = LVIR_ICON;
  SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc));
  // Choosing Travel opened a menu of its own, so the count is taken again just before the click.
  size_t before = chooser.Opened().size();
  uitest::RightClick(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return chooser.Opened().size() > before; }));
  EXPECT_NE(chooser.LastItem(CMD_DELETE_CARD), nullptr);
  EXPECT_EQ(CurrentSelection(main_).cardId, ids_.zeta);
  EXPECT_EQ(CurrentSelection(main_).cardIndex, 2);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
}

// While a hold's menu is open the held item is drawn selected and the menu
// opens below it, so its name stays readable (tree and card list).
TEST_F(MainWinTest, HeldItemIsHighlightedAndStaysInSightUnderItsMenu) {
  OpenSample();
  HTREEITEM travel = Category(ids_.travel);
  // The selection is put on the root first, so a highlight on Travel during the hold can only come
  // from the hold itself.
  TreeView_SelectItem(tree_, root_);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  HWND view = tree_;
  RECT held = {};  // client coordinates of the held item's label
  int menus = 0;
  // Runs at the moment the menu would be on screen, the only time the held item's look can be
  // judged. It reads view and held by reference, so both must be set to the item in question
  // before each hold.
  const PopupChooser check = [&](HMENU, POINT at) -> UINT {
    ++menus;
    RECT screen = held;
    // A rectangle is two points in memory, so the count of 2 converts both corners in one call.
    MapWindowPoints(view, HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);
    EXPECT_GE(at.y, screen.bottom) << "menu " << menus << " opens over the item";
    int marked = 0, all = 0;
    // The outermost pixels are left out because a border may run there. The letters are drawn in
    // another colour, so more than half of the pixels, not all, must be the highlight.
    for (int y = held.top + 1; y < held.bottom - 1; ++y)
      for (int x = held.left + 1; x < held.right - 1; ++x, ++all) {
        POINT p = {x, y};
        ClientToScreen(view, &p);
        if (uitest::DevicePixel(p.x, p.y) == highlight) ++marked;
      }
    EXPECT_GT(marked, all / 2) << "menu " << menus << ": highlighted pixels " << marked << " of " << all;
    return 0;
  };
  SetPopupChooserForTesting(check);
  TreeView_GetItemRect(tree_, travel, &held, TRUE);
  uitest::TapAndHold(tree_, LabelCentre(tree_, travel));
  EXPECT_TRUE(PumpUntil([&] { return menus == 1; }));

  HWND list = CardListOf(main_);
  {
    // This chooser replaces the checking one just long enough to pick Travel from the category
    // menu. The block ends it before the check is installed again below.
    uitest::MenuChooser chooser({1001});
    PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) && ListView_GetItemCount(list) == 3; }));
  }
  // The list is held while the focus is elsewhere, the case in which a list view would normally
  // paint its selection grey.
  SetFocus(NavBarOf(main_));
  SetPopupChooserForTesting(check);
  view = list;
  ListView_GetItemRect(list, 2, &held, LVIR_LABEL);
  RECT icon = {};
  ListView_GetItemRect(list, 2, &icon, LVIR_ICON);
  uitest::TapAndHold(list, POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
  EXPECT_TRUE(PumpUntil([&] { return menus == 2; }));
  // The check refers to locals of this test, so it is taken out before they go.
  SetPopupChooserForTesting(nullptr);
}

TEST_F(MainWinTest, NewButtonToolTipFollowsTheSelection) {
  OpenSample();
  HWND bar = MenuBarOf(main_);
  ASSERT_NE(bar, nullptr);
  TreeView_SelectItem(tree_, root_);
  EXPECT_EQ(MenuBarToolTip(bar, 0), ResourceText(IDS_TIP_NEW_CATEGORY));
  TreeView_SelectItem(tree_, Category(ids_.web));
  EXPECT_EQ(MenuBarToolTip(bar, 0), ResourceText(IDS_TIP_NEW_CARD));
}

// Blue pixels (a card's label drawn in its colour) in a rectangle of a window.
int BluePixels(HWND hwnd, RECT rc) {
  // The rectangle is in client coordinates. The limits accept shades near pure blue, such as
  // smoothed letter edges, and leave out white (red and green too high) and black (blue too low).
  int count = 0;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      POINT p = {x, y};
      ClientToScreen(hwnd, &p);
      COLORREF c = uitest::DevicePixel(p.x, p.y);
      if (GetBValue(c) > 180 && GetRValue(c) < 90 && GetGValue(c) < 90) ++count;
    }
  return count;
}

TEST_F(MainWinTest, CardsAreBlueExceptBelowEightBitsPerPixel) {
  for (const wchar_t* device : {L"240x320x16", L"240x320x4"}) {
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", device);
    // Whether the tree colours its cards is remembered, and SetUp's reset came before this device
    // was chosen. Without another reset the second device would use the answer of the first.
    ResetTreeColouringForTesting();
    OpenSample();
    HTREEITEM travel = Category(ids_.travel);
    TreeView_Expand(tree_, travel, TVE_EXPAND);
    // A selected label is painted in the highlight colours, so the selection is moved away from
    // the card whose blue is to be counted.
    TreeView_SelectItem(tree_, root_);
    RedrawWindow(tree_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT rc = {};
    TreeView_GetItemRect(tree_, FindCardItem(tree_, ids_.alpha), &rc, TRUE);
    bool deep = DeviceBitsPerPixel() >= 8;
    if (deep)
      EXPECT_GT(BluePixels(tree_, rc), 0) << device;
    else
      EXPECT_EQ(BluePixels(tree_, rc), 0) << device;
    EXPECT_EQ(ColourDisplayFlag() != 0, deep) << device;
    EXPECT_EQ(TreeColouring(), deep) << device;
    DestroyWindow(main_);
    main_ = nullptr;
    // The next pass deletes and remakes the same Sample.wal, so the wallet must not still be open
    // on it.
    Ctx().wallet.Close();
    uitest::PumpPending();
    ShellResetForTesting();
  }
}

// The selected item stays marked in the highlight colour while the focus is
// elsewhere (the desktop greys it to near nothing).
TEST_F(MainWinTest, SelectionStaysVisibleWithoutTheFocus) {
  OpenSample();
  HTREEITEM travel = Category(ids_.travel);
  TreeView_SelectItem(tree_, travel);
  SetFocus(NavBarOf(main_));
  RedrawWindow(tree_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT rc = {};
  TreeView_GetItemRect(tree_, travel, &rc, TRUE);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  int marked = 0, all = 0;
  for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
    for (int x = rc.left + 1; x < rc.right - 1; ++x, ++all) {
      POINT p = {x, y};
      ClientToScreen(tree_, &p);
      if (uitest::DevicePixel(p.x, p.y) == highlight) ++marked;
    }
  EXPECT_GT(marked, all / 2) << "highlighted pixels " << marked << " of " << all;

  // With the focus, no dotted frame runs round (and into) the label.
  SetFocus(tree_);
  RedrawWindow(tree_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Walks the top and bottom rows of the label. A dotted focus frame would leave some of these
  // pixels in another colour, so all of them must match the highlight, not just most.
  int frame = 0, plain = 0;
  for (int x = rc.left; x < rc.right; ++x)
    for (LONG y : {rc.top, rc.bottom - 1}) {
      ++frame;
      POINT p = {x, y};
      ClientToScreen(tree_, &p);
      if (uitest::DevicePixel(p.x, p.y) == highlight) ++plain;
    }
  EXPECT_EQ(plain, frame) << "the label's edge is dotted";
}

// The same for the card list, whose control would paint its selection grey
// without the focus; a list with no cards says how to add one.
TEST_F(MainWinTest, CardListSelectionStaysVisibleAndAnEmptyListSaysSo) {
  OpenSample();
  uitest::MenuChooser chooser;
  HWND list = CardListOf(main_);
  // Reading the screen is slow under Wine: counting stops at `enough`.
  auto count = [&](RECT rc, const std::function<bool(COLORREF)>& is, int enough = INT_MAX) {
    int n = 0;
    // The limit is tested between rows, so the result may pass it by up to a row's width. Callers
    // can rely on at least `enough`, not on the exact number.
    for (int y = rc.top; y < rc.bottom && n < enough; ++y)
      for (int x = rc.left; x < rc.right; ++x) {
        POINT p = {x, y};
        ClientToScreen(list, &p);
        if (is(uitest::DevicePixel(p.x, p.y))) ++n;
      }
    return n;
  };
  chooser.Queue(1001);  // Travel
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) && ListView_GetItemCount(list) == 3; }));
  ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(NavBarOf(main_));
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT label = {};
  ListView_GetItemRect(list, 1, &label, LVIR_LABEL);
  // Trims a pixel from every side before the area is computed, so the total and the count refer to
  // the same pixels.
  InflateRect(&label, -1, -1);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const int all = (label.right - label.left) * (label.bottom - label.top);
  const int marked = count(label, [&](COLORREF c) { return c == highlight; });
  EXPECT_GT(marked, all / 2) << "highlighted pixels " << marked << " of " << all;

  chooser.Queue(1002);  // Web, no cards
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  // The list is already visible from Travel, so visibility would be true at once. The change of
  // category is what shows that the new choice has arrived.
  ASSERT_TRUE(PumpUntil([&] { return CurrentSelection(main_).categoryId == ids_.web; }));
  ASSERT_EQ(ListView_GetItemCount(list), 0);
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT band = {};  // the top of the list, where the hint goes
  GetClientRect(list, &band);
  band.bottom = band.top + 64;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // With no rows to draw, pixels that differ from the window colour in this band come from the
  // hint. Fifty are enough to tell a text from a stray mark.
  EXPECT_GE(count(band, [&](COLORREF c) { return c != window; }, 50), 50) << "no hint drawn";
}

TEST_F(MainWinTest, MenuBarsCarryTheCommandTable) {
  OpenSample();
  HWND bar = MenuBarOf(main_);
  ASSERT_EQ(MenuBarButtonCount(bar), 3);
  EXPECT_EQ(MenuBarButtonCommand(bar, 0), CMD_NEW);
  EXPECT_EQ(MenuBarButtonText(bar, 0), ResourceText(IDS_MB_NEW));
  EXPECT_EQ(MenuBarButtonCommand(bar, 2), CMD_LOCK);
  const UINT categoryView[] = {CMD_NEW_CATEGORY, CMD_FIND, CMD_FIND_NEXT, CMD_WALLET_INFO, CMD_CHANGE_PASSWORD,
                               CMD_EXPORT, CMD_OPTIONS, CMD_ABOUT, CMD_CLOSE, CMD_EXIT};
  const UINT cardView[] = {CMD_NEW_CARD, CMD_PASTE_CARD, CMD_RECEIVE_CARD, CMD_FIND, CMD_CATEGORY_PROPERTIES,
                           CMD_EXPORT, CMD_CLOSE, CMD_EXIT};
  uitest::MenuChooser chooser;
  HMENU popup = MenuBarGetSubMenu(bar, 0);
  ASSERT_NE(popup, nullptr);
  // GetMenuState gives -1 for a command the menu does not have, so this tests that each one is
  // present, whether greyed or not.
  for (UINT id : categoryView) EXPECT_NE(GetMenuState(popup, id, MF_BYCOMMAND), static_cast<UINT>(-1)) << id;

  chooser.Queue(1001);
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(CardListOf(main_)) != FALSE; }));
  // The card view has commands of its own, so the bar and its popup are fetched again and not
  // reused from the tree.
  bar = MenuBarOf(main_);
  popup = MenuBarGetSubMenu(bar, 0);
  ASSERT_NE(popup, nullptr);
  for (UINT id : cardView) EXPECT_NE(GetMenuState(popup, id, MF_BYCOMMAND), static_cast<UINT>(-1)) << id;
  EXPECT_EQ(MenuBarButtonCommand(bar, 2), CMD_LOCK);

  for (UINT menuId : {IDM_CARD_CONTEXT, IDM_ROOT_CONTEXT, IDM_CATEGORY_CONTEXT}) {
    HMENU menu = LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(menuId));
    ASSERT_NE(menu, nullptr) << menuId;
    // A menu resource holds its popup as the first entry, and that popup is what gets shown at the
    // pointer. A resource without it would load but could not be used as a context menu.
    EXPECT_NE(GetSubMenu(menu, 0), nullptr) << menuId;
    DestroyMenu(menu);
  }
}

// The commands whose work is not in this program yet are greyed wherever
// they are offered: the menu bars' menus and every tap-and-hold menu, each
// opened the way a person opens it.
TEST_F(MainWinTest, CommandsNotYetBuiltAreGreyedInEveryMenu) {
  const UINT notBuilt[] = {CMD_FIND,         CMD_FIND_ALT,    CMD_FIND_NEXT, CMD_OPTIONS, CMD_ABOUT,
                           CMD_BEAM_CARD,    CMD_RECEIVE_CARD, CMD_NEW_CARD};
  OpenSample();
  ASSERT_EQ(Ctx().wallet.CheckPassword(u"pw"), 1);
  uitest::MenuChooser chooser;
  // Runs an action and waits until it has led to a new recorded menu. The label names the place
  // that failed, as all the waits would otherwise read alike.
  auto opened = [&](const char* where, const std::function<void()>& open) {
    const size_t before = chooser.Opened().size();
    open();
    ASSERT_TRUE(PumpUntil([&] { return chooser.Opened().size() > before; })) << where;
  };
  EXPECT_TRUE(MenuBarIsButtonEnabled(MenuBarOf(main_), CMD_NEW)) << "New of the tree also makes categories";
  opened("category view menu bar", [&] { MenuBarPressButton(MenuBarOf(main_), 0); });
  HTREEITEM travel = Category(ids_.travel);
  TreeView_Expand(tree_, travel, TVE_EXPAND);
  opened("root", [&] { uitest::RightClick(tree_, LabelCentre(tree_, root_)); });
  opened("category", [&] { uitest::RightClick(tree_, LabelCentre(tree_, travel)); });
  opened("card in the tree", [&] { uitest::RightClick(tree_, LabelCentre(tree_, FindCardItem(tree_, ids_.alpha))); });

  chooser.Queue(1001);
  opened("category menu", [&] { PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0); });
  HWND list = CardListOf(main_);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list) != FALSE; }));
  EXPECT_FALSE(MenuBarIsButtonEnabled(MenuBarOf(main_), CMD_NEW)) << "New of the card view makes only cards";
  opened("card view menu bar", [&] { MenuBarPressButton(MenuBarOf(main_), 0); });
  RECT rc = {};
  rc.left = LVIR_ICON;
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
  opened("card in the list",
         [&] { uitest::RightClick(list, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}); });

  std::vector<UINT> seen;
  for (const auto& menu : chooser.Opened())
    for (const auto& item : menu)
      for (UINT id : notBuilt)
        if (item.command == id) {
          EXPECT_FALSE(item.enabled) << id << " " << std::string(item.text.begin(), item.text.end());
          seen.push_back(id);
        }
  // The loop above passes trivially for a command found in no menu, so each one must also have
  // been seen at least once. CMD_FIND_ALT is exempt from this, but is still checked for being grey
  // where it does appear.
  for (UINT id : notBuilt) {
    if (id == CMD_FIND_ALT) continue;
    EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << id << " offered somewhere";
  }
}

TEST_F(MainWinTest, CustomFormsThatCannotBeLoadedAreReported) {
  ASSERT_NE(MakeMainWindow(), nullptr);
  // A plain name that does not exist and one that climbs out of the folder. In both cases the
  // message must give the name as stored along with the program's folder, and the wallet must open
  // all the same.
  for (const char16_t* name : {u"missing.ccd", u"..\\outside.ccd"}) {
    path_ = Path(L"Forms.wal");
    {
      DeleteFileW(path_.c_str());
      WalletDocument doc;
      ASSERT_EQ(doc.Open(ToU(path_), u"pw"), OpenResult::Created);
      CustomFormsSettings forms;
      forms.useCustomForms = 1;
      for (size_t i = 0; name[i]; ++i) forms.formsFileName[i] = name[i];
      ASSERT_TRUE(doc.PutSettings(nullptr, nullptr, &forms));
      doc.Close();
    }
    PromptAnswerer boxes;
    ASSERT_EQ(OpenWallet(main_, path_.c_str(), L"pw"), 1);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }));
    EXPECT_NE(boxes.boxes[0].find(W(name)), std::wstring::npos) << boxes.boxes[0];
    EXPECT_NE(boxes.boxes[0].find(ProgramFolder()), std::wstring::npos) << "the full path";
    EXPECT_TRUE(Ctx().wallet.IsOpen()) << "the wallet stays open without custom forms";
    // Both rounds use the same path, and the next one begins by deleting the file, so the wallet
    // is closed first.
    Ctx().wallet.Close();
    PumpFor(20);
  }
}

// ---- Pictures for the documentation ------------------------------------------

// With SB_MAINWIN_SCREENSHOTS set to a folder, saves the document list, the
// sample tree with its protected category, a card list and the password
// prompt as the 240 x 320 device shows them.
TEST_F(MainWinTest, Screenshots) {
  wchar_t dir[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"SB_MAINWIN_SCREENSHOTS", dir, MAX_PATH)) GTEST_SKIP() << "no folder given";
  auto save = [&](const wchar_t* file) {
    // The pause lets painting and pending messages settle, so the picture does not catch a
    // half-drawn window.
    uitest::PumpFor(400);
    EXPECT_TRUE(uitest::SaveDeviceScreenPng(std::wstring(dir) + L"\\" + file)) << file;
  };
  std::wstring root = dir_ + L"\\device";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW((root + L"\\My Documents").c_str(), nullptr);
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", root.c_str());
  // Household.wal is there to give the document list a second entry. Its ids are filled in because
  // MakeSample needs somewhere to put them, and are not used.
  SampleIds other;
  ASSERT_TRUE(MakeSample(root + L"\\My Documents\\Sample.wal", &ids_));
  ASSERT_TRUE(MakeSample(root + L"\\My Documents\\Household.wal", &other));

  ASSERT_NE(MakeMainWindow(), nullptr);
  OpenWallet(main_, L"", L"");
  ASSERT_TRUE(InDocumentListMode(main_));
  save(L"document_list.png");

  path_ = root + L"\\My Documents\\Sample.wal";
  ASSERT_EQ(OpenWallet(main_, path_.c_str(), L""), 1);
  LeaveDocumentList(main_);
  ShowCategoryView(main_);
  PumpFor(100);
  tree_ = CategoryTreeOf(main_);
  TreeView_Expand(tree_, FindCategoryItem(tree_, ids_.travel), TVE_EXPAND);
  TreeView_SelectItem(tree_, FindCategoryItem(tree_, ids_.travel));
  save(L"category_tree.png");

  {
    uitest::DialogAnswerer answerer;
    // The picture is taken from inside the callback, while the prompt is up. Cancel is posted
    // afterwards, so the wallet stays locked until CheckPassword below.
    answerer.OnText(ResString(IDS_PROMPT_UNLOCK), [&](HWND dlg) {
      save(L"password_prompt_unlock.png");
      PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    uitest::Tap(tree_, LabelCentre(tree_, FindCategoryItem(tree_, ids_.bank)));
    PumpUntil([&] { return answerer.Answered() == 1; }, 8000);
    PumpFor(200);
  }
  ASSERT_EQ(Ctx().wallet.CheckPassword(u"pw"), 1);
  uitest::MenuChooser chooser({1001});
  PostMessageW(main_, MSG_CATEGORY_MENU, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(CardListOf(main_)) != FALSE; }));
  save(L"card_list.png");
  // MainWinTest does not clear this variable itself, so later tests would otherwise see this
  // test's device folder.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE_ROOT", nullptr);
}

}  // namespace
}  // namespace sb
