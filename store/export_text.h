// The text export of a whole wallet: every category and card, sorted by name
// without regard to case, as 8-bit Windows-1252 text with CR LF line ends,
// for the device's word processor. Card data is read through ReadCard, so
// protected cards appear decrypted; labels and headings are resource strings
// (sb::ResText), custom card types give their own label texts.
//
// One walk over the records plans the export (each card's place in the file
// and its name, not its data); the cards are then read, decrypted and
// composed in batches on a few threads (as many as the machine has, up to
// 16, where the file allows reads from several threads) and written in
// order, so the memory in use does not follow the size of the cards' data.
// The text goes to a file beside the target that then replaces the target in
// one step: an existing file is replaced only once the text is complete.
//
// Dates: the caller gives the export its date formats (ExportTuning::dates);
// without them the built-in English (United States) ones write
// "12/18/2026" and "Friday, December 18, 2026". The Win32 side passes the
// user's locale's.
//
// Also here: the small, safe formatter of resource texts (%s and %d style
// placeholders filled from typed arguments; the resource text never reaches
// printf).
//
// Threads: the main window's thread (the document's); the export's own
// threads end before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "store/clock.h"
#include "store/file_io.h"

namespace sb {

class WalletDocument;

// ---- Resource text formatting ----------------------------------------------
struct FormatArg {
  FormatArg(const std::u16string& s) : text(s), isText(true) {}  // NOLINT: implicit on purpose
  FormatArg(const char16_t* s) : text(s != nullptr ? s : u""), isText(true) {}  // NOLINT
  FormatArg(int64_t v) : number(v) {}                                // NOLINT
  FormatArg(int v) : number(v) {}                                    // NOLINT
  FormatArg(uint32_t v) : number(v) {}                               // NOLINT
  FormatArg(uint64_t v) : number(static_cast<int64_t>(v)) {}         // NOLINT
  std::u16string text;
  int64_t number = 0;
  bool isText = false;
};
// Fills %s, %ls, %S (texts) and %d, %i, %u, %ld, %lu (numbers) in order; "%%"
// is "%". A placeholder without an argument becomes empty; an argument of the
// other kind is written as its text or number; anything else stays as it is.
std::u16string FormatText(const std::u16string& format, std::initializer_list<FormatArg> args);

// ---- Dates -------------------------------------------------------------------
using DateFormatter = std::function<std::u16string(const SystemTime& local)>;
// A formatter that is empty, or gives an empty text, leaves the date to the
// built-in format.
struct DateFormats {
  DateFormatter shortDate;
  DateFormatter longDate;
};
std::u16string FormatShortDate(const SystemTime& local, const DateFormats& formats = DateFormats());  // "12/18/2026"
std::u16string FormatLongDate(const SystemTime& local, const DateFormats& formats = DateFormats());   // "Friday, December 18, 2026"

// ---- Card fields as text ------------------------------------------------------
struct CardTypeView;
struct FieldLine {
  std::u16string label;  // resource string of a built-in label, or the custom label
  std::u16string value;
};
// Label and value of each field of `type` whose value in the item list is not
// empty, in the type's order.
std::vector<FieldLine> CardFieldLines(const CardTypeView& type, const uint8_t* data,
                                      uint32_t length);

// ---- Export ----------------------------------------------------------------------
enum class ExportStatus {
  Done = 1,
  NotOpen,        // no wallet is open
  NoCategories,   // nothing to export (resource string 600); no file touched
  KeyRequired,    // encrypted cards, and the document has no key yet
  CannotCreate,   // the file cannot be created or written (resource string 507)
  CannotReplace,  // the existing file cannot be replaced (resource string 505)
  NoMemory,
};

// How the export runs. How it spreads its work (tests and benchmarks set
// it): threads 0 follows the machine, 1 composes on the calling thread
// alone; cards per batch 0 is the usual 128. The date formats its title's
// date is written in.
struct ExportTuning {
  unsigned threads = 0;
  size_t batchCards = 0;
  DateFormats dates;
};

// The export text, as the 8-bit bytes that go into the file. `today` is the
// local date written under the title.
ExportStatus ComposeExportText(WalletDocument& doc, const SystemTime& today, std::string* out,
                               const ExportTuning& tuning = ExportTuning());

// Composes the text (with today's local date) and writes it to `path`,
// replacing an existing file only after the text is complete.
ExportStatus ExportWalletText(WalletDocument& doc, const std::u16string& path,
                              FileSystem& fs = HostFileSystem(), const ExportTuning& tuning = ExportTuning());

// The same text handed to `sink` a piece at a time, in order (standard
// output, a device); a sink that returns false stops it with CannotCreate.
// Nothing is written when the status is not Done before the first piece.
using ExportSink = std::function<bool(const uint8_t* data, size_t size)>;
ExportStatus ExportWalletTextTo(WalletDocument& doc, const ExportSink& sink,
                                const ExportTuning& tuning = ExportTuning());

// The save dialog's path made usable: a leading double backslash loses its
// first backslash; a name that ends with "." gets "txt" appended.
std::u16string AdjustExportPath(const std::u16string& chosen);

// Case-blind comparison used for sorting names (ASCII and Latin-1 letters).
int CompareNamesIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace sb
