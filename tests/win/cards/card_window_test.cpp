// The card window under Wine: the sheet and its pages, the viewer's rows in
// each layout, masked values and their toggle, link taps, the field editor's
// three editors, a new card's name edit, and the OK, Delete and Cancel paths
// as the owner sees them.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "cards/card_commands.h"
#include "cards/card_host.h"
#include "cards/card_window.h"
#include "cards/fields_page.h"
#include "card_model/card_buffer.h"
#include "cards/value_clipboard.h"
#include "gtest/gtest.h"
#include "platform/autocap_edit.h"
#include "platform/dialog_tag.h"
#include "platform/menu_bar.h"
#include "platform/popup_menu.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store/field_buffer.h"
#include "tests/win/app/app_fixture.h"
#include "tests/win/harness/recording_launcher.h"
#include "tests/win/harness/ui_harness.h"
#include "ui/fonts.h"
#include "ui/resources.h"

namespace sb {
namespace {

using uitest::PumpFor;
using uitest::PumpUntil;

// Plain globals, because a window procedure and the captureless host callbacks have no way to
// reach the fixture. SetUp resets them for each test.
std::vector<std::pair<WPARAM, LPARAM>> g_done;  // MSG_CARD_DONE as the owner got it
bool g_hyperlinks = true;
std::vector<std::wstring> g_calls;              // numbers dialled
bool g_phone = true;
unsigned g_copySeconds = 30;

// The clipboard's text, or "(none)" when it holds none.
std::wstring ClipboardText() {
  // The two bracketed answers differ so that a clipboard that would not open is not mistaken for
  // one that was emptied.
  std::wstring text = L"(none)";
  if (!OpenClipboard(nullptr)) return L"(cannot open)";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

void PutClipboardText(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The size counts the terminator, which readers of CF_UNICODETEXT rely on to find the end.
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(block), text, bytes);
  GlobalUnlock(block);
  // On success the system owns the block, so it must not be freed here.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

// Only notes the message and leaves the card window alone. That is why the window stays open after
// an accepted card in these tests: closing it is the owner's part.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == MSG_CARD_DONE) {
    g_done.emplace_back(wParam, lParam);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Stands in for the phone's dial function. A request that is not as expected (default flags, an
// empty but non-null calledParty, no application name or comment) gets 1 and is not recorded, so a
// test that counts g_calls checks the request's form as well.
LONG WINAPI FakeDial(PhoneCallRequest* r) {
  if (!r || r->size < sizeof(PhoneCallRequest) || r->flags != kPhoneCallDefault || !r->calledParty ||
      r->calledParty[0] || r->appName || r->comment)
    return 1;
  g_calls.emplace_back(r->destination);
  return 0;
}

std::wstring Str(const char16_t* s) { return std::wstring(W(s)); }

// Each test puts a card into the model with LoadStored or PrepareNewCard, calls Open to show it,
// then reads the list with Rows and acts through TapCell and Command. Open refreshes the window
// handles; after DestroyCardWindow they are stale until the next Open.
class CardWindowTest : public apptest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CardWindowTestOwner";
    // From the second test of a process on this fails because the class already exists. The result
    // is ignored since the first registration still serves.
    RegisterClassW(&wc);
    owner_ = CreateWindowW(L"CardWindowTestOwner", L"owner", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    g_done.clear();
    g_calls.clear();
    g_hyperlinks = true;
    g_phone = true;
    CardWindowHost host;
    // The callbacks read the globals whenever they are called, so a test can change a setting
    // while the card window is open.
    host.hyperlinksOn = [] { return g_hyperlinks; };
    host.dialEntry = []() -> PhoneMakeCallFn { return g_phone ? &FakeDial : nullptr; };
    host.copiedValueSeconds = [] { return g_copySeconds; };
    g_copySeconds = 30;
    Ctx().cards.host = host;
    // Cleared so that a value from the environment cannot change the platform or the screen size
    // the tests count on.
    SetEnvironmentVariableW(L"SAFEBINDER_PLATFORM", nullptr);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
  }
  // The copied value and the card window go while the host callbacks and the owner window still
  // exist; only then are those two taken away. The popup chooser is removed as well, because it
  // may point at a local variable of the finished test.
  void TearDown() override {
    SetPopupChooserForTesting(nullptr);
    Ctx().cards.copied.Clear();
    DestroyCardWindow(Ctx().cards);
    Ctx().cards.host = CardWindowHost();
    if (owner_) DestroyWindow(owner_);
    SetEnvironmentVariableW(L"SAFEBINDER_PLATFORM", nullptr);
    SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", nullptr);
    ShellTest::TearDown();
  }

  // A stored card of `type` with values by field index, loaded into the model.
  void LoadStored(uint32_t type, const std::map<int, std::u16string>& values, uint16_t layout = 0,
                  uint16_t hiddenMode = 0) {
    CardRecord rec;
    rec.id = 0xA100;
    rec.categoryId = 0xA001;
    rec.cardTypeKey = type;
    rec.layoutStyle = layout;
    rec.hiddenMode = hiddenMode;
    rec.cardTextColour = 0x000000;
    rec.cardBackColour = 0xFFFFFF;
    const char16_t* name = u"Holiday card";
    for (int i = 0; name[i]; ++i) rec.name[i] = name[i];
    std::vector<uint8_t> bytes(64 * 1024);
    FieldBuffer items;
    items.AttachForWriting(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Field index f is stored under the key type + 1 + f, so index 2 of type 500 has the key 503.
    // A failed assertion here leaves only this helper, not the test that called it.
    for (const auto& v : values) ASSERT_TRUE(items.AppendText(type + 1 + v.first, v.second));
    ASSERT_EQ(LoadCardFrom(Ctx().cards.model, rec, bytes.data(), items.length()), CardLoadResult::Loaded);
  }

  // The page may not exist as soon as the sheet does, so messages are pumped until it appears, and
  // only then is the list looked up. The short pump at the end lets work that was posted during
  // opening finish.
  void Open(bool newCard = false) {
    ShowCardWindow(Ctx().cards, owner_, newCard);
    sheet_ = CardWindowHandle(Ctx().cards);
    ASSERT_NE(sheet_, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PropSheet_GetCurrentPageHwnd(sheet_) != nullptr; }));
    page_ = PropSheet_GetCurrentPageHwnd(sheet_);
    list_ = GetDlgItem(page_, IDC_CARD_LIST);
    PumpFor(50);
  }

  // A copy of one list row. In the viewer `data` holds flag bits with the field's index; in edit
  // mode it holds the field's key. In edit mode c0 is the label and c1 the value, while in the
  // viewer that depends on the layout.
  struct Row {
    uint32_t data;
    std::wstring c0, c1;
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    const int n = ListView_GetItemCount(list_);
    for (int i = 0; i < n; ++i) {
      // Field values are limited to 255 characters in the editor, so 300 holds the longest with
      // its terminator.
      wchar_t a[300] = {}, b[300] = {};
      ListView_GetItemText(list_, i, 0, a, 300);
      ListView_GetItemText(list_, i, 1, b, 300);
      rows.push_back({RowData(list_, i), a, b});
    }
    return rows;
  }
  HWND Bar() { return MenuBarOf(page_); }
  // Sent, not posted, so the command has been handled when this returns.
  void Command(UINT id) { SendMessageW(page_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  POINT CellCentre(int row, int column) {
    RECT r = {};
    ListView_GetSubItemRect(list_, row, column, LVIR_BOUNDS, &r);
    // For column 0 the list view reports the bounds of the whole row, so the right edge is cut
    // back to the column's own width. With columns of 153 and 74 pixels the centre would otherwise
    // be at 113 instead of 76. With a single column, column 1 has no width and the whole row is
    // right.
    if (column == 0 && ListView_GetColumnWidth(list_, 1) > 0) r.right = r.left + ListView_GetColumnWidth(list_, 0);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void TapCell(int row, int column) {
    // Scrolling moves the row, so it has to come before the cell's position is worked out.
    ListView_EnsureVisible(list_, row, FALSE);
    PumpFor(30);
    POINT pt = CellCentre(row, column);
    uitest::Tap(list_, pt);
    PumpFor(80);
  }
  HWND Editor(int id) { return GetDlgItem(page_, id); }
  void SaveShot(const std::wstring& dir, const wchar_t* file) {
    PumpFor(300);
    EXPECT_TRUE(uitest::SaveDeviceScreenPng(dir + L"\\" + file)) << file;
  }

  HWND owner_ = nullptr;
  HWND sheet_ = nullptr;
  HWND page_ = nullptr;
  HWND list_ = nullptr;
};

// ---- The sheet --------------------------------------------------------------

TEST_F(CardWindowTest, SheetIsFullScreenWithFivePagesTabsAtTheBottomAndTheViewBar) {
  LoadStored(504, {{0, u"x"}});  // type 504 has no hidden fields
  Open();
  EXPECT_EQ(uitest::TextOf(sheet_), kCardWindowText);
  HWND tab = PropSheet_GetTabControl(sheet_);
  EXPECT_EQ(TabCtrl_GetItemCount(tab), 5);
  EXPECT_TRUE(GetWindowLongPtrW(tab, GWL_STYLE) & TCS_BOTTOM);
  wchar_t text[64] = {};
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 64;
  TabCtrl_GetItem(tab, 0, &item);
  EXPECT_EQ(std::wstring(text), ResString(IDS_TAB_VIEW));
  RECT rc;
  GetWindowRect(sheet_, &rc);
  EXPECT_EQ(rc.left, 0);
  // On the 240 x 320 screen 26 pixels stay free at the top and 26 at the bottom, which leaves the
  // sheet a height of 268.
  EXPECT_EQ(rc.top, 26);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 320 - 26);
  ASSERT_NE(Bar(), nullptr);
  EXPECT_EQ(MenuBarButtonCount(Bar()), 4);  // bar 118: no show/hide button
  EXPECT_FALSE(MenuBarIsButtonEnabled(Bar(), CMD_CARD_PLAY_SOUND));
  EXPECT_FALSE(MenuBarIsButtonEnabled(Bar(), CMD_CARD_FIND));  // no search installed

  // Every page gets its own bar; the display page's template follows the width.
  PropSheet_SetCurSel(sheet_, nullptr, kNotesPage);
  PumpFor(50);
  HWND notes = PropSheet_GetCurrentPageHwnd(sheet_);
  ASSERT_NE(MenuBarOf(notes), nullptr);
  // The page left behind has lost its bar: a bar belongs to the page that shows, as the check on
  // the notes page after the next change confirms.
  EXPECT_EQ(MenuBarOf(page_), nullptr);
  PropSheet_SetCurSel(sheet_, nullptr, kDisplayPage);
  PumpFor(50);
  EXPECT_EQ(DialogTemplateOf(PropSheet_GetCurrentPageHwnd(sheet_)), static_cast<UINT>(IDD_CARD_DISPLAY));
  PropSheet_SetCurSel(sheet_, nullptr, kSoundPage);
  PumpFor(50);
  EXPECT_EQ(MenuBarOf(notes), nullptr);
  EXPECT_EQ(MenuBarButtonCount(MenuBarOf(PropSheet_GetCurrentPageHwnd(sheet_))), 3);
}

TEST_F(CardWindowTest, ACardWithHiddenFieldsGetsTheShowButtonAndMaskedValues) {
  LoadStored(500, {{0, u"Gold"}, {2, u"1234"}, {3, u"Ann Smith"}});
  Open();
  ASSERT_NE(Bar(), nullptr);
  EXPECT_EQ(MenuBarButtonCount(Bar()), 5);
  std::vector<Row> rows = Rows();
  // Name, header field 0, header field 1 has no value: no row; separator; 2 and 3.
  ASSERT_EQ(rows.size(), 5u);
  // The high bits tell the kind of row: 0x10000000 is a header field, 0x20000000 the separator and
  // 0x80000000 a hidden value. The low bits carry the field index, so 0x80000002 is hidden field
  // 2.
  EXPECT_EQ(rows[1].data, 0x10000000u);
  EXPECT_EQ(rows[2].data, 0x20000000u);
  EXPECT_EQ(rows[3].data, 0x80000002u);
  // Five stars stand for a value of four characters, so the mask does not give away the length.
  EXPECT_EQ(rows[3].c0, L"*****");
  EXPECT_EQ(MenuBarButtonText(Bar(), 2), ResString(IDS_SHOW_HIDDEN));

  Command(CMD_CARD_SHOW_HIDDEN);
  EXPECT_EQ(Rows()[3].c0, L"1234");
  EXPECT_EQ(MenuBarButtonText(Bar(), 2), ResString(IDS_HIDE_HIDDEN));
  // The button's state lives in the model, not just in the list, so both are checked after each
  // press.
  EXPECT_EQ(Ctx().cards.model.buffer.hiddenShown, 1u);
  Command(CMD_CARD_SHOW_HIDDEN);
  EXPECT_EQ(Rows()[3].c0, L"*****");
  EXPECT_EQ(Ctx().cards.model.buffer.hiddenShown, 0u);
}

TEST_F(CardWindowTest, RowsOfEachLayout) {
  // Type 509: 10 fields, 2 header fields; field 2 (1902) is hidden.
  const std::map<int, std::u16string> values = {{0, u"H0"}, {3, u"V3"}, {5, u"V5"}};
  // `data` lists the expected row data from top to bottom, and `valueColumn` is the column that
  // holds a field's value. Header field 1 has no value in this card, so no layout shows a row for
  // it.
  struct Case {
    uint16_t layout;
    std::vector<uint32_t> data;
    int valueColumn;
  } cases[] = {
      {0, {0, 0x10000000, 0x20000000, 3, 5}, 0},
      {1, {0, 0x10000000, 0x20000000, 3, 5}, 0},
      {2, {0, 0x10000000, 0x20000000, 0x40000000, 3, 0x40000000, 5}, 0},
      {3, {0, 0x10000000, 0x20000000, 3, 5}, 1},
  };
  for (const Case& c : cases) {
    LoadStored(509, values, c.layout);
    Open();
    std::vector<Row> rows = Rows();
    std::vector<uint32_t> data;
    for (const Row& r : rows) data.push_back(r.data);
    EXPECT_EQ(data, c.data) << "layout " << c.layout;
    EXPECT_EQ(rows[0].c0, L"Holiday card");
    EXPECT_EQ(rows[1].c0, L"H0");
    // Layout 2 puts a label row (0x40000000) above each value, which moves V3 from row 3 to row 4.
    const Row& v3 = rows[c.layout == 2 ? 4 : 3];
    EXPECT_EQ(c.valueColumn == 0 ? v3.c0 : v3.c1, L"V3") << "layout " << c.layout;
    const int columns = Header_GetItemCount(ListView_GetHeader(list_));
    EXPECT_EQ(columns, c.layout == 1 || c.layout == 3 ? 2 : 1);
    if (c.layout == 1) {  // value left, label right
      EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 153);
      // The label column is 240 - 13 - 153 on the device, less what the
      // desktop's wider scroll bar needs: no horizontal scroll bar.
      RECT rc;
      GetWindowRect(list_, &rc);
      EXPECT_LE(ListView_GetColumnWidth(list_, 1), 240 - 13 - 153);
      EXPECT_LE(153 + ListView_GetColumnWidth(list_, 1), rc.right - rc.left - GetSystemMetrics(SM_CXVSCROLL));
      EXPECT_FALSE(v3.c1.empty());  // its label
    }
    if (c.layout == 3) {
      // Layout 3 swaps the columns, so the label column on the left has the 74 pixels that layout
      // 1 leaves for it on the right.
      EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 240 - 13 - 153);
    }
    if (c.layout == 2) {
      // Row 3 is the label of field 3. The labels of type 509 count up from 1900, which gives
      // string 1903.
      EXPECT_EQ(rows[3].c0, ResString(1903));
    }
    // The loop reuses the fixture, so each layout needs the old window gone before the next card
    // is loaded and opened.
    DestroyCardWindow(Ctx().cards);
  }
  // A card without values: the name and the separator of the non-header fields.
  LoadStored(509, {});
  Open();
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].data, 0x20000000u);
  DestroyCardWindow(Ctx().cards);
  // Type 520's fields... every type has more fields than headers but 504 has
  // no header at all: the separator comes first.
  LoadStored(504, {{0, u"A"}});
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[1].data, 0x20000000u);
}

TEST_F(CardWindowTest, AScreen320PixelsWideGetsTheWideColumnsAndTheWideDisplayPage) {
  // Set before Open, so that the window is laid out for this width from the start; TearDown clears
  // it again.
  SetEnvironmentVariableW(L"SAFEBINDER_DEVICE", L"320x240x16");
  LoadStored(509, {{0, u"H0"}, {3, u"V3"}}, 1);
  Open();
  // Column 0 is the value in layout 1 and gets 210 pixels here instead of 153. In edit mode the
  // same column holds the labels, hence the smaller width checked at the end.
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 210);
  PropSheet_SetCurSel(sheet_, nullptr, kDisplayPage);
  PumpFor(50);
  HWND display = PropSheet_GetCurrentPageHwnd(sheet_);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(DialogTemplateOf(display), static_cast<UINT>(IDD_CARD_DISPLAY_WIDE));
  // Command sends to the fields page, so that page is brought back before edit mode is switched
  // on.
  PropSheet_SetCurSel(sheet_, nullptr, kFieldsPage);
  PumpFor(50);
  Command(CMD_CARD_EDIT);
  EXPECT_EQ(ListView_GetColumnWidth(list_, 0), 97);
}

TEST_F(CardWindowTest, LinkTapsLaunchWhatTheirKindSays) {
  // Type 513: 2200 URL, 2208 telephone, 2209 e-mail (fields 0, 9, 10).
  std::u16string longUrl = u"http://example.com/" + std::u16string(200, u'a');
  LoadStored(513, {{0, longUrl}, {9, u"+44 1"}, {10, u"ann@example.com"}, {1, u"plain"}});
  Open();
  uitest::RecordingLauncher launcher;
  std::vector<Row> rows = Rows();
  // Fields are listed by index whatever order the card was given in: field 1 is row 3, field 9 row
  // 4 and field 10 row 5. The taps below depend on this.
  ASSERT_EQ(rows.size(), 6u);  // name, URL header, separator, plain, tel, mail
  TapCell(1, 0);
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].first, L"iexplore.exe");
  // The address has 19 + 200 = 219 characters, but only the first 127 are passed to the browser.
  EXPECT_EQ(launcher.calls[0].second, ToW(longUrl.substr(0, 127)));
  TapCell(5, 0);
  ASSERT_EQ(launcher.calls.size(), 2u);
  EXPECT_EQ(launcher.calls[1].first, L"tmail.exe");
  EXPECT_EQ(launcher.calls[1].second, L"-to \"ann@example.com\"");
  // Changed while the window is open: the mail program is chosen at the tap, so the same row now
  // starts the other one.
  SetEnvironmentVariableW(L"SAFEBINDER_PLATFORM", L"4:PocketPC");
  TapCell(5, 0);
  ASSERT_EQ(launcher.calls.size(), 3u);
  EXPECT_EQ(launcher.calls[2].first, L"pmail.exe");
  TapCell(4, 0);
  // A telephone number goes to the host's dial function and never reaches the launcher, whose
  // count stays at 3 below.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], L"+44 1");
  TapCell(3, 0);  // plain text
  TapCell(0, 0);  // the name
  EXPECT_EQ(launcher.calls.size(), 3u);
  EXPECT_EQ(g_calls.size(), 1u);

  // Without the phone, or with Hyperlinks off, nothing.
  g_phone = false;
  TapCell(4, 0);
  EXPECT_EQ(g_calls.size(), 1u);
  g_hyperlinks = false;
  TapCell(1, 0);
  TapCell(5, 0);
  EXPECT_EQ(launcher.calls.size(), 3u);
}

// A web address or e-mail address that no program takes: the tap says so.
TEST_F(CardWindowTest, ALinkNoProgramTakesSaysSo) {
  LoadStored(513, {{0, u"http://example.com/"}, {10, u"ann@example.com"}});
  Open();
  // With false the launcher still records the calls but reports that nothing could be started,
  // which brings up the message.
  uitest::RecordingLauncher nobody(false);
  for (int row : {1, 3}) {  // the URL header; the e-mail row below the separator
    // Must exist before the tap, because the message box opens while TapCell is still pumping and
    // something has to press OK.
    uitest::DialogAnswerer answerer;
    answerer.PressOnText(ResString(row == 1 ? IDS_NO_PROGRAM_FOR_LINK : IDS_NO_PROGRAM_FOR_MAIL), IDOK);
    TapCell(row, 0);
    PumpFor(100);
    EXPECT_EQ(answerer.Answered(), 1) << "row " << row;
  }
  // Both links were tried first; the message comes from the failed launch, not instead of it.
  EXPECT_EQ(nobody.calls.size(), 2u);
}

// Tap and hold on a value, then "Copy value" from its menu; the menu's items
// land in `items`.
void HoldAndCopy(HWND list, POINT at, std::vector<std::wstring>* items) {
  // The chooser takes the place of the popup menu: it notes each item's text and answers as if
  // "Copy value" had been tapped. It stays installed after this function returns, so `items` must
  // live until the chooser is replaced or removed in TearDown.
  SetPopupChooserForTesting([items](HMENU menu, POINT) -> UINT {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t text[80] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), text, 80, MF_BYPOSITION);
      items->push_back(text);
    }
    return CMD_CARD_COPY_VALUE;
  });
  uitest::TapAndHold(list, at);
  PumpFor(100);
}

TEST_F(CardWindowTest, CopyValuePutsTheValueOnTheClipboardAndItsTimerTakesItAway) {
  LoadStored(500, {{0, u"Gold"}, {2, u"1234"}, {3, u"Ann Smith"}});
  Open();
  g_copySeconds = 1;
  // A known text beforehand shows that the copy really replaces the clipboard's content.
  PutClipboardText(L"before");
  std::vector<std::wstring> items;
  // Row 3 is the PIN, masked: the copy is the value, not the mask.
  HoldAndCopy(list_, CellCentre(3, 0), &items);
  EXPECT_EQ(items, std::vector<std::wstring>{L"Copy value"});
  EXPECT_EQ(ClipboardText(), L"1234");
  EXPECT_EQ(Rows()[3].c0, L"*****") << "nothing shows the value";
  EXPECT_TRUE(Ctx().cards.copied.Pending());
  EXPECT_TRUE(PumpUntil([this] { return !Ctx().cards.copied.Pending(); }, 3000));
  EXPECT_EQ(ClipboardText(), L"(none)");

  // Something copied meanwhile stays when the time is up.
  items.clear();
  HoldAndCopy(list_, CellCentre(4, 0), &items);
  EXPECT_EQ(ClipboardText(), L"Ann Smith");
  // The timer still runs out, as Pending shows, but it must leave alone a text that is no longer
  // the copied value.
  PutClipboardText(L"copied since");
  EXPECT_TRUE(PumpUntil([this] { return !Ctx().cards.copied.Pending(); }, 3000));
  EXPECT_EQ(ClipboardText(), L"copied since");

  // 0 seconds: no timer, but the shell's clearing at exit takes it.
  g_copySeconds = 0;
  HoldAndCopy(list_, CellCentre(1, 0), &items);
  EXPECT_EQ(ClipboardText(), L"Gold");
  // Longer than the one second used before, so a timer started by mistake would have cleared the
  // text by now.
  PumpFor(1300);
  EXPECT_EQ(ClipboardText(), L"Gold");
  Ctx().cards.copied.Clear();
  EXPECT_EQ(ClipboardText(), L"(none)");

  // The separator has no value: no menu.
  items.clear();
  // The chooser from the last HoldAndCopy is still in place, so a menu that opened here would fill
  // `items`.
  uitest::TapAndHold(list_, CellCentre(2, 0));
  PumpFor(100);
  EXPECT_TRUE(items.empty());

  // The timer outlives the card window that made the copy.
  g_copySeconds = 1;
  HoldAndCopy(list_, CellCentre(3, 0), &items);
  EXPECT_EQ(ClipboardText(), L"1234");
  // Destroyed while the copy is still pending: the copied value is kept beside the card window's
  // state, so the wait below can still see it cleared.
  DestroyCardWindow(Ctx().cards);
  EXPECT_TRUE(PumpUntil([this] { return !Ctx().cards.copied.Pending(); }, 3000));
  EXPECT_EQ(ClipboardText(), L"(none)");
}

// ---- Edit mode ------------------------------------------------------------------

TEST_F(CardWindowTest, EditCommandShowsEveryFieldAndTheTextEditorsLimitsAndCapitals) {
  LoadStored(500, {{0, u"Gold"}, {2, u"1234"}});
  Open();
  Command(CMD_CARD_EDIT);
  std::vector<Row> rows = Rows();
  // Edit mode lists all 16 fields of the type, with or without a value, below the name. So field f
  // is always row f + 1, and there are no separators.
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].c0, ResString(IDS_LABEL_NAME));
  EXPECT_EQ(rows[0].c1, L"Holiday card");
  // Unlike the viewer's index, this is the field's key: 500 + 1 + 0.
  EXPECT_EQ(rows[1].data, 501u);
  EXPECT_EQ(rows[1].c0, std::wstring(ResString(1000)) + L":");
  EXPECT_EQ(rows[3].c1, L"1234");  // hidden values are plain in edit mode
  // The label column takes the room its longest label needs ("Account
  // number:" is not cut), from 74 pixels up to 45% of the screen.
  const int labelColumn = ListView_GetColumnWidth(list_, 0);
  EXPECT_GE(labelColumn, 74);
  // 45% of 240 pixels is 108, the widest the label column may get.
  EXPECT_LE(labelColumn, 240 * 45 / 100);
  {
    HDC dc = GetDC(list_);
    HGDIOBJ old = SelectObject(dc, GetAppFont(2));
    for (const Row& r : rows) {
      SIZE size = {};
      GetTextExtentPoint32W(dc, r.c0.c_str(), static_cast<int>(r.c0.size()), &size);
      // Two pixels are left for the margin. A column already at its limit of 108 may cut a long
      // label, so the check covers narrower columns only.
      if (labelColumn < 240 * 45 / 100) EXPECT_LE(size.cx + 2, labelColumn) << r.c0;
    }
    // The old font must be back in the device context before it is released.
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
  }
  EXPECT_EQ(MenuBarButtonCount(Bar()), 4);

  // One text editor serves every row. It is moved and set up again at each tap, so this handle
  // stays good while its limit and capitals change from row to row.
  HWND text = Editor(IDC_CARD_TEXT_EDITOR);
  TapCell(0, 1);
  ASSERT_TRUE(IsWindowVisible(text));
  EXPECT_EQ(uitest::TextOf(text), L"Holiday card");
  EXPECT_EQ(SendMessageW(text, EM_GETLIMITTEXT, 0, 0), 63);
  EXPECT_EQ(AutoCapitalsOf(text), static_cast<uint32_t>(AUTOCAP_EVERY_WORD));
  TapCell(1, 1);  // 1000: upper-all
  EXPECT_EQ(SendMessageW(text, EM_GETLIMITTEXT, 0, 0), 255);
  EXPECT_EQ(AutoCapitalsOf(text), static_cast<uint32_t>(AUTOCAP_EVERY_WORD));
  SetWindowTextW(text, L"Platinum");
  TapCell(4, 1);  // 1003: upper-first
  // Tapping another row has ended the edit of row 1 and written the editor's text into the list.
  EXPECT_EQ(Rows()[1].c1, L"Platinum");
  EXPECT_EQ(AutoCapitalsOf(text), static_cast<uint32_t>(AUTOCAP_FIRST_LETTER));
  TapCell(2, 1);  // 1001: plain
  EXPECT_EQ(AutoCapitalsOf(text), static_cast<uint32_t>(AUTOCAP_NONE));
  std::wstring longText(300, L'z');
  SetFocus(text);
  SetWindowTextW(text, L"");
  // Typed one character at a time, because the edit control applies its limit to typed text and
  // not to SetWindowText. Of 300 characters 255 remain.
  for (int i = 0; i < 300; ++i) SendMessageW(text, WM_CHAR, L'z', 0);
  EXPECT_EQ(GetWindowTextLengthW(text), 255);

  // Applying takes every value into the model.
  SendMessageW(sheet_, PSM_APPLY, 0, 0);
  PumpFor(50);
  // Until now the new value was in the list only; applying the sheet copies it into the model and
  // tells the owner.
  EXPECT_EQ(Str(Ctx().cards.model.buffer.fields[0].value), L"Platinum");
  ASSERT_FALSE(g_done.empty());
  EXPECT_EQ(static_cast<int>(g_done.back().first), CARD_DONE_ACCEPTED);
}

TEST_F(CardWindowTest, TextCommandsFollowTheTextEditor) {
  LoadStored(500, {{0, u"Gold"}});
  Open();
  Command(CMD_CARD_EDIT);
  HMENU menus = LoadMenuW(ResourceInstance(), MAKEINTRESOURCEW(IDM_MENUBAR_CARD_EDIT));
  ASSERT_NE(menus, nullptr);
  HMENU edit = GetSubMenu(menus, 0);
  // Sends the message Windows sends before a menu drops down, so the page sets the items' states
  // afresh, then reads one state back. Each call therefore reflects the editor as it is at that
  // moment.
  auto enabled = [&](UINT id) {
    SendMessageW(page_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
    return !(GetMenuState(edit, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
  };
  const UINT all[] = {CMD_CARD_UNDO, CMD_CARD_CUT, CMD_CARD_COPY, CMD_CARD_PASTE, CMD_CARD_CLEAR,
                      CMD_CARD_SELECT_ALL, CMD_CARD_INSERT_DATE, CMD_CARD_INSERT_TIME};
  for (UINT id : all) EXPECT_FALSE(enabled(id)) << id;  // no text editor shown

  TapCell(1, 1);
  HWND text = Editor(IDC_CARD_TEXT_EDITOR);
  ASSERT_TRUE(IsWindowVisible(text));
  SendMessageW(text, EM_SETSEL, 0, -1);
  EXPECT_TRUE(enabled(CMD_CARD_CUT));
  EXPECT_TRUE(enabled(CMD_CARD_COPY));
  EXPECT_TRUE(enabled(CMD_CARD_CLEAR));
  EXPECT_TRUE(enabled(CMD_CARD_SELECT_ALL));
  EXPECT_TRUE(enabled(CMD_CARD_INSERT_DATE));
  // With nothing selected there is nothing to cut or copy, although the editor still shows.
  SendMessageW(text, EM_SETSEL, 0, 0);
  EXPECT_FALSE(enabled(CMD_CARD_CUT));
  EXPECT_FALSE(enabled(CMD_CARD_COPY));

  // Insert date replaces the selection with today's short date.
  SendMessageW(text, EM_SETSEL, 0, -1);
  Command(CMD_CARD_INSERT_DATE);
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t today[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, today, 64);
  // The whole text was selected, so the date must be all that is left.
  EXPECT_EQ(uitest::TextOf(text), today);
  EXPECT_TRUE(enabled(CMD_CARD_UNDO));
  // The menu was loaded for this test and belongs to no window, so nothing else would free it.
  DestroyMenu(menus);
}

TEST_F(CardWindowTest, ATapBelowTheRowsHidesTheEditorAndKeepsItsText) {
  LoadStored(510, {{0, u"Ann"}});  // 5 fields: the rows end well above the bottom
  Open();
  Command(CMD_CARD_EDIT);
  TapCell(1, 1);
  HWND text = Editor(IDC_CARD_TEXT_EDITOR);
  ASSERT_TRUE(IsWindowVisible(text));
  SetWindowTextW(text, L"Bob");
  RECT rc;
  GetClientRect(list_, &rc);
  // Ten pixels above the list's lower edge is empty space here, so the tap hits no row.
  uitest::Tap(list_, POINT{rc.right / 2, rc.bottom - 10});
  PumpFor(80);
  // The list takes the focus from the editor, which ends the edit with its text.
  EXPECT_FALSE(IsWindowVisible(text));
  EXPECT_EQ(Rows()[1].c1, L"Bob");
  // Starting another edit must not write an old text back over the row.
  TapCell(2, 1);
  EXPECT_EQ(Rows()[1].c1, L"Bob");
}

TEST_F(CardWindowTest, AutoCapitalRule) {
  // `caret` is the place where `typed` would go. A letter is raised only at the start of the text
  // or after a blank as `caps` allows: after "ab " a c becomes a capital with AUTOCAP_EVERY_WORD.
  // A letter that is already a capital and a digit need no change, so both give false.
  struct Case {
    const wchar_t* text;
    int caret;
    wchar_t typed;
    uint32_t caps;
    bool want;
  } cases[] = {
      {L"", 0, L'a', AUTOCAP_FIRST_LETTER, true},   {L"ab", 2, L'c', AUTOCAP_FIRST_LETTER, false},
      {L"  ", 2, L'a', AUTOCAP_FIRST_LETTER, true}, {L"ab ", 3, L'c', AUTOCAP_EVERY_WORD, true},
      {L"ab", 2, L'c', AUTOCAP_EVERY_WORD, false},  {L"ab ", 3, L'c', AUTOCAP_NONE, false},
      {L"", 0, L'A', AUTOCAP_EVERY_WORD, false},    {L"", 0, L'1', AUTOCAP_EVERY_WORD, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoCapitalHere(c.text, c.caret, c.typed, c.caps), c.want) << c.text << " " << c.caret;
  // Typed into a real control.
  HWND edit = CreateWindowW(L"Edit", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetAutoCapitals(edit, AUTOCAP_EVERY_WORD));
  // Only n, at the start, and y, after the space, are raised; the other letters pass through as
  // typed.
  for (wchar_t ch : std::wstring(L"new york")) SendMessageW(edit, WM_CHAR, ch, 0);
  EXPECT_EQ(uitest::TextOf(edit), L"New York");
  DestroyWindow(edit);
}

TEST_F(CardWindowTest, YesNoListKeepsAnOddValueAsItsFirstItem) {
  // Type 523: field 25 (3223) is yes/no.
  LoadStored(523, {{25, u"maybe"}});
  Open();
  Command(CMD_CARD_EDIT);
  HWND combo = Editor(IDC_CARD_YESNO_EDITOR);
  // Field 25 is row 26, since the name takes row 0.
  ListView_EnsureVisible(list_, 26, FALSE);
  PumpFor(50);
  TapCell(26, 1);
  ASSERT_TRUE(IsWindowVisible(combo));
  // The odd value comes first and is selected, ahead of the three regular items, so that opening
  // the list does not lose it. It pushes "Yes" from index 1 to index 2.
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(uitest::TextOf(combo), L"maybe");
  SendMessageW(combo, CB_SETCURSEL, 2, 0);  // "Yes"
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  PumpFor(50);
  // Moving the focus to the list ends the edit and stores the choice.
  SetFocus(list_);
  PumpFor(50);
  EXPECT_EQ(Rows()[26].c1, ResString(IDS_YES));
  TapCell(26, 1);
  // The value is now a regular one, so the extra item is gone and "Yes" is back at index 1.
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// A yes/no row at the bottom of the page drops its list upward, over the
// rows, not under the tabs and the menu bar.
TEST_F(CardWindowTest, YesNoListNearTheBottomStaysOverTheFields) {
  LoadStored(523, {{25, u"maybe"}});
  Open();
  Command(CMD_CARD_EDIT);
  HWND combo = Editor(IDC_CARD_YESNO_EDITOR);
  RECT fields = {}, row = {};
  GetWindowRect(list_, &fields);
  ListView_GetItemRect(list_, 26, &row, LVIR_BOUNDS);
  // The row is given in the list's own coordinates and the other rectangles in screen coordinates,
  // so it is converted before they are compared.
  MapWindowPoints(list_, HWND_DESKTOP, reinterpret_cast<POINT*>(&row), 2);
  // Checks the test's own ground: with the row higher up the list could drop down without leaving
  // the fields, and the test would prove nothing.
  ASSERT_GT(row.bottom, fields.bottom - 40) << "the row is not near the bottom";
  TapCell(26, 1);
  COMBOBOXINFO info = {};
  // GetComboBoxInfo fails unless the size is filled in.
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  // The dropped list is a window of its own, apart from the combo box, so its place has to be read
  // through this handle. The tap alone has already opened it.
  ASSERT_TRUE(IsWindowVisible(info.hwndList));
  RECT drop = {};
  GetWindowRect(info.hwndList, &drop);
  EXPECT_LE(drop.bottom, fields.bottom);
  EXPECT_GE(drop.top, fields.top);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(CardWindowTest, AnEmptyDateStaysEmptyUntilPickedAndNoneEmptiesIt) {
  // Type 503: field 26 (1329) is a date.
  LoadStored(503, {});
  Open();
  Command(CMD_CARD_EDIT);
  HWND picker = Editor(IDC_CARD_DATE_EDITOR);
  ListView_EnsureVisible(list_, 27, FALSE);
  PumpFor(50);
  TapCell(27, 1);
  ASSERT_TRUE(IsWindowVisible(picker));
  SYSTEMTIME st = {}, now = {};
  GetLocalTime(&now);
  // GDT_NONE means that the picker holds no date, so looking at an empty field does not fill in
  // today.
  EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_NONE);
  TapCell(0, 1);  // left untouched: still empty
  EXPECT_EQ(Rows()[27].c1, L"");

  // A date picked (its calendar opens on today) is taken.
  TapCell(27, 1);
  ASSERT_TRUE(IsWindowVisible(picker));
  // The page learns of a new date through this notification. The test sends it by hand after
  // setting the picker by message, in place of a user's choice in the calendar.
  NMHDR change = {picker, static_cast<UINT_PTR>(IDC_CARD_DATE_EDITOR), static_cast<UINT>(DTN_DATETIMECHANGE)};
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
  SendMessageW(page_, WM_NOTIFY, IDC_CARD_DATE_EDITOR, reinterpret_cast<LPARAM>(&change));
  TapCell(0, 1);
  wchar_t today[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, today, 64);
  EXPECT_EQ(Rows()[27].c1, today);

  // Back to it: "none" empties it.
  TapCell(27, 1);
  ASSERT_TRUE(IsWindowVisible(picker));
  SYSTEMTIME dummy = now;
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, reinterpret_cast<LPARAM>(&dummy));
  SendMessageW(page_, WM_NOTIFY, IDC_CARD_DATE_EDITOR, reinterpret_cast<LPARAM>(&change));
  // Tapping the name ends the edit, and the row takes what the picker holds, now nothing.
  TapCell(0, 1);
  EXPECT_EQ(Rows()[27].c1, L"");
}

TEST_F(CardWindowTest, AStoredDateOpensThePickerOnItAndAnUntouchedPickerKeepsTheText) {
  SYSTEMTIME when = {};
  when.wYear = 2021;
  when.wMonth = 3;
  when.wDay = 14;
  wchar_t stored[64];
  // Written in the user's own short format, the form in which the page stores dates, so the test
  // works under any regional settings.
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, stored, 64);
  LoadStored(503, {{26, ToU(stored)}, {28, u"next spring"}});  // 1329 and 1330 are dates
  Open();
  Command(CMD_CARD_EDIT);
  HWND picker = Editor(IDC_CARD_DATE_EDITOR);
  TapCell(27, 1);
  ASSERT_TRUE(IsWindowVisible(picker));
  SYSTEMTIME st = {};
  // The stored text was read back as a date, where an empty field gives GDT_NONE.
  ASSERT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
  EXPECT_EQ(st.wYear, 2021);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 14);
  TapCell(29, 1);  // a text that is no date: shown, and kept when the picker is left alone
  ASSERT_TRUE(IsWindowVisible(picker));
  // The calendar closes without a change having been reported: the picker must hide and leave the
  // field's text as it was, even one it cannot show as a date.
  NMHDR closeUp = {picker, static_cast<UINT_PTR>(IDC_CARD_DATE_EDITOR), static_cast<UINT>(DTN_CLOSEUP)};
  SendMessageW(page_, WM_NOTIFY, IDC_CARD_DATE_EDITOR, reinterpret_cast<LPARAM>(&closeUp));
  EXPECT_FALSE(IsWindowVisible(picker));
  std::vector<Row> rows = Rows();
  EXPECT_EQ(rows[27].c1, stored);
  EXPECT_EQ(rows[29].c1, L"next spring");
}

TEST_F(CardWindowTest, ANewCardStartsInTheNameWithEveryWordCapitalised) {
  ASSERT_EQ(PrepareNewCard(Ctx().cards.model, 502, 0xA001, NewCardDefaults()), CardLoadResult::Loaded);
  Open(true);
  HWND text = Editor(IDC_CARD_TEXT_EDITOR);
  // No cell is tapped: a new card opens the name editor by itself, possibly only after some
  // messages, hence the wait.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(text) != FALSE; }));
  EXPECT_EQ(Ctx().cards.model.view.editRow, 0);
  EXPECT_EQ(AutoCapitalsOf(text), static_cast<uint32_t>(AUTOCAP_EVERY_WORD));
  EXPECT_EQ(SendMessageW(text, EM_GETLIMITTEXT, 0, 0), 63);
  // Typed in small letters, so the capitals checked in the model come from the editor alone.
  for (wchar_t ch : std::wstring(L"my bank")) SendMessageW(text, WM_CHAR, ch, 0);
  SendMessageW(sheet_, PSM_APPLY, 0, 0);
  PumpFor(50);
  EXPECT_EQ(Str(Ctx().cards.model.buffer.name), L"My Bank");
}

// ---- Ending the window ----------------------------------------------------------

TEST_F(CardWindowTest, DeleteAsksThenAppliesWithTheRequestAndCancelEndsTheWindow) {
  LoadStored(500, {{0, u"Gold"}});
  Open();
  {
    uitest::DialogAnswerer answerer;
    answerer.PressOnText(ResString(IDS_ASK_DELETE_THIS_CARD), IDCANCEL);
    Command(CMD_CARD_DELETE);
    PumpFor(100);
    EXPECT_EQ(answerer.Answered(), 1);
  }
  // Answering Cancel leaves no request in the model, and the owner hears nothing.
  EXPECT_EQ(Ctx().cards.model.pending.deleteRequested, 0);
  EXPECT_TRUE(g_done.empty());
  {
    uitest::DialogAnswerer answerer;
    answerer.PressOnText(ResString(IDS_ASK_DELETE_THIS_CARD), IDOK);
    Command(CMD_CARD_DELETE);
    ASSERT_TRUE(PumpUntil([] { return !g_done.empty(); }));
  }
  // A deletion reaches the owner with the same code as OK. Only the request in the model tells the
  // two apart, so the owner has to ask for it.
  EXPECT_EQ(static_cast<int>(g_done[0].first), CARD_DONE_ACCEPTED);
  EXPECT_TRUE(TakeDeleteRequest(Ctx().cards.model));

  g_done.clear();
  // The window is still there after the deletion was accepted because OwnerProc does not close it,
  // so Cancel can be tried on the same window.
  Command(CMD_CARD_CANCEL);
  ASSERT_TRUE(PumpUntil([this] { return CardWindowHandle(Ctx().cards) == nullptr; }));
  ASSERT_EQ(g_done.size(), 1u);
  EXPECT_EQ(static_cast<int>(g_done[0].first), CARD_DONE_CANCELLED);
  // Cancelling also empties the model, so none of the card's fields remain in it.
  EXPECT_EQ(Ctx().cards.model.buffer.fieldCount, 0u);
}

TEST_F(CardWindowTest, OkInTheTitleBarAppliesAndTheWindowStays) {
  LoadStored(504, {{0, u"A"}});
  Open();
  PostMessageW(sheet_, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(PumpUntil([] { return !g_done.empty(); }));
  EXPECT_EQ(static_cast<int>(g_done[0].first), CARD_DONE_ACCEPTED);
  EXPECT_EQ(g_done[0].second, 0);
  // OK only applies and reports. The sheet and its page remain until the owner closes them, so the
  // owner can still read the card.
  EXPECT_EQ(CardWindowHandle(Ctx().cards), sheet_);
  EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet_), nullptr);
}

// The README's pictures of the card window (scripts/screenshot).
TEST_F(CardWindowTest, Screenshots) {
  wchar_t folder[MAX_PATH] = {};
  // In an ordinary run the variable is not set and the test counts as skipped, not failed.
  if (!GetEnvironmentVariableW(L"SB_CARDS_SCREENSHOTS", folder, MAX_PATH)) GTEST_SKIP() << "no folder given";
  const std::wstring dir = folder;
  // A credit card (type 500) with its PIN, a telephone number and a long value.
  const std::map<int, std::u16string> values = {
      {0, u"Gold Card"}, {1, u"4929 1234 5678 9012"}, {2, u"4711"}, {3, u"Ann Smith"},
      {5, u"09/29"}, {9, u"+44 20 7946 0000"}, {10, u"Halifax Bank of a very long name indeed"}};
  const wchar_t* layouts[] = {L"card_layout0.png", L"card_layout1.png", L"card_layout2.png", L"card_layout3.png"};
  for (uint16_t layout = 0; layout < 4; ++layout) {
    LoadStored(500, values, layout);
    Open();
    SaveShot(dir, layouts[layout]);
    // The card with its hidden values shown is taken in this layout only, after the masked
    // picture.
    if (layout == 3) {
      Command(CMD_CARD_SHOW_HIDDEN);
      SaveShot(dir, L"card_hidden_shown.png");
    }
    DestroyCardWindow(Ctx().cards);
  }
  LoadStored(500, values, 3);
  Open();
  Command(CMD_CARD_EDIT);
  TapCell(4, 1);
  SaveShot(dir, L"card_edit_text.png");
  DestroyCardWindow(Ctx().cards);

  LoadStored(523, {{0, u"Flat 2"}, {25, u"maybe"}});
  Open();
  Command(CMD_CARD_EDIT);
  TapCell(26, 1);
  SaveShot(dir, L"card_edit_yesno.png");
  // The drop list was open for the picture and is closed before its window is destroyed.
  SendMessageW(Editor(IDC_CARD_YESNO_EDITOR), CB_SHOWDROPDOWN, FALSE, 0);
  DestroyCardWindow(Ctx().cards);

  LoadStored(503, {{0, u"Ann"}});
  Open();
  Command(CMD_CARD_EDIT);
  TapCell(27, 1);
  SaveShot(dir, L"card_edit_date.png");
  DestroyCardWindow(Ctx().cards);

  ASSERT_EQ(PrepareNewCard(Ctx().cards.model, 502, 0xA001, NewCardDefaults()), CardLoadResult::Loaded);
  Open(true);
  for (wchar_t ch : std::wstring(L"my bank")) SendMessageW(Editor(IDC_CARD_TEXT_EDITOR), WM_CHAR, ch, 0);
  SaveShot(dir, L"card_new.png");
}

}  // namespace
}  // namespace sb
