// The card window's model: the card it shows and edits
// (CardBuffer with its 50 FieldSlots), the notes text, the picture and sound
// attachments, the window's view state and the three actions it leaves for
// the shell. Portable: the windows read and write this model, the shell fills
// it before the card window opens and turns it back into a stored card after
// OK; nothing here touches a window or shows a message.
//
// Loading: PrepareNewCard fills the buffer for a card not stored yet,
// LoadCard for a stored one (the stored values go into the slots of the
// card's type, by field key). BuildStoredCard is LoadCard's inverse: the
// record and the item list that SaveCard takes. Failures come back as result
// codes; the caller reports them (strings 517 and 518).
//
// Ownership: the card screens' context (cards/card_context.h) holds the
// run's model; every call here is given the model it works on. The buffer
// and the opening copy hold decrypted values, so ResetCardBuffer wipes it and the
// attachments keep their bytes in wiping storage. Threads: the user-interface
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store/clock.h"
#include "store/records.h"
#include "store/secure.h"

namespace sb {

class WalletDocument;

constexpr size_t kCardTextChars = 64;    // names and labels, with the terminator
constexpr size_t kFieldValueChars = 256; // field values, with the terminator
constexpr size_t kFieldSlotCount = 50;
constexpr size_t kAttachmentNameChars = 260;
constexpr uint16_t kNotesSizeFollowLast = 5;
constexpr uint16_t kNotesSize100 = 1;

struct FieldSlot {
  uint32_t fieldKey;
  uint32_t labelString;                // 0: use labelText
  char16_t labelText[kCardTextChars];
  uint16_t hidden;                     // masked as "*****" in view mode
  uint32_t hasValue;
  uint16_t kind;                       // FieldKind code
  char16_t value[kFieldValueChars];
  SystemTime dateTime;                 // the date/time editor's working value; never stored
};

struct CardBuffer {
  uint32_t cardId;        // 0: not stored yet
  uint32_t categoryId;
  uint32_t cardTypeKey;
  uint32_t icon;
  uint32_t notesTextColour;
  uint32_t notesBackColour;
  uint32_t cardTextColour;
  uint32_t cardBackColour;
  uint16_t notesSizeChoice;  // 0..4, or 5: follow notesSizeInUse
  uint16_t notesSizeInUse;   // 0..4
  uint16_t hiddenShown;      // as the user last left the show/hide toggle
  uint16_t hiddenMode;       // 0 masked, 1 shown, 2 as last left
  uint16_t layoutStyle;      // 0..3
  uint16_t headerFieldCount;
  char16_t name[kCardTextChars];
  uint32_t boldValues;
  uint32_t boldLabels;
  uint32_t fieldCount;       // at most 50
  FieldSlot fields[kFieldSlotCount];
};

// The picture attachment: its file bytes, where it sits (1..9 on a 3 x 3
// grid, 10 tiled; 0 none), its format code (item 451) and file name.
struct PictureAttachment {
  SecureBytes data;
  uint16_t position = 0;
  uint32_t imageType = 0;
  std::u16string name;
  bool Present() const { return position != 0 && !data.empty(); }
};

// The sound attachment: the bytes of a wave file, its name and whether it
// plays when the card opens.
struct SoundAttachment {
  SecureBytes data;
  std::u16string name;
  bool autoPlay = false;
  bool Present() const { return !data.empty(); }
};

enum class SheetMode : int { None = 0, View = 1, Edit = 2 };

// What the card window's pages know about this opening of the window.
struct CardViewState {
  int hiddenShownNow = 0;     // hidden values currently shown
  int hasHiddenFields = 0;
  int editRow = -1;           // row under in-place edit
  SheetMode mode = SheetMode::None;
  int newCard = 0;            // opened for a card not stored yet
  int nameEditStarted = 0;    // the automatic name edit of a new card has begun
  int pageFilled[3] = {};     // pages 0, 1 and 2
};

// What the card window leaves for the shell; each is cleared after use.
struct PendingActions {
  uint32_t nextCardId = 0;
  int deleteRequested = 0;
  int beamRequested = 0;
};

// A stored attachment's fingerprint, to tell whether it changed.
struct AttachmentPrint {
  uint8_t digest[16] = {};
  bool present = false;
  std::u16string name;
};

// The card as the window opened on it. The buffer and notes hold decrypted
// values, so they are wiped when replaced and when the model goes.
struct OpeningCopy {
  CardBuffer buffer{};
  std::u16string notes;
  bool hasNotes = false;
  AttachmentPrint picture;
  uint16_t picturePosition = 0;
  uint32_t imageType = 0;
  AttachmentPrint sound;
  bool autoPlay = false;
  void Wipe();
  OpeningCopy() = default;
  OpeningCopy(const OpeningCopy&) = delete;
  OpeningCopy& operator=(const OpeningCopy&) = delete;
  ~OpeningCopy() { Wipe(); }
};

struct CardModelState {
  CardBuffer buffer{};
  std::u16string notes;   // empty: the card has no notes
  bool hasNotes = false;
  PictureAttachment picture;
  SoundAttachment sound;
  CardViewState view;
  PendingActions pending;
  OpeningCopy opening;
};

// Zeroes (wipes) the buffer, drops the notes, clears the row under edit, the
// hidden-values state, the has-hidden-fields flag, the page flags and the
// pending next-card and delete actions. The attachments stay (see below).
void ResetCardBuffer(CardModelState& model);
void EmptyPicture(CardModelState& model);
// Stops a playing sound (through the hook below) before its bytes go.
void EmptySound(CardModelState& model);

// The card window plays the sound straight from the attachment's bytes:
// EmptySound calls this first, so nothing plays from freed memory. Null
// for none.
void SetSoundStopHook(void (*stop)());

enum class CardLoadResult : int {
  Loaded = 1,
  UnknownType = 2,   // string 517 with the type key
  Unreadable = 3,    // string 518
};

// The display defaults of a new card (the wallet's CardDefaults).
struct NewCardDefaults {
  uint32_t cardTextColour = 0;
  uint32_t notesTextColour = 0;
  uint32_t cardBackColour = 0xFFFFFF;
  uint32_t notesBackColour = 0xFFFFFF;
  uint16_t layoutStyle = 0;
};
NewCardDefaults DefaultsFrom(const CardDefaults& defaults);

// A new card of `typeKey` in the category. UnknownType leaves the buffer
// empty.
CardLoadResult PrepareNewCard(CardModelState& model, uint32_t typeKey, uint32_t categoryId,
                              const NewCardDefaults& defaults);

// Reads the stored card `cardId` into the model (record, values by field key,
// notes, picture and sound).
CardLoadResult LoadCard(CardModelState& model, WalletDocument& wallet, uint32_t cardId);
// The same from a record and its item list already in memory.
CardLoadResult LoadCardFrom(CardModelState& model, const CardRecord& record, const uint8_t* data, uint32_t length);

// After a card is prepared or loaded: the view state from the buffer's
// hidden fields and hidden-values mode; pending next-card and delete cleared.
void AfterLoad(CardModelState& model);

// The slot's label: the resource string cut to 63 characters, or the label
// text. Returns out.
const char16_t* CardLabel(const FieldSlot& slot, char16_t out[kCardTextChars]);

// The size of the data buffer for the card in the model: notes with their
// terminator, 532 per field, 8, the picture + 296, the sound + 284 (plus
// what a file name of more than 131 characters needs beyond that).
uint32_t StoredDataCapacity(const CardModelState& model);

// Builds the record and item list of the card in the model, and empties both
// attachments (unless `keepAttachments`: the card is shown again). Nothing: the card holds nothing (no item, no notes, no name,
// card id 0, no picture) and is not stored. Failed: memory ran out or an
// item did not fit; nothing may be stored. `*length` is the encoded length
// (also in record->dataLength).
enum class StoreBuild : int { Store = 1, Nothing = 2, Failed = 0 };
StoreBuild BuildStoredCard(CardModelState& model, CardRecord* record, SecureBytes* data, uint32_t* length,
                           bool keepAttachments = false);

// Get-and-clear of the pending actions.
uint32_t TakeNextCard(CardModelState& model);
bool TakeDeleteRequest(CardModelState& model);
bool TakeBeamRequest(CardModelState& model);

// The view state's "opened for a new card" and mode, set when the window is
// shown; also keeps a copy of the card as it is then (wiped at the next
// opening and at exit), which CardChangedSinceOpening compares with.
void BeginCardWindowOpening(CardModelState& model, bool newCard);

// Whether the model's card differs from the copy kept when the window
// opened, in anything that is stored: name, values, labels, display
// choices, notes, picture and sound. The show/hide toggle and the pickers'
// working values do not count. The caller first puts the pages' unapplied
// edits into the model.
bool CardChangedSinceOpening(const CardModelState& model);

}  // namespace sb
