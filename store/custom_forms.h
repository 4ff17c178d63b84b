// Custom card forms: card types of the user's own, read from a ".ccd" text
// file (8-bit Windows-1252 or UTF-16LE without a byte-order mark, lines
// ending in CR LF), held beside the 43 built-in types.
//
// The file begins with "<HalcyonForgeSafebinderCustomForms.1>" at byte 0.
// Every later line is cut at its first ";" and its trailing spaces are
// removed; empty lines are skipped. A form is "<MyForm>", the name, the key
// (at least 1000), the headline count, one line per field ("KEY KIND Label")
// and "<EndForm>"; lines outside a form are commentary. Lines are read in
// pieces of at most 512 bytes and cut to 255 characters; a line at whose end
// the file ends without CR LF is not processed (except the first line after
// the signature).
//
// Ownership: the loaded forms are one process-wide list (CustomFormsList)
// from a successful load to the next load or unload. Pointers returned by
// CustomFormByIndex/ByKey stay valid until then. A successful load replaces
// the list; a failed one leaves it empty.
//
// Card types are looked up through ResolveCardType (store/card_types.h):
// built-in types first, then the loaded forms. Loading installs the custom
// half of that resolver.
//
// Threads: the main window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/card_types.h"
#include "store/file_io.h"

namespace sb {

constexpr size_t kCustomTextChars = 64;  // name and labels: at most 63 characters
constexpr uint32_t kMinCustomFormKey = 1000;

struct CustomCardTypeField {
  uint32_t key = 0;
  char16_t label[kCustomTextChars] = {};
  uint32_t kind = 0;    // FieldKind code
  uint32_t hidden = 0;  // 1 for "SBF_PIN"
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
};

struct CustomCardType {
  uint32_t key = 0;
  char16_t name[kCustomTextChars] = {};
  uint32_t icon = kCustomCardIcon;
  uint32_t reserved = 0;
  uint32_t fieldCount = 0;     // 1..50
  uint32_t headlineCount = 0;  // never more than fieldCount
  CustomCardTypeField fields[kMaxCardFields];
};

// Why a load failed.
enum class FormsError {
  None = 0,
  CannotOpen,   // missing, unreadable or empty
  NoSignature,  // neither the 8-bit nor the UTF-16 signature at byte 0
  SyntaxError,  // see FormsLoadStatus::line
  NoMemory,
  ReadFailed,   // an error while reading the file
};

struct FormsLoadStatus {
  FormsError error = FormsError::None;
  uint32_t line = 0;  // 1-based file line of a syntax error (the signature is line 1)
};

// One line of text for a status: "cannot open the file or it is empty",
// "no signature", "syntax error at line N", ...
std::u16string DescribeFormsStatus(const FormsLoadStatus& status);

// Parses a whole forms file held in memory. Used by LoadCustomForms (through
// the file), by tests and by the fuzz target. `out` may be null (count only).
// Returns 1 on success with `*count` forms accepted; 0 on failure.
int ParseCustomForms(const uint8_t* bytes, size_t size, std::vector<CustomCardType>* out,
                     FormsLoadStatus* status = nullptr);

// The process-wide list of loaded forms.
class CustomForms {
 public:
  // 1 loaded (possibly zero forms), 0 failed (the list is empty afterwards).
  int Load(FileSystem& fs, const std::u16string& path, FormsLoadStatus* status);
  void Unload();
  uint32_t Count() const { return static_cast<uint32_t>(forms_.size()); }
  const CustomCardType* ByIndex(uint32_t index) const;
  const CustomCardType* ByKey(uint32_t key) const;

 private:
  std::vector<CustomCardType> forms_;
};

CustomForms& CustomFormsList();

// The operations under the system's names, on CustomFormsList().
int LoadCustomForms(FileSystem& fs, const std::u16string& path, FormsLoadStatus* status = nullptr);
// On the host's file system (the caller's program links it).
inline int LoadCustomForms(const std::u16string& path, FormsLoadStatus* status = nullptr) {
  return LoadCustomForms(HostFileSystem(), path, status);
}
void UnloadCustomForms();
uint32_t CustomFormCount();
const CustomCardType* CustomFormByIndex(uint32_t index);  // null outside 0..count-1
const CustomCardType* CustomFormByKey(uint32_t key);      // the first with this key, or null

// A custom form as the screens see card types.
CardTypeView ViewOfCustomCardType(const CustomCardType& form);

// Makes ResolveCardType (store/card_types.h) see the loaded forms. Loading
// does this itself; callers that resolve before any load may call it too.
void InstallCustomFormsResolver();

}  // namespace sb
