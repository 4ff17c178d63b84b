/*
 * Turns entries that a format reader has parsed into wallet cards, or only counts them when there
 * is no document. A reader fills an ImportEntry, for logins through MakeLoginOrNote, and passes it
 * to ImportSink::Add, which settles title, attachments and notes, asks CategoryFor for a category
 * and saves one card. The counters and the cache of category names live across calls, and Report
 * prints the counters, so it belongs after the last Add or Skip.
 */
#include "cli/import.h"

#include <sstream>

#include "card_model/media/media_names.h"
#include "cli/context.h"
#include "cli/text.h"
#include "store/bytes.h"
#include "store/card_types.h"
#include "store/field_buffer.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {
namespace cli {
namespace {

constexpr size_t kMaxCardName = 63;       // the dialogs' limit for names
constexpr size_t kMaxCategoryName = 63;
constexpr size_t kMaxAttachmentName = 259;
constexpr uint32_t kPicturePosition = 3;  // top right, as attach places it
constexpr uint8_t kSoundAttached = 1;

std::u16string U(const char* ascii) {
  std::u16string s;
  for (; *ascii != 0; ++ascii) s.push_back(static_cast<char16_t>(*ascii));
  return s;
}

// Pads the value with zero bytes to a multiple of four: 5 bytes become 8, while 8 stay 8 thanks to
// the outer % 4. The size of the item is therefore not always the size of the data.
void AddBytes(std::vector<CardItem>* items, uint32_t key, const uint8_t* data, size_t size) {
  CardItem item;
  item.key = key;
  item.value.assign(size + (4 - size % 4) % 4, 0);
  std::copy(data, data + size, item.value.begin());
  items->push_back(std::move(item));
}

// The suffix must be lower-case ASCII, because only the letters of s are folded.
bool EndsWithIgnoringCase(const std::u16string& s, const char* suffix) {
  const std::u16string t = U(suffix);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = s[s.size() - t.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != t[i]) return false;
  }
  return true;
}

// A name ending in .wav is enough. Otherwise the bytes decide: RIFF at offset 0 and WAVE at offset
// 8, with a four-byte size between them, hence the minimum of 12.
bool IsSound(const ImportAttachment& a) {
  return EndsWithIgnoringCase(a.name, ".wav") ||
         (a.bytes.size() >= 12 && std::equal(a.bytes.begin(), a.bytes.begin() + 4, "RIFF") &&
          std::equal(a.bytes.begin() + 8, a.bytes.begin() + 12, "WAVE"));
}

// The groups Bank and Cards give "Bank / Cards"; no groups give an empty path, for which
// CategoryFor has a fallback name.
std::u16string JoinPath(const std::vector<std::u16string>& group) {
  std::u16string path;
  for (const std::u16string& g : group) {
    if (!path.empty()) path += u" / ";
    path += g;
  }
  return path;
}

// The notes with a "Label: value" line for each extra; the line end follows
// the notes' own.
std::u16string NotesWithExtras(const ImportEntry& e) {
  std::u16string notes = e.notes;
  const std::u16string eol = notes.find(u"\r\n") != std::u16string::npos ? u"\r\n" : u"\n";
  for (const auto& x : e.extras) {
    if (!notes.empty()) notes += eol;
    notes += x.first + u": " + x.second;
  }
  return notes;
}

}  // namespace

void MakeLoginOrNote(ImportEntry* e, const std::u16string& user, const std::u16string& password,
                     const std::u16string& url) {
  // Notes, extras and attachments do not count here, so an entry with a title and only a TOTP
  // extra becomes a note. The title is copied into its field now, before Add shortens the card's
  // name, so the field keeps it whole.
  if (user.empty() && password.empty() && url.empty()) {
    e->type = kImportNoteType;
    e->Field(importfield::kDescription, e->title);
    return;
  }
  e->type = kImportLoginType;
  e->Field(importfield::kSiteName, e->title);
  e->Field(importfield::kWebAddress, url);
  e->Field(importfield::kUserName, user);
  e->Field(importfield::kPassword, password);
}

bool ImportText(const std::string& utf8, const std::string& where, std::u16string* out, std::string* error) {
  if (Utf8ToUtf16(utf8, out)) return true;
  *error = where + " is not UTF-8 text (export the file as UTF-8)";
  return false;
}

ImportSink::ImportSink(WalletDocument* doc, const std::u16string& category) : doc_(doc), fixed_(category) {}
ImportSink::~ImportSink() = default;

void ImportSink::Skip(const std::string& why, bool wholeEntry) {
  // The reason text itself is the key, so callers must word the same reason the same way for its
  // count to add up.
  ++skipped_[why];
  if (wholeEntry) ++entriesSkipped_;
}

// Gives the category's id, or 0 for a failure with *error set. The fixed name comes first, then
// the entry's group path, then "Imported".
uint32_t ImportSink::CategoryFor(const ImportEntry& entry, std::string* error) {
  std::u16string name = fixed_;
  if (name.empty()) name = JoinPath(entry.group);
  if (name.empty()) name = u"Imported";
  // The cut comes before the lookup, so two long paths that agree in their first 63 units share
  // one category.
  if (name.size() > kMaxCategoryName) name.resize(kMaxCategoryName);
  auto it = categories_.find(name);
  if (it != categories_.end()) return it->second;
  uint32_t id = 1;  // a dry run's stand-in
  if (doc_ != nullptr) {
    // A protected category of the name takes the cards; an unprotected one
    // is passed by, so imported secrets never land in plain text.
    id = 0;
    std::vector<CategoryRecord> cats;
    doc_->ListCategories(&cats);
    // The loop runs to the end: of several protected categories with this name, the last one
    // listed is taken.
    for (const CategoryRecord& c : cats) {
      if (FixedText(c.name) == name && c.protectedFlag != 0) id = c.id;
    }
    if (id == 0) {
      // A new category takes its type and icon from the entry that first needs it; later entries
      // of other types join it through the cache.
      CardTypeView view;
      ResolveCardType(entry.type, &view);
      id = doc_->AddCategory(name, entry.type, 1, view.icon);
      if (id == 0) {
        *error = "cannot add the category " + Utf16ToUtf8(name);
        return 0;
      }
      ++newCategories_;
    }
  } else {
    // Without a document there is nothing to search, so each distinct name counts as new, and the
    // cache keeps it from counting twice.
    ++newCategories_;
  }
  categories_.emplace(name, id);
  return id;
}

bool ImportSink::Add(ImportEntry& e, std::string* error) {
  ++read_;
  const std::string which = "entry " + std::to_string(read_);
  if (e.title.size() > kMaxCardName) {
    // The full title goes in front of the other extras, so it heads the lines added to the notes,
    // and it counts as a moved value.
    e.extras.insert(e.extras.begin(), {u"Title", e.title});
    e.title.resize(kMaxCardName);
  }
  if (e.title.empty()) e.title = u"Untitled";
  // Attachments: the first picture and the first sound have a place on the
  // card; any other is counted as left out.
  const ImportAttachment* picture = nullptr;
  const ImportAttachment* sound = nullptr;
  // Pictures are known by name alone, sounds by name or content. Of a.png, b.png and c.wav, the
  // card gets a.png and c.wav, and b.png is counted as skipped. The pointers stay valid because
  // the list is not changed afterwards.
  for (const ImportAttachment& a : e.attachments) {
    if (a.bytes.empty() || a.name.size() > kMaxAttachmentName) {
      Skip("attachments that are empty or have too long a name", false);
    } else if (picture == nullptr && PictureTypeFromName(a.name, PICTURE_OTHER) != PICTURE_OTHER) {
      picture = &a;
    } else if (sound == nullptr && IsSound(a)) {
      sound = &a;
    } else {
      Skip("attachments beyond the one picture and one sound a card holds", false);
    }
  }
  moved_ += e.extras.size();
  const std::u16string notes = NotesWithExtras(e);
  // The size is in UTF-16 units of two bytes, so the limit is 2,097,152 units, with the extras
  // included.
  if (notes.size() * 2 > kMaxImportValueBytes) {
    *error = which + " (" + Utf16ToUtf8(e.title) + "): its notes are larger than 4 MiB";
    return false;
  }
  ++perType_[e.type];
  // A dry run ends here: it has checked the notes' size, but not whether the card type exists or
  // the packed card fits.
  if (doc_ == nullptr) return CategoryFor(e, error) != 0;

  const uint32_t category = CategoryFor(e, error);
  if (category == 0) return false;
  CardTypeView view;
  if (!ResolveCardType(e.type, &view)) {
    *error = "no card type " + std::to_string(e.type);
    return false;
  }
  CardDefaults defaults;
  if (doc_->GetSettings(nullptr, &defaults, nullptr) != 1) {
    *error = "cannot read the wallet header";
    return false;
  }
  CardRecord card = NewCardRecord(defaults);
  card.categoryId = category;
  card.cardTypeKey = e.type;
  card.icon = view.icon;
  SetFixedText(card.name, e.title);
  std::vector<CardItem> items;
  for (const auto& f : e.fields) SetItemText(&items, f.first, f.second);
  SetItemText(&items, ITEM_NOTES, notes);
  if (picture != nullptr) {
    uint8_t format[4];
    PutU32(format, PictureTypeFromName(picture->name, PICTURE_OTHER));
    SetItemText(&items, ITEM_PICTURE_NAME, picture->name);
    AddBytes(&items, ITEM_PICTURE_FORMAT, format, 4);
    AddBytes(&items, ITEM_PICTURE, picture->bytes.data(), picture->bytes.size());
    card.picturePosition = kPicturePosition;
  }
  if (sound != nullptr) {
    SetItemText(&items, ITEM_SOUND_NAME, sound->name);
    AddBytes(&items, ITEM_SOUND, sound->bytes.data(), sound->bytes.size());
    card.soundFlags = kSoundAttached;
  }
  SecureBytes data;
  // Packing must wait until the last item is added, and dataLength is taken from the packed block
  // so that the record and its data agree.
  if (!JoinItems(items, &view, &data)) {
    *error = which + " (" + Utf16ToUtf8(e.title) + ") is too large for a card";
    return false;
  }
  card.dataLength = static_cast<uint32_t>(data.size());
  if (doc_->SaveCard(card, data.empty() ? nullptr : data.data()) == 0) {
    *error = "cannot store " + which + " (" + Utf16ToUtf8(e.title) + ")";
    return false;
  }
  return true;
}

std::string ImportSink::Report(bool dryRun) const {
  std::ostringstream o;
  o << (dryRun ? "Dry run: nothing was stored.\n" : "");
  // Entries skipped whole are not in read_, so 10 added and 2 skipped show as 12 entries read and
  // 10 cards.
  o << "Entries read: " << read_ + entriesSkipped_ << "\n";
  o << "Cards " << (dryRun ? "to make" : "made") << ": " << read_ << "\n";
  for (const auto& t : perType_) {
    CardTypeView view;
    ResolveCardType(t.first, &view);
    o << "  " << PrintableText(TypeName(view)) << ": " << t.second << "\n";
  }
  o << "Categories " << (dryRun ? "to make" : "made") << ": " << newCategories_ << "\n";
  o << "Values moved to notes: " << moved_ << "\n";
  o << "Skipped: " << entriesSkipped_ << " entries\n";
  // These lines also count skipped attachments, so they can add up to more than the entries above.
  for (const auto& s : skipped_) o << "  " << s.second << " " << s.first << "\n";
  return o.str();
}

// The match is exact, letter case included, and *out keeps its value when no name fits.
bool ImportFormatByName(const std::string& name, ImportFormat* out) {
  static const std::pair<const char*, ImportFormat> kNames[] = {{"keepassxc-csv", ImportFormat::KeePassXcCsv},
                                                                {"keepass-xml", ImportFormat::KeePassXml},
                                                                {"bitwarden-json", ImportFormat::BitwardenJson},
                                                                {"csv", ImportFormat::Csv}};
  for (const auto& n : kNames) {
    if (name == n.first) {
      *out = n.second;
      return true;
    }
  }
  return false;
}

}  // namespace cli
}  // namespace sb
