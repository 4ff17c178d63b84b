// The card screens' state for one run: the card model with its opening
// copy, the sheet's state, the shell's services (the host), what the
// picture made of the model's picture and the viewer's copied value. The
// shell holds one and gives it to the card window when it creates it; the
// sheet keeps a pointer to it, and its pages, their controls and the
// dialogs they own reach it through the sheet (CardContextOf). Nothing in
// the card screens holds another.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cards/card_host.h"
#include "card_model/card_buffer.h"
#include "card_model/media/picture_image.h"
#include "cards/value_clipboard.h"
#include "platform/shell.h"
#include "ui/owners.h"

namespace sb {

// What the card window records of its sheet.
struct CardSheetState {
  HWND sheet = nullptr;
  HWND owner = nullptr;
  bool shown = false;
  ShellActivateInfo activate{};
};

struct EarlyPictureDecode;

// What was made from the model's picture, and from which bytes.
struct CardPictureState {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t sample = 0;
  BitmapOwner bitmap;
  PixelView pixels;
  PictureImageCache images;
  int imageBuilds = -1;
  BitmapOwner imageBitmap;  // a composed or tiled image; the plain one is `bitmap`
  bool wholeWindow = false;
  bool overBudget = false;
  // The colour under the picture page's preview at its top-left pixel, for
  // its colour button; CLR_INVALID until a preview is drawn.
  COLORREF sampledColour = CLR_INVALID;
  // A decode begun as the card window opens (card_picture.cpp), taken by
  // the bitmap's first use.
  std::shared_ptr<EarlyPictureDecode> early;
};

struct CardContext {
  CardContext() = default;
  CardContext(const CardContext&) = delete;
  CardContext& operator=(const CardContext&) = delete;

  CardModelState model;
  CardSheetState sheet;
  CardWindowHost host;
  CardPictureState picture;
  CopiedValue copied;  // the viewer's copied value, which outlives the card window
};

// Lends `context` to the card window's sheet (null: takes it back); the
// sheet's pages find it from then on.
void LendCardContext(HWND sheet, CardContext* context);

// The context of the card window that `window` is, sits in or is owned by;
// null for any other window.
CardContext* FindCardContext(HWND window);
// The same for a window known to be the card window's.
CardContext& CardContextOf(HWND window);

// A page's WM_INITDIALOG: the context that came with its PROPSHEETPAGE,
// lent to its sheet. The pages' procedures call it first.
void AdoptPageCardContext(HWND page, LPARAM initParam);

}  // namespace sb
