/*
 * Fills the card model from a card type or a stored record, turns it back into a record with its
 * item list, and tells whether the card has changed since its window opened. PrepareNewCard and
 * the two load functions reset the model, lay out the slots from the card's type, then fill them
 * and settle the view state through AfterLoad. BeginCardWindowOpening must follow, as it takes the
 * copy that CardChangedSinceOpening compares with. BuildStoredCard runs last, since by default it
 * empties the attachments. All state is in the CardModelState passed in, except the sound stop
 * hook, which is shared by the whole process.
 */
#include "card_model/card_buffer.h"

#include <cstring>
#include <new>

#include "res/res_text.h"
#include "store/card_types.h"
#include "store/field_buffer.h"
#include "store/md5.h"
#include "store/wallet_document.h"

namespace sb {

namespace {

// Copies a NUL-terminated text into dst[capacity], cut to capacity - 1.
void CopyCut(char16_t* dst, size_t capacity, const char16_t* src, size_t srcMax = SIZE_MAX) {
  size_t n = 0;
  // Both bounds are tested before src[n] is read, so a source array without a terminator is read
  // no further than srcMax. The capacity must be at least 1, because the terminator is written in
  // any case. With capacity 4, "abcdef" becomes "abc".
  while (n + 1 < capacity && n < srcMax && src[n]) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = 0;
}

void CopyCut(char16_t* dst, size_t capacity, const std::u16string& src) {
  CopyCut(dst, capacity, src.c_str(), src.size());
}

// Lays out the slots in the order of the type's fields, with empty values. Counts on a buffer that
// has just been wiped: a label taken from a string resource leaves labelText untouched, so old
// text would otherwise stay there.
void FillSlotsFromType(CardBuffer& b, const CardTypeView& type) {
  b.icon = type.icon;
  b.headerFieldCount = static_cast<uint16_t>(type.headlineCount);
  // Fields beyond the fixed array are left out: a type with 60 fields fills 50 slots.
  const size_t count = type.fields.size() < kFieldSlotCount ? type.fields.size() : kFieldSlotCount;
  b.fieldCount = static_cast<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const CardTypeFieldView& f = type.fields[i];
    FieldSlot& slot = b.fields[i];
    slot.fieldKey = f.key;
    slot.labelString = f.labelId;
    if (f.labelId == 0) CopyCut(slot.labelText, kCardTextChars, f.labelText);
    slot.hidden = f.hidden ? 1 : 0;
    slot.kind = static_cast<uint16_t>(f.kind);
    slot.value[0] = 0;
    slot.hasValue = 0;
  }
}

// The picture's and the sound's allowances hold a name item of up to 273
// bytes (131 characters); a longer name gets the rest on top, so its item
// still fits whole.
uint64_t LongNameExtra(const std::u16string& name) {
  // Only the part above the allowance counts: an item of 293 bytes adds 20, one of 273 or less
  // adds nothing.
  const uint64_t item = TextItemSize(name.size());
  return item > 273 ? item - 273 : 0;
}

void EmptyAttachments(CardModelState& m) {
  EmptyPicture(m);
  EmptySound(m);
}

}  // namespace

void ResetCardBuffer(CardModelState& m) {
  // Zero is a meaningful start for the buffer: card id 0 is a card not stored yet, and field count
  // 0 keeps the loops over the slots from running.
  WipeMemory(&m.buffer, sizeof(m.buffer));
  // The wipe has to come before clear(), which sets the size to 0 and would leave nothing for it
  // to cover.
  WipeMemory(&m.notes[0], m.notes.size() * sizeof(char16_t));
  m.notes.clear();
  m.notes.shrink_to_fit();
  m.hasNotes = false;
  m.view.editRow = -1;
  m.view.hiddenShownNow = 0;
  m.view.hasHiddenFields = 0;
  for (int& f : m.view.pageFilled) f = 0;
  m.pending.nextCardId = 0;
  m.pending.deleteRequested = 0;
}

void EmptyPicture(CardModelState& m) {
  PictureAttachment& p = m.picture;
  p.data.clear();
  // clear() alone would keep the capacity, and a picture can be large.
  p.data.shrink_to_fit();
  p.position = 0;
  p.imageType = 0;
  p.name.clear();
}

namespace {
void (*g_stopSound)() = nullptr;
}  // namespace

void SetSoundStopHook(void (*stop)()) { g_stopSound = stop; }

void EmptySound(CardModelState& m) {
  SoundAttachment& s = m.sound;
  // The hook runs only when there are bytes that could be playing, and before they are released.
  if (!s.data.empty() && g_stopSound) g_stopSound();
  s.data.clear();
  s.data.shrink_to_fit();
  s.name.clear();
  s.autoPlay = false;
}

NewCardDefaults DefaultsFrom(const CardDefaults& d) {
  NewCardDefaults n;
  n.cardTextColour = d.cardTextColour;
  n.notesTextColour = d.notesTextColour;
  n.cardBackColour = d.cardBackColour;
  n.notesBackColour = d.notesBackColour;
  n.layoutStyle = d.layoutStyle;
  return n;
}

// The model is emptied before the type is looked up, so after UnknownType nothing of the previous
// card remains in the buffer, notes or attachments.
CardLoadResult PrepareNewCard(CardModelState& m, uint32_t typeKey, uint32_t categoryId,
                              const NewCardDefaults& defaults) {
  ResetCardBuffer(m);
  EmptyAttachments(m);
  CardTypeView type;
  if (!ResolveCardType(typeKey, &type)) return CardLoadResult::UnknownType;
  CardBuffer& b = m.buffer;
  b.cardTextColour = defaults.cardTextColour;
  b.notesTextColour = defaults.notesTextColour;
  b.cardBackColour = defaults.cardBackColour;
  b.notesBackColour = defaults.notesBackColour;
  b.layoutStyle = defaults.layoutStyle;
  // Id 0 marks the card as not stored; BuildStoredCard returns Nothing only for such a card.
  b.cardId = 0;
  b.categoryId = categoryId;
  b.cardTypeKey = typeKey;
  b.notesSizeChoice = kNotesSizeFollowLast;
  b.notesSizeInUse = kNotesSize100;
  b.hiddenShown = 0;
  b.hiddenMode = 0;
  b.name[0] = 0;
  FillSlotsFromType(b, type);
  AfterLoad(m);
  return CardLoadResult::Loaded;
}

CardLoadResult LoadCard(CardModelState& m, WalletDocument& wallet, uint32_t cardId) {
  ResetCardBuffer(m);
  EmptyAttachments(m);
  CardRecord record;
  SecureBytes data;
  uint32_t length = 0;
  // Id 0 means no card and is turned down before the wallet is asked. The model is already empty
  // here, so a failed read does not leave the previous card in it.
  if (!cardId || !wallet.ReadCard(cardId, &record, &data, &length)) return CardLoadResult::Unreadable;
  // Keeps the item list within the bytes actually held, whatever length was reported.
  if (length > data.size()) length = static_cast<uint32_t>(data.size());
  return LoadCardFrom(m, record, data.empty() ? nullptr : data.data(), length);
}

CardLoadResult LoadCardFrom(CardModelState& m, const CardRecord& record, const uint8_t* data, uint32_t length) {
  ResetCardBuffer(m);
  EmptyAttachments(m);
  CardTypeView type;
  if (!ResolveCardType(record.cardTypeKey, &type)) return CardLoadResult::UnknownType;
  CardBuffer& b = m.buffer;
  // The source limit is the size of the record's name array, so a name that fills it without a
  // terminator is still read within bounds.
  CopyCut(b.name, kCardTextChars, record.name, kCardNameChars);
  b.notesTextColour = record.notesTextColour;
  b.notesBackColour = record.notesBackColour;
  b.cardTextColour = record.cardTextColour;
  b.cardBackColour = record.cardBackColour;
  b.notesSizeChoice = record.notesSizeSetting;
  b.notesSizeInUse = record.notesSize;
  b.hiddenShown = record.hiddenShown;
  b.hiddenMode = record.hiddenMode;
  b.layoutStyle = record.layoutStyle;
  b.cardId = record.id;
  b.categoryId = record.categoryId;
  b.cardTypeKey = record.cardTypeKey;
  FillSlotsFromType(b, type);
  // Has to follow FillSlotsFromType, which sets the type's icon.
  b.icon = record.icon;  // the card's own icon, not its type's
  // Bit 0 is bold values and bit 1 bold labels: flags of 2 give bold labels only, 3 gives both.
  // BuildStoredCard packs them the same way.
  b.boldValues = record.displayFlags & 1;
  b.boldLabels = (record.displayFlags >> 1) & 1;

  FieldBuffer items;
  items.AttachForReading(data, data ? length : 0);
  for (uint32_t i = 0; i < b.fieldCount; ++i) {
    FieldSlot& slot = b.fields[i];
    // Values are matched by field key and not by position, so the order of the stored items does
    // not matter. A value longer than 255 characters is cut.
    const std::u16string value = items.TextOf(slot.fieldKey);
    CopyCut(slot.value, kFieldValueChars, value);
    slot.hasValue = slot.value[0] != 0;
  }

  std::u16string notes = items.TextOf(ITEM_NOTES);
  if (!notes.empty()) {
    try {
      m.notes = notes;
      m.hasNotes = true;
    } catch (const std::bad_alloc&) {
      m.notes.clear();  // the card opens without notes
      m.hasNotes = false;
    }
  }
  // This local copy would otherwise be freed with the decrypted notes still in it.
  WipeMemory(&notes[0], notes.size() * sizeof(char16_t));

  const uint8_t* value = nullptr;
  uint32_t valueLength = 0;
  try {
    // The record and the item list must agree: a picture needs a position other than 0 and an item
    // that is not empty.
    if (record.picturePosition != 0 && items.Find(ITEM_PICTURE, &value, &valueLength) && valueLength > 0) {
      m.picture.data.assign(value, value + valueLength);
      m.picture.position = record.picturePosition;
      m.picture.imageType = items.IntegerOf(ITEM_PICTURE_FORMAT);
      m.picture.name = items.TextOf(ITEM_PICTURE_NAME);
    }
    // Bit 0 of the flags says there is a sound, bit 1 that it plays on opening: 1 is a silent
    // sound, 3 one that plays.
    if ((record.soundFlags & 1) && items.Find(ITEM_SOUND, &value, &valueLength) && valueLength > 0) {
      m.sound.data.assign(value, value + valueLength);
      m.sound.name = items.TextOf(ITEM_SOUND_NAME);
      m.sound.autoPlay = (record.soundFlags & 2) != 0;
    }
  } catch (const std::bad_alloc&) {
    // Both attachments go, so none is left half filled, such as bytes without their name. The
    // fields and notes stay and the card still counts as loaded.
    EmptyAttachments(m);
  }
  AfterLoad(m);
  return CardLoadResult::Loaded;
}

void AfterLoad(CardModelState& m) {
  m.view.hiddenShownNow = 0;
  m.view.hasHiddenFields = 0;
  m.view.editRow = -1;
  m.pending.nextCardId = 0;
  m.pending.deleteRequested = 0;
  const CardBuffer& b = m.buffer;
  // The first hidden field settles the state for the whole card, hence the break. With mode 2 and
  // hiddenShown 1 the values start shown; a card without hidden fields keeps both flags at 0.
  for (uint32_t i = 0; i < b.fieldCount; ++i) {
    if (!b.fields[i].hidden) continue;
    m.view.hasHiddenFields = 1;
    if (b.hiddenMode == 0)
      m.view.hiddenShownNow = 0;
    else if (b.hiddenMode == 1)
      m.view.hiddenShownNow = 1;
    else
      m.view.hiddenShownNow = b.hiddenShown ? 1 : 0;
    break;
  }
}

const char16_t* CardLabel(const FieldSlot& slot, char16_t out[kCardTextChars]) {
  if (slot.labelString != 0)
    CopyCut(out, kCardTextChars, ResText(slot.labelString));
  else
    CopyCut(out, kCardTextChars, slot.labelText, kCardTextChars);
  return out;
}

uint32_t StoredDataCapacity(const CardModelState& m) {
  // Summed in 64 bits so that large attachments cannot wrap the total. Two fields and 100
  // characters of notes give 2 * 101 + 2 * 532 + 8 = 1274 bytes.
  uint64_t size = 0;
  if (m.hasNotes && !m.notes.empty()) size += 2 * (static_cast<uint64_t>(m.notes.size()) + 1);
  // A full value takes 512 of the 532 bytes (256 characters of two bytes, terminator included);
  // the rest is room for the item's framing.
  size += 532ull * m.buffer.fieldCount + 8;
  if (m.picture.Present()) size += m.picture.data.size() + 296 + LongNameExtra(m.picture.name);
  if (m.sound.Present()) size += m.sound.data.size() + 284 + LongNameExtra(m.sound.name);
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

// The record is built in a local and handed over only on success, so Failed leaves *record as it
// was, with *data empty and *length 0.
StoreBuild BuildStoredCard(CardModelState& m, CardRecord* record, SecureBytes* data, uint32_t* length,
                           bool keepAttachments) {
  const CardBuffer& b = m.buffer;
  CardRecord r;
  r.tag = CARD_TAG;
  r.id = b.cardId;
  r.categoryId = b.categoryId;
  r.cardTypeKey = b.cardTypeKey;
  r.icon = b.icon;
  r.notesTextColour = b.notesTextColour;
  r.notesBackColour = b.notesBackColour;
  r.cardTextColour = b.cardTextColour;
  r.cardBackColour = b.cardBackColour;
  r.notesSizeSetting = b.notesSizeChoice;
  r.notesSize = b.notesSizeInUse;
  r.hiddenShown = b.hiddenShown;
  r.hiddenMode = b.hiddenMode;
  r.layoutStyle = b.layoutStyle;
  CopyCut(r.name, kCardNameChars, b.name, kCardTextChars);
  r.displayFlags = static_cast<uint8_t>((b.boldValues ? 1 : 0) | (b.boldLabels ? 2 : 0));

  *length = 0;
  data->clear();
  bool ok = true;
  const bool hasNotes = m.hasNotes && !m.notes.empty();
  try {
    // The buffer gets its full size up front because FieldBuffer writes into memory it is given.
    // StoredDataCapacity must therefore grow with any item added below.
    data->assign(StoredDataCapacity(m), 0);
    FieldBuffer items;
    items.AttachForWriting(data->data(), static_cast<uint32_t>(data->size()));
    const uint32_t count = b.fieldCount < kFieldSlotCount ? b.fieldCount : kFieldSlotCount;
    for (uint32_t i = 0; i < count; ++i) {
      const FieldSlot& slot = b.fields[i];
      // The append stands before "&& ok" so that it runs even after an earlier failure, while one
      // failure is enough to keep ok false.
      if (slot.hasValue && slot.value[0]) ok = items.AppendText(slot.fieldKey, slot.value) && ok;
    }
    if (hasNotes) ok = items.AppendText(ITEM_NOTES, m.notes) && ok;
    if (m.picture.Present()) {
      r.picturePosition = m.picture.position;
      ok = items.AppendText(ITEM_PICTURE_NAME, m.picture.name) && ok;
      ok = items.AppendInteger(ITEM_PICTURE_FORMAT, m.picture.imageType) && ok;
      ok = items.AppendBytes(ITEM_PICTURE, m.picture.data.data(), static_cast<uint32_t>(m.picture.data.size())) && ok;
    }
    if (m.sound.Present()) {
      r.soundFlags = m.sound.autoPlay ? 3 : 1;
      ok = items.AppendText(ITEM_SOUND_NAME, m.sound.name) && ok;
      ok = items.AppendBytes(ITEM_SOUND, m.sound.data.data(), static_cast<uint32_t>(m.sound.data.size())) && ok;
    }
    *length = items.length();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Runs on failure too, so a caller that wants to show the card again must pass keepAttachments.
  if (!keepAttachments) EmptyAttachments(m);
  if (!ok) {
    data->clear();
    *length = 0;
    return StoreBuild::Failed;
  }
  // Drops the unused end of the allowance, so the data holds exactly the encoded items.
  data->resize(*length);
  r.dataLength = *length;
  *record = r;
  // A stored card that was emptied has an id other than 0 and so still comes back as Store.
  if (*length == 0 && !hasNotes && b.name[0] == 0 && b.cardId == 0 && r.picturePosition == 0)
    return StoreBuild::Nothing;
  return StoreBuild::Store;
}

// Returns 0 when no card is waiting; a second call in a row does so too.
uint32_t TakeNextCard(CardModelState& m) {
  uint32_t id = m.pending.nextCardId;
  m.pending.nextCardId = 0;
  return id;
}

bool TakeDeleteRequest(CardModelState& m) {
  bool r = m.pending.deleteRequested != 0;
  m.pending.deleteRequested = 0;
  return r;
}

bool TakeBeamRequest(CardModelState& m) {
  bool r = m.pending.beamRequested != 0;
  m.pending.beamRequested = 0;
  return r;
}

// Covers only the decrypted texts. The attachment prints and the flags stay until KeepOpeningCopy
// overwrites them.
void OpeningCopy::Wipe() {
  WipeMemory(&buffer, sizeof(buffer));
  WipeMemory(&notes[0], notes.size() * sizeof(char16_t));
  notes.clear();
}

namespace {

AttachmentPrint PrintOf(const SecureBytes& data, const std::u16string& name) {
  AttachmentPrint p;
  p.present = !data.empty();
  // A digest stands in for the bytes, so no second copy of a large attachment is kept. Without
  // data the digest stays all zero, which makes two absent attachments compare equal when their
  // names do.
  if (p.present) Md5Digest(data.data(), data.size(), p.digest);
  p.name = name;
  return p;
}

bool operator==(const AttachmentPrint& a, const AttachmentPrint& b) {
  return a.present == b.present && std::memcmp(a.digest, b.digest, 16) == 0 && a.name == b.name;
}

void KeepOpeningCopy(CardModelState& m) {
  OpeningCopy& c = m.opening;
  // Wiped before the new notes are assigned, since the assignment may free the old storage with
  // its text still in it.
  c.Wipe();
  std::memcpy(&c.buffer, &m.buffer, sizeof(c.buffer));
  c.notes = m.notes;
  c.hasNotes = m.hasNotes;
  c.picture = PrintOf(m.picture.data, m.picture.name);
  c.picturePosition = m.picture.position;
  c.imageType = m.picture.imageType;
  c.sound = PrintOf(m.sound.data, m.sound.name);
  c.autoPlay = m.sound.autoPlay;
}

// Texts up to their terminator: what lies behind it is never stored.
bool SameText(const char16_t* a, const char16_t* b, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    if (a[i] != b[i]) return false;
    // Both texts end here, as the characters were just found equal. What follows the terminator
    // may differ, for instance the rest of a longer value typed earlier.
    if (!a[i]) return true;
  }
  return true;
}

bool SameSlot(const FieldSlot& a, const FieldSlot& b) {
  // The same test BuildStoredCard uses to write a value, so a slot flagged as filled but with
  // empty text equals one without a value.
  const bool aHas = a.hasValue && a.value[0], bHas = b.hasValue && b.value[0];
  return a.fieldKey == b.fieldKey && a.labelString == b.labelString && a.hidden == b.hidden &&
         a.kind == b.kind && SameText(a.labelText, b.labelText, kCardTextChars) && aHas == bHas &&
         (!aHas || SameText(a.value, b.value, kFieldValueChars));
}

bool SameBuffer(const CardBuffer& a, const CardBuffer& b) {
  if (a.cardId != b.cardId || a.categoryId != b.categoryId || a.cardTypeKey != b.cardTypeKey || a.icon != b.icon ||
      a.notesTextColour != b.notesTextColour || a.notesBackColour != b.notesBackColour ||
      a.cardTextColour != b.cardTextColour || a.cardBackColour != b.cardBackColour ||
      a.notesSizeChoice != b.notesSizeChoice || a.notesSizeInUse != b.notesSizeInUse ||
      a.hiddenMode != b.hiddenMode || a.layoutStyle != b.layoutStyle || a.headerFieldCount != b.headerFieldCount ||
      a.boldValues != b.boldValues || a.boldLabels != b.boldLabels || a.fieldCount != b.fieldCount ||
      !SameText(a.name, b.name, kCardTextChars))
    return false;
  // The field counts are known to be equal by now; the second bound keeps the index inside the
  // array.
  for (uint32_t i = 0; i < a.fieldCount && i < kFieldSlotCount; ++i)
    if (!SameSlot(a.fields[i], b.fields[i])) return false;
  return true;
}

}  // namespace

bool CardChangedSinceOpening(const CardModelState& m) {
  const OpeningCopy& c = m.opening;
  const bool notesNow = m.hasNotes && !m.notes.empty(), notesThen = c.hasNotes && !c.notes.empty();
  // The cheap comparisons come first: the attachments are hashed only when the buffer and notes
  // show no difference.
  return !SameBuffer(m.buffer, c.buffer) || notesNow != notesThen || (notesNow && m.notes != c.notes) ||
         !(PrintOf(m.picture.data, m.picture.name) == c.picture) ||
         (m.picture.Present() && (m.picture.position != c.picturePosition || m.picture.imageType != c.imageType)) ||
         !(PrintOf(m.sound.data, m.sound.name) == c.sound) || (m.sound.Present() && m.sound.autoPlay != c.autoPlay);
}

// Call this once the model holds the card to show; the copy is taken at this moment, and later
// edits are measured against it.
void BeginCardWindowOpening(CardModelState& m, bool newCard) {
  KeepOpeningCopy(m);
  CardViewState& v = m.view;
  for (int& f : v.pageFilled) f = 0;
  v.newCard = newCard ? 1 : 0;
  v.nameEditStarted = 0;
  v.mode = newCard ? SheetMode::Edit : SheetMode::View;
}

}  // namespace sb
