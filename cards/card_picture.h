// The card's picture and sound as the card window's pages and the viewer
// use them: the picture attachment's decoded bitmap and the images drawn
// from it (PictureImage with its one cached image), loading a chosen file
// into either attachment, and playing the sound.
//
// The attachments' bytes live in the card model (card_model/card_buffer.h);
// the bitmap and the image are made from them on first use after they
// changed, and owned by the card screens' context (CardPictureState in
// cards/card_context.h). A picture that does not decode stays attached
// with no bitmap: nothing is drawn for it and its size is 0 x 0.
//
// PrepareCardPicture starts the picture's decode on a worker thread (with
// its own copy of the bytes) as the card window opens; the first use of the
// bitmap waits for it. DecodePicture may run on any thread; everything else
// here belongs to the user-interface thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace sb {

struct CardContext;

constexpr uint16_t kNewPicturePosition = 3;  // top right

// One call of the device's indirect decoder on the data (bit depth of the
// device context, 24 for a JPEG on a 16-bit display; at most 10,000 x 10,000
// pixels, and within the decoder's pixel budget; a picture larger than the
// screen comes scaled down to fit it). 0 on success with *bitmap set;
// kDecodeOverBudget for a picture with more pixels than the budget, 1 for
// any other failure.
constexpr int kDecodeOverBudget = 2;
int DecodePicture(HDC dc, uint32_t imageType, const uint8_t* data, size_t size, HBITMAP* bitmap);

// Reads the file at a device path (or host path) into the picture
// attachment: name, format code from the name, position 3. 0 when the file
// cannot be opened, is empty or is too large (the attachment is emptied).
int LoadPictureFile(CardContext& cards, const wchar_t* path);
// The same for the sound attachment; a playing sound stops first.
int LoadSoundFile(CardContext& cards, const wchar_t* path);

// Starts decoding the model's picture beside the caller, when it has one
// not decoded yet; the bitmap's first use below takes the result.
void PrepareCardPicture(CardContext& cards);

// The decoded bitmap of the card's picture (owned here), or null.
HBITMAP PictureBitmap(CardContext& cards, int* width = nullptr, int* height = nullptr);
// True when the card's picture was not decoded for having more pixels than
// the decoder's budget (the screens say so; it stays attached).
bool PictureOverBudget(CardContext& cards);

// The picture image for this key (owned here, valid until the next call
// with another key or a change of picture), or null: the picture at its
// own size, composed on `colour` at its anchor over width x height, or
// tiled over width x height.
HBITMAP PictureImage(CardContext& cards, int position, int width, int height, bool compose, COLORREF colour);

// Set by the viewer when it drew the picture for the whole window at once.
void SetPictureWholeWindow(CardContext& cards, bool whole);
bool PictureWholeWindow(const CardContext& cards);

// The sound: started from memory, asynchronously (nothing without a sound);
// stopped.
void PlayCardSound(CardContext& cards);
void StopCardSound(CardContext& cards);

}  // namespace sb
