// Bringing another password manager's export into a wallet: the readers of
// each file format, the entry they hand over, and the sink that makes cards
// of the entries.
//
// A reader walks its file once and hands each entry to the sink as soon as
// it is read, so memory follows one entry (and, for XML, the parsed
// document), not the file. Readers never store anything themselves: the
// import command runs the whole walk as one change of the wallet, and any
// failure (a reader's or the sink's) undoes it, so a damaged file stores
// nothing.
//
// Text in the files is UTF-8; the entries hold UTF-16 as the store does.
// Failures: a reader returns false with a one-line reason in *error (no
// "safebinder-cli:" prefix).
// Threads: the command's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/secure.h"

namespace sb {
class WalletDocument;

namespace cli {

// The built-in card types that imported entries become.
constexpr uint32_t kImportCreditCardType = 500;
constexpr uint32_t kImportContactType = 503;
constexpr uint32_t kImportNoteType = 510;  // "Password": a generic secret; notes hold the text
constexpr uint32_t kImportLoginType = 515;  // "Web Site"

// Fields of those types that imports fill.
namespace importfield {
constexpr uint32_t kCardName = 501, kCardNumber = 502, kNameOnCard = 504, kExpiry = 506, kCardNetwork = 515;
constexpr uint32_t kFirstName = 504, kLastName = 505, kCompany = 506, kEmail = 508, kHomePhone = 509,
                   kHomeStreet = 534, kHomeCity = 535, kHomeRegion = 536;
constexpr uint32_t kDescription = 511;
constexpr uint32_t kSiteName = 516, kWebAddress = 517, kUserName = 519, kPassword = 520;
}  // namespace importfield

// The longest value a field or the notes may bring: more is a damaged or
// hostile file, refused whole.
constexpr size_t kMaxImportValueBytes = 4u << 20;
// The deepest nesting of groups, folders or JSON that a file may have.
constexpr int kMaxImportDepth = 64;

struct ImportAttachment {
  std::u16string name;
  SecureBytes bytes;
};

// One entry of the source, already sorted into the card type it becomes.
struct ImportEntry {
  std::vector<std::u16string> group;  // the path of groups or folders, outermost first
  uint32_t type = kImportLoginType;
  std::u16string title;
  std::vector<std::pair<uint32_t, std::u16string>> fields;  // field key, value
  std::u16string notes;
  // What has no field of its own: "Label: value" lines after the notes.
  std::vector<std::pair<std::u16string, std::u16string>> extras;
  std::vector<ImportAttachment> attachments;

  void Field(uint32_t key, const std::u16string& value) {
    if (!value.empty()) fields.emplace_back(key, value);
  }
  void Extra(const std::u16string& label, const std::u16string& value) {
    if (!value.empty()) extras.emplace_back(label, value);
  }
};

// A login entry (user, password, URL) or, with none of those, a note.
void MakeLoginOrNote(ImportEntry* e, const std::u16string& user, const std::u16string& password,
                     const std::u16string& url);

// Where the readers hand their entries: counts them and, unless it is a dry
// run, stores each as a card.
class ImportSink {
 public:
  // `doc` null: a dry run, nothing stored. `category` non-empty: every card
  // goes there (an existing category of that name, else a new one).
  ImportSink(WalletDocument* doc, const std::u16string& category);
  ~ImportSink();
  ImportSink(const ImportSink&) = delete;
  ImportSink& operator=(const ImportSink&) = delete;

  bool Add(ImportEntry& entry, std::string* error);
  // An entry (or, not whole, a part of one) left out, with why; counted and
  // reported, not stored.
  void Skip(const std::string& why, bool wholeEntry = true);

  // The summary the command prints.
  std::string Report(bool dryRun) const;
  uint64_t Read() const { return read_; }

 private:
  uint32_t CategoryFor(const ImportEntry& entry, std::string* error);

  WalletDocument* doc_;
  std::u16string fixed_;
  std::map<std::u16string, uint32_t> categories_;  // by name, made or found
  uint64_t read_ = 0;  // entries handed to Add
  uint64_t moved_ = 0;  // values written into notes
  std::map<uint32_t, uint64_t> perType_;
  std::map<std::string, uint64_t> skipped_;
  uint64_t entriesSkipped_ = 0;
  uint32_t newCategories_ = 0;
};

enum class ImportFormat { KeePassXcCsv, KeePassXml, BitwardenJson, Csv };
// "keepassxc-csv", "keepass-xml", "bitwarden-json", "csv"; false for another name.
bool ImportFormatByName(const std::string& name, ImportFormat* out);
// Recognised from the file's first bytes (and a CSV's header row).
bool DetectImportFormat(File& file, ImportFormat* out, std::string* error);

// The first row of a CSV file, and whether it is KeePassXC's header.
bool ReadCsvHeader(File& file, std::vector<std::string>* header, std::string* error);
bool IsKeePassXcCsvHeader(const std::vector<std::string>& header);

bool ReadCsvImport(File& file, bool keepassxc, ImportSink& sink, std::string* error);
bool ReadKeePassXml(File& file, ImportSink& sink, std::string* error);
bool ReadBitwardenJson(File& file, ImportSink& sink, std::string* error);

// UTF-8 of the source to UTF-16; false (with *error naming `where`) when it
// is not UTF-8.
bool ImportText(const std::string& utf8, const std::string& where, std::u16string* out, std::string* error);

}  // namespace cli
}  // namespace sb
