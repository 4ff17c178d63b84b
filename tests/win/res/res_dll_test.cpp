// safebindermaxres.dll: loads without code, carries the same strings as the
// built-in table, each NUL-terminated inside the resource, and the bitmaps.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "res/res_text.h"
#include "res/resource.h"
#include "tests/native/res/res_header.h"

namespace {

// The parameter is the flags argument of LoadLibraryExA, so each TEST_P below runs once for each
// load mode listed in the instantiation.
class ResDll : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    std::string path = sb_test::HostPath(SB_RES_DLL);
    module_ = LoadLibraryExA(path.c_str(), nullptr, GetParam());
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks for
    // null before it frees the module.
    ASSERT_NE(nullptr, module_) << path << " error " << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_P(ResDll, StringsMatchTheBuiltinTableAndEndInNul) {
  auto ids = sb_test::ReadStringIds(SB_RESOURCE_HEADER);
  // Without this floor, a header that yields few or no ids would let the loop pass while comparing
  // next to nothing.
  ASSERT_GT(ids.size(), 900u);
  for (const auto& [name, id] : ids) {
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW copies nothing: it stores a pointer to the resource
    // text in p and returns the stored length. That lets the test look at the NUL in place.
    int len = LoadStringW(module_, id, reinterpret_cast<LPWSTR>(&p), 0);
    std::u16string expected = sb::BuiltinResText(id);
    ASSERT_NE(nullptr, p) << name;
    // The stored length counts the terminating NUL that the resource carries.
    ASSERT_EQ(static_cast<int>(expected.size()) + 1, len) << name;
    // The length check above must come first, as it proves this index lies inside the string. A
    // text of 5 characters is stored with length 6, and p[5] is its NUL.
    EXPECT_EQ(L'\0', p[expected.size()]) << name;
    EXPECT_EQ(0, std::char_traits<char16_t>::compare(
                     expected.c_str(), reinterpret_cast<const char16_t*>(p), expected.size()))
        << name;
  }
}

TEST_P(ResDll, AbsentStringLoadsNothing) {
  const wchar_t* p = nullptr;
  EXPECT_EQ(0, LoadStringW(module_, 10032, reinterpret_cast<LPWSTR>(&p), 0));
}

TEST_P(ResDll, NonAsciiSurvivesWindres) {
  const wchar_t* p = nullptr;
  ASSERT_GT(LoadStringW(module_, IDS_ABOUT_PRODUCT, reinterpret_cast<LPWSTR>(&p), 0), 0);
  EXPECT_NE(nullptr, wcsstr(p, L"Safebinder\u00AE Max"));
}

// The braces give both values the type DWORD, which the fixture's parameter needs.
INSTANTIATE_TEST_SUITE_P(LoadModes, ResDll,
                         ::testing::Values(DWORD{0}, DWORD{LOAD_LIBRARY_AS_DATAFILE}));

// Loads a bitmap resource as the program does and returns its size.
SIZE BitmapSize(HMODULE module, UINT id) {
  // A failed load leaves 0 by 0, which the callers' size checks then report.
  SIZE size{0, 0};
  HBITMAP bmp = static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bmp) return size;
  BITMAP info{};
  if (GetObjectW(bmp, sizeof info, &info)) size = {info.bmWidth, info.bmHeight};
  DeleteObject(bmp);
  return size;
}

TEST(ResDllBitmaps, IconStripsHold119IconsWithMatchingMasks) {
  HMODULE module = LoadLibraryA(sb_test::HostPath(SB_RES_DLL).c_str());
  ASSERT_NE(nullptr, module);
  const UINT small[][2] = {{IDB_ICONS16_1, IDB_ICONS16_1_MASK}, {IDB_ICONS16_2, IDB_ICONS16_2_MASK},
                           {IDB_ICONS16_3, IDB_ICONS16_3_MASK}, {IDB_ICONS16_4, IDB_ICONS16_4_MASK}};
  const UINT large[][2] = {{IDB_ICONS32_1, IDB_ICONS32_1_MASK}, {IDB_ICONS32_2, IDB_ICONS32_2_MASK},
                           {IDB_ICONS32_3, IDB_ICONS32_3_MASK}, {IDB_ICONS32_4, IDB_ICONS32_4_MASK}};
  // make_pair turns each array into a pointer to rows of two ids, so both pairs have one type and
  // can share the list.
  for (auto [pairs, px] : {std::make_pair(small, 16), std::make_pair(large, 32)}) {
    LONG icons = 0;
    for (int i = 0; i < 4; ++i) {
      SIZE image = BitmapSize(module, pairs[i][0]);
      SIZE mask = BitmapSize(module, pairs[i][1]);
      EXPECT_EQ(px, image.cy) << pairs[i][0];
      // A strip is one row of square icons, so a width of 64 at 16 pixels means 4 icons, and a
      // remainder would mean a cut icon.
      EXPECT_EQ(0, image.cx % px) << pairs[i][0];
      EXPECT_EQ(image.cx, mask.cx) << pairs[i][1];
      EXPECT_EQ(image.cy, mask.cy) << pairs[i][1];
      icons += image.cx / px;
    }
    EXPECT_EQ(119, icons) << px << "-pixel icons";
  }
  FreeLibrary(module);
}

TEST(ResDllBitmaps, BannerButtonsAndGlyphs) {
  HMODULE module = LoadLibraryA(sb_test::HostPath(SB_RES_DLL).c_str());
  ASSERT_NE(nullptr, module);
  // Strip widths are written as cells times cell width, so 13 * 17 expects 221 pixels.
  struct Case { UINT id; LONG cx, cy; } cases[] = {
      {IDB_BANNER, 240, 78},         {IDB_MAIN_MENUBAR, 2 * 16, 16},
      {IDB_CARD_MENUBAR, 5 * 16, 16}, {IDB_PICTURE_GLYPHS, 13 * 17, 17},
      {IDB_PICTURE_GLYPHS_DISABLED, 13 * 17, 17}, {IDB_PICTURE_GLYPHS_MONO, 13 * 17, 17},
  };
  for (const Case& c : cases) {
    SIZE s = BitmapSize(module, c.id);
    EXPECT_EQ(c.cx, s.cx) << c.id;
    EXPECT_EQ(c.cy, s.cy) << c.id;
    // The classic loader reads them as well.
    HBITMAP bmp = LoadBitmapW(module, MAKEINTRESOURCEW(c.id));
    EXPECT_NE(nullptr, bmp) << c.id;
    if (bmp) DeleteObject(bmp);
  }
  FreeLibrary(module);
}

}  // namespace
