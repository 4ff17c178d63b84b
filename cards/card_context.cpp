#include "cards/card_context.h"

#include <prsht.h>

namespace sb {

namespace {
// A property of the sheet: the sheet belongs to the common controls, whose
// own state may sit in its slots.
constexpr wchar_t kCardContextProperty[] = L"SafebinderMax.CardContext";
}  // namespace

void LendCardContext(HWND sheet, CardContext* context) {
  if (!sheet) return;
  if (context)
    SetPropW(sheet, kCardContextProperty, context);
  else
    RemovePropW(sheet, kCardContextProperty);
}

CardContext* FindCardContext(HWND window) {
  for (HWND w = window; w; w = GetParent(w))
    if (auto* context = static_cast<CardContext*>(GetPropW(w, kCardContextProperty))) return context;
  return nullptr;
}

CardContext& CardContextOf(HWND window) { return *FindCardContext(window); }

void AdoptPageCardContext(HWND page, LPARAM initParam) {
  const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
  if (!sheetPage || !sheetPage->lParam || FindCardContext(page)) return;
  auto* cards = reinterpret_cast<CardContext*>(sheetPage->lParam);
  HWND sheet = GetParent(page);
  LendCardContext(sheet, cards);
  // The first page is made before PropertySheet hands back the sheet.
  if (!cards->sheet.sheet) cards->sheet.sheet = sheet;
}

}  // namespace sb
