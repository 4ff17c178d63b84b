// The picture page (page 3 of the card window, template 537): choose or
// remove the card's picture, place it at one of nine anchors or tile it, see
// it in the preview, and take the card's background colour from it.
#include <windows.h>
#include <prsht.h>

#include <algorithm>

#include "cards/card_context.h"
#include "cards/card_pages.h"
#include "cards/card_picture.h"
#include "cards/card_services.h"
#include "cards/glyph_buttons.h"
#include "card_model/card_buffer.h"
#include "card_model/media/picture_image.h"
#include "cards/page_ids.h"
#include "dialogs/file_picker.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "ui/owners.h"
#include "ui/resources.h"

namespace sb {

namespace {

constexpr int kLabelFont = 7;
constexpr UINT kPictureControls[] = {1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                                     IDC_PICTURE_TILE, IDC_PICTURE_COLOUR, IDC_PICTURE_REMOVE,
                                     IDC_PICTURE_PREVIEW_LABEL};

PictureAttachment& Picture(CardContext& cards) { return cards.model.picture; }

int PositionOfControl(UINT id) {
  if (id >= IDC_PICTURE_POSITION_1 && id <= IDC_PICTURE_POSITION_9) return static_cast<int>(id - 1019);
  return id == IDC_PICTURE_TILE ? kPictureTiled : 0;
}

void ShowState(HWND page) {
  CardContext& cards = CardContextOf(page);
  const bool present = Picture(cards).Present();
  SetDlgItemTextW(page, IDC_PICTURE_NAME, present ? W(Picture(cards).name.c_str()) : W(ResText(IDS_NO_PICTURE)));
  for (UINT id : kPictureControls) EnableWindow(GetDlgItem(page, id), present);
  for (UINT id = IDC_PICTURE_POSITION_1; id <= IDC_PICTURE_PREVIEW; ++id) InvalidateRect(GetDlgItem(page, id), nullptr, TRUE);
  InvalidateRect(GetDlgItem(page, IDC_PICTURE_TILE), nullptr, TRUE);
}

void OnInit(HWND page) {
  for (UINT id : {IDC_MEDIA_LABEL, IDC_PICTURE_POSITION_LABEL})
    SendDlgItemMessageW(page, id, WM_SETFONT, reinterpret_cast<WPARAM>(GetAppFont(kLabelFont)), FALSE);
  ShowState(page);
}

void OnChoose(HWND page) {
  CardContext& cards = CardContextOf(page);
  wchar_t path[kPickedPathChars] = L"";
  if (!PickFile(page, PickKind::Pictures, path)) return;
  // A file that cannot be read leaves the card without a picture, and the
  // page says so.
  LoadPictureFile(CardContextOf(page), path);
  ShowState(page);
  // Decoding it would take more memory than a picture may have: it stays
  // with the card (it is the user's file), and the page says why none shows.
  if (Picture(cards).Present() && PictureOverBudget(CardContextOf(page)))
    ResMessageBox(page, IDS_PICTURE_OVER_BUDGET, IDS_CAPTION_PICTURE, MB_OK | MB_ICONWARNING);
}

void OnRemove(HWND page) {
  EmptyPicture(CardContextOf(page).model);
  ShowState(page);
}

void OnPosition(HWND page, int position) {
  CardContext& cards = CardContextOf(page);
  if (!Picture(cards).Present()) return;
  Picture(cards).position = static_cast<uint16_t>(position);
  ShowState(page);
}

void OnColour(CardContext& cards) {
  const COLORREF sampled = cards.picture.sampledColour;
  if (sampled != CLR_INVALID && Picture(cards).Present()) cards.model.buffer.cardBackColour = sampled;
}

// The picture unscaled in the middle of the preview, cut at its right and
// bottom edges when it is larger.
void DrawPreview(const DRAWITEMSTRUCT* item) {
  CardContext& cards = CardContextOf(item->hwndItem);
  HDC dc = item->hDC;
  const RECT r = item->rcItem;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  cards.picture.sampledColour = CLR_INVALID;
  int pw = 0, ph = 0;
  if (!Picture(cards).Present() || !PictureBitmap(cards, &pw, &ph)) return;
  const int W = r.right - r.left, H = r.bottom - r.top;
  const int x = pw < W ? (W - pw) / 2 : 0;
  const int y = ph < H ? (H - ph) / 2 : 0;
  HBITMAP image = PictureImage(cards, 1, 0, 0, false, 0);
  if (!image) return;
  MemoryDcOwner source(CreateCompatibleDC(dc));
  HGDIOBJ old = SelectObject(source.get(), image);
  BitBlt(dc, r.left + x, r.top + y, std::min(pw, W - x), std::min(ph, H - y), source.get(), 0, 0, SRCCOPY);
  SelectObject(source.get(), old);
  cards.picture.sampledColour = GetPixel(dc, r.left + x, r.top + y);
}

INT_PTR OnDrawItem(const DRAWITEMSTRUCT* item) {
  CardContext& cards = CardContextOf(item->hwndItem);
  if (item->CtlID == IDC_PICTURE_PREVIEW) {
    DrawPreview(item);
    return TRUE;
  }
  const int position = PositionOfControl(item->CtlID);
  if (!position) return FALSE;
  const wchar_t* text = position == kPictureTiled ? W(ResText(IDS_PICTURE_TILED)) : nullptr;
  DrawGlyphButton(item, position, text, Picture(cards).Present() && Picture(cards).position == position);
  return TRUE;
}

INT_PTR OnCommand(HWND page, UINT id, WPARAM wParam, LPARAM lParam) {
  NoteActivity();
  switch (id) {
    case IDC_PICTURE_CHOOSE: OnChoose(page); return TRUE;
    case IDC_PICTURE_REMOVE: OnRemove(page); return TRUE;
    case IDC_PICTURE_COLOUR: OnColour(CardContextOf(page)); return TRUE;
  }
  if (const int position = PositionOfControl(id)) {
    OnPosition(page, position);
    return TRUE;
  }
  return SharedPageMessage(page, WM_COMMAND, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

}  // namespace

INT_PTR CALLBACK PicturePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      AdoptPageCardContext(page, lParam);
      OnInit(page);
      return TRUE;
    case WM_DRAWITEM:
      return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND:
      return OnCommand(page, LOWORD(wParam), wParam, lParam);
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) ShowState(page);
      break;
  }
  return SharedPageMessage(page, msg, wParam, lParam, IDR_MENUBAR_CARD_PAGE, nullptr);
}

}  // namespace sb
