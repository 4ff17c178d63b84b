// attach, detach, extract, and show's lines for a card's picture and sound.
//
// A picture is stored as the program stores it: its position in the card
// record, its bytes under 450, its format under 451 and its file name under
// 452; a sound sets the record's sound flags (1, or 3 when it plays as the
// card opens) with its bytes under 460 and its name under 461.
#include <memory>
#include <ostream>

#include "card_model/media/media_names.h"
#include "card_model/media/stored_size.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/file_io.h"

namespace sb {
namespace cli {
namespace {

// Bigger files make a card the program would struggle to hold in memory.
constexpr int64_t kMaxAttachmentBytes = 64ll << 20;
// The attachment name buffers hold 260 characters with the terminator.
constexpr size_t kMaxAttachmentName = 259;
// Used when attach is given no --position.
constexpr uint32_t kNewPicturePosition = 3;  // top right, as the picture page starts
constexpr uint8_t kSoundAttached = 1;
// A separate bit, so a sound that plays on opening has the flags 1 | 2 = 3.
constexpr uint8_t kSoundAutoPlay = 2;

// Indexed by the record's picturePosition, 0 to 10; the order must follow the stored numbers, and
// readers must check the range first.
const char* const kPositionNames[] = {"none",         "top left",    "top centre",   "top right",
                                      "middle left",  "centre",      "middle right", "bottom left",
                                      "bottom centre", "bottom right", "tiled"};
// Indexed by the stored format number, 0 to 4.
const char* const kFormatNames[] = {"other", "BMP", "GIF", "JPEG", "PNG"};

// Both halves must agree: picture bytes left in a card whose position is 0 do not count as a
// picture, nor does a position without bytes.
bool HasPicture(const CardRecord& card, const std::vector<CardItem>& items) {
  return card.picturePosition != 0 && FindItem(items, ITEM_PICTURE) != nullptr;
}
// Tests the attached bit alone, so flags of 2 without it mean no sound.
bool HasSound(const CardRecord& card, const std::vector<CardItem>& items) {
  return (card.soundFlags & kSoundAttached) != 0 && FindItem(items, ITEM_SOUND) != nullptr;
}

// The number is stored in four bytes but only two are read. A missing or shorter value gives 0,
// which is shown as "other".
uint32_t FormatOf(const std::vector<CardItem>& items) {
  const CardItem* f = FindItem(items, ITEM_PICTURE_FORMAT);
  return f && f->value.size() >= 4 ? GetU16(f->value.data()) : 0;
}

std::u16string NameOf(const std::vector<CardItem>& items, uint32_t key) {
  const CardItem* n = FindItem(items, key);
  return n ? ItemText(*n) : std::u16string();
}

// The stored value can be up to three bytes longer than the file because of the padding AddBytes
// adds, so its own size must not be reported as the file's.
size_t FileSizeOf(const std::vector<CardItem>& items, uint32_t key) {
  const CardItem* d = FindItem(items, key);
  return d ? OriginalFileSize(d->value.data(), d->value.size()) : 0;
}

// Removes every item with one of the keys, duplicates included. The iterator returned by erase is
// already the next item, so it is advanced only when nothing was dropped.
void RemoveKeys(std::vector<CardItem>* items, std::initializer_list<uint32_t> keys) {
  for (auto it = items->begin(); it != items->end();) {
    bool drop = false;
    for (uint32_t k : keys) drop = drop || it->key == k;
    it = drop ? items->erase(it) : it + 1;
  }
}

// Pads the value with zeros to a multiple of four: 5 bytes get 3 more and become 8, while 8 bytes
// get none because of the outer % 4. It appends without looking for the key, so callers replacing
// a value must call RemoveKeys first.
void AddBytes(std::vector<CardItem>* items, uint32_t key, const uint8_t* data, size_t size) {
  CardItem item;
  item.key = key;
  item.value.assign(size + (4 - size % 4) % 4, 0);
  std::copy(data, data + size, item.value.begin());
  items->push_back(std::move(item));
}

// Stores the number as a four-byte value, which AddBytes leaves unpadded and FormatOf accepts.
void AddNumber(std::vector<CardItem>* items, uint32_t key, uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  AddBytes(items, key, bytes, 4);
}

// The file's name after its folder, on either kind of separator.
std::u16string HostFileName(const std::u16string& path) {
  // For "a\b/c.png" the last separator of either kind wins and the name is "c.png". A path ending
  // in a separator gives an empty name, which ReadAttachmentFile refuses.
  size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// Loads a whole file for attaching and reports its own errors. The name and size are checked
// before the buffer is allocated; an empty file is refused, so an attachment always has at least
// one byte.
bool ReadAttachmentFile(Context& ctx, const std::string& arg, SecureBytes* data, std::u16string* name) {
  std::u16string path;
  if (!ArgText(ctx, arg, "the file path", &path)) return false;
  *name = HostFileName(path);
  if (name->empty()) return Fail(ctx, "no file name in " + arg), false;
  if (name->size() > kMaxAttachmentName) return Fail(ctx, "the file name is longer than 259 characters"), false;
  std::unique_ptr<File> f = HostFileSystem().Open(path, OpenMode::kReadShared);
  if (!f) return Fail(ctx, "cannot open " + arg), false;
  const int64_t size = f->Size();
  if (size < 0) return Fail(ctx, "cannot read " + arg), false;
  if (size == 0) return Fail(ctx, arg + " is empty"), false;
  if (size > kMaxAttachmentBytes) return Fail(ctx, arg + " is larger than 64 MiB"), false;
  data->assign(static_cast<size_t>(size), 0);
  if (!ReadExactly(*f, 0, data->data(), data->size())) return Fail(ctx, "cannot read " + arg), false;
  return true;
}

// Exactly one of --picture and --sound; the other options only with theirs.
bool WhichAttachment(Context& ctx, bool* picture) {
  const bool p = ctx.args.Has("--picture"), s = ctx.args.Has("--sound");
  // Equal values mean both or neither were given, so one test covers the two mistakes.
  if (p == s) return Fail(ctx, "give either --picture or --sound", kExitUsage), false;
  if (!p && ctx.args.Has("--position")) return Fail(ctx, "--position goes with --picture", kExitUsage), false;
  if (p && ctx.args.Has("--auto-play")) return Fail(ctx, "--auto-play goes with --sound", kExitUsage), false;
  *picture = p;
  return true;
}

// Everything attach, detach and extract need about one card. The document stays open with it so
// that Save can write the changes back; view holds a usable type only while known is true.
struct OpenCard {
  WalletDocument doc;
  CardRecord card;
  std::vector<CardItem> items;
  CardTypeView view;
  bool known = false;
};

// Forms are loaded first, so a card of a custom type can be resolved at the end. An unknown type
// is not an error here: attachments do not depend on the card's fields.
bool OpenCardArg(Context& ctx, OpenCard* c) {
  if (!LoadFormsOption(ctx)) return false;
  if (!OpenExisting(ctx, ctx.args.positional[0], &c->doc)) return false;
  if (!CardArg(ctx, &c->doc, ctx.args.positional[1], &c->card)) return false;
  const uint32_t id = c->card.id;
  if (!ReadWholeCard(ctx, &c->doc, id, &c->card, &c->items)) return false;
  c->known = ResolveCardType(c->card.cardTypeKey, &c->view);
  return true;
}

// Writes the changed record and items together. A null view tells SaveItems that the card's type
// could not be resolved.
bool Save(Context& ctx, OpenCard* c) {
  uint32_t saved;
  return SaveItems(ctx, &c->doc, &c->card, c->items, c->known ? &c->view : nullptr, &saved);
}

}  // namespace

// Prints a line for each attachment present and nothing for a card without any. Numbers outside
// the name tables still appear as numbers: a format of 7 prints as "type 7 other", and a position
// of 12 as "position 12 unknown".
void PrintAttachments(Context& ctx, const CardRecord& card, const std::vector<CardItem>& items) {
  if (HasPicture(card, items)) {
    const uint32_t format = FormatOf(items);
    const unsigned pos = card.picturePosition;
    ctx.out << "Picture: " << PrintableText(NameOf(items, ITEM_PICTURE_NAME)) << " (type " << format << " "
            << (format < 5 ? kFormatNames[format] : "other") << ", position " << pos << " "
            << (pos <= 10 ? kPositionNames[pos] : "unknown") << ", " << FileSizeOf(items, ITEM_PICTURE)
            << " bytes)\n";
  }
  if (HasSound(card, items)) {
    ctx.out << "Sound: " << PrintableText(NameOf(items, ITEM_SOUND_NAME)) << " (" << FileSizeOf(items, ITEM_SOUND)
            << " bytes" << ((card.soundFlags & kSoundAutoPlay) ? ", plays when the card opens" : "") << ")\n";
  }
}

// Adds its keys to the object the caller has open. A missing attachment leaves its key out rather
// than writing null.
void AttachmentsJson(const CardRecord& card, const std::vector<CardItem>& items, JsonWriter* j) {
  if (HasPicture(card, items)) {
    j->Key("picture")
        .BeginObject()
        .Field("name", NameOf(items, ITEM_PICTURE_NAME))
        .Field("type", static_cast<uint64_t>(FormatOf(items)))
        .Field("position", static_cast<uint64_t>(card.picturePosition))
        .Field("size", static_cast<uint64_t>(FileSizeOf(items, ITEM_PICTURE)))
        .EndObject();
  }
  if (HasSound(card, items)) {
    j->Key("sound")
        .BeginObject()
        .Field("name", NameOf(items, ITEM_SOUND_NAME))
        .Field("size", static_cast<uint64_t>(FileSizeOf(items, ITEM_SOUND)))
        .Flag("autoPlay", (card.soundFlags & kSoundAutoPlay) != 0)
        .EndObject();
  }
}

// Adds an attachment or replaces the one of the same kind. Options and file are checked and the
// bytes read before the wallet is opened, so a bad file leaves the wallet alone.
int CmdAttach(Context& ctx) {
  bool picture;
  if (!WhichAttachment(ctx, &picture)) return 1;
  uint32_t position = kNewPicturePosition;
  if (const std::string* p = ctx.args.Value("--position")) {
    if (!ArgNumber(ctx, *p, "the position", &position)) return 1;
    if (position < 1 || position > 10) return Fail(ctx, "the position is 1 to 9 (3 x 3 grid) or 10 (tiled)", kExitUsage);
  }
  SecureBytes data;
  std::u16string name;
  if (!ReadAttachmentFile(ctx, *ctx.args.Value(picture ? "--picture" : "--sound"), &data, &name)) return 1;
  OpenCard c;
  if (!OpenCardArg(ctx, &c)) return 1;
  if (picture) {
    // A name without an extension keeps the format the card had.
    const uint32_t format = PictureTypeFromName(name, HasPicture(c.card, c.items) ? FormatOf(c.items) : 0);
    // The old items go first because the Add helpers append; otherwise the card would hold two
    // pictures. This must also follow the format lookup above, which still reads the old picture.
    RemoveKeys(&c.items, {ITEM_PICTURE, ITEM_PICTURE_FORMAT, ITEM_PICTURE_NAME});
    SetItemText(&c.items, ITEM_PICTURE_NAME, name);
    AddNumber(&c.items, ITEM_PICTURE_FORMAT, format);
    AddBytes(&c.items, ITEM_PICTURE, data.data(), data.size());
    // The position lives in the record, not in the items, and without a nonzero value here
    // HasPicture would not see the new picture.
    c.card.picturePosition = static_cast<uint16_t>(position);
  } else {
    RemoveKeys(&c.items, {ITEM_SOUND, ITEM_SOUND_NAME});
    SetItemText(&c.items, ITEM_SOUND_NAME, name);
    AddBytes(&c.items, ITEM_SOUND, data.data(), data.size());
    // The flags are set afresh, so replacing a sound without --auto-play also turns off automatic
    // play that the old one had.
    c.card.soundFlags = kSoundAttached | (ctx.args.Has("--auto-play") ? kSoundAutoPlay : 0);
  }
  return Save(ctx, &c) ? 0 : 1;
}

// Removes the items and clears the record's position or flags in the same save, since HasPicture
// and HasSound look at both. Detaching what is not there is reported as not found and nothing is
// saved.
int CmdDetach(Context& ctx) {
  bool picture;
  if (!WhichAttachment(ctx, &picture)) return 1;
  OpenCard c;
  if (!OpenCardArg(ctx, &c)) return 1;
  if (picture) {
    if (!HasPicture(c.card, c.items)) return Fail(ctx, "the card has no picture", kExitNotFound);
    RemoveKeys(&c.items, {ITEM_PICTURE, ITEM_PICTURE_FORMAT, ITEM_PICTURE_NAME});
    c.card.picturePosition = 0;
  } else {
    if (!HasSound(c.card, c.items)) return Fail(ctx, "the card has no sound", kExitNotFound);
    RemoveKeys(&c.items, {ITEM_SOUND, ITEM_SOUND_NAME});
    c.card.soundFlags = 0;
  }
  return Save(ctx, &c) ? 0 : 1;
}

int CmdExtract(Context& ctx) {
  bool picture;
  if (!WhichAttachment(ctx, &picture)) return 1;
  if (ctx.args.Value("--out") == nullptr) return Fail(ctx, "extract needs --out FILE", kExitUsage);
  const std::string& outArg = *ctx.args.Value("--out");
  std::u16string out, wallet;
  if (!ArgText(ctx, outArg, "the output path", &out)) return 1;
  if (!ArgText(ctx, ctx.args.positional[0], "the wallet path", &wallet)) return 1;
  // Only a new file is written: never the wallet, its journal or anything
  // already there (nor through a link, which counts as there).
  FileSystem& fs = HostFileSystem();
  // The wallet itself is let past this test so that the one after opening can refuse it with the
  // more exact message.
  if (fs.Exists(out) && !fs.SameFile(out, wallet)) return Fail(ctx, outArg + " exists; extract writes only a new file");
  OpenCard c;
  if (!OpenCardArg(ctx, &c)) return 1;
  // By any spelling or link: the journal is made and removed beside the
  // wallet by each change, so a file in its place would be taken for it.
  if (c.doc.IsWalletOrJournal(out)) return Fail(ctx, "refusing to write over the wallet or its journal");
  const uint32_t key = picture ? ITEM_PICTURE : ITEM_SOUND;
  if (picture ? !HasPicture(c.card, c.items) : !HasSound(c.card, c.items))
    return Fail(ctx, picture ? "the card has no picture" : "the card has no sound", kExitNotFound);
  // Cannot be null here: the presence check above has already found an item under this key.
  const CardItem* item = FindItem(c.items, key);
  // Writing only this many bytes leaves out the zero padding, so the new file ends where the
  // attached one did.
  const size_t size = OriginalFileSize(item->value.data(), item->value.size());
  // Creating only a new file also covers one that appeared after the earlier Exists test.
  std::unique_ptr<File> f = fs.Open(out, OpenMode::kCreateNew);
  if (!f) return Fail(ctx, "cannot create " + outArg + " (it must not exist yet)");
  const bool ok = f->WriteAt(0, item->value.data(), size) == static_cast<int64_t>(size) && f->Flush();
  // Closes the file before a possible Remove, as Windows may refuse to delete a file that is still
  // open.
  f.reset();
  if (!ok) {
    // A partly written file is taken away, which also lets the same command be run again.
    fs.Remove(out);
    return Fail(ctx, "cannot write " + outArg);
  }
  if (CardNeedsKey(&c.doc, c.card))
    ctx.err << "safebinder-cli: note: " << outArg << " holds the card's " << (picture ? "picture" : "sound")
            << " unencrypted\n";
  return 0;
}

}  // namespace cli
}  // namespace sb
