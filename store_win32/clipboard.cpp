// The card on the real clipboard.
#include "store_win32/clipboard.h"

#include <cstring>
#include <new>
#include <string>

#include "store/records.h"
#include "store/secure.h"
#include "store/wallet_document.h"
#include "ui/owners.h"

namespace sb {

UINT CardClipboardFormat() { return RegisterClipboardFormatW(kCardClipboardFormat); }

namespace {


// Movable global memory holding `size` bytes copied from `bytes`, or null.
GlobalMemoryOwner GlobalCopy(const void* bytes, size_t size) {
  GlobalMemoryOwner memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return memory;
  GlobalLocked view(memory.get());
  if (!view) return GlobalMemoryOwner();
  std::memcpy(view.get(), bytes, size);
  return memory;
}

// Hands `size` bytes to the open clipboard in `format`; false (memory freed)
// when the clipboard refuses them.
bool PutOnClipboard(UINT format, const void* bytes, size_t size) {
  GlobalMemoryOwner memory = GlobalCopy(bytes, size);
  if (!memory) return false;
  if (SetClipboardData(format, memory.get())) {
    memory.release();  // the clipboard's now
    return true;
  }
  GlobalLocked view(memory.get());
  if (view) WipeMemory(view.get(), size);
  return false;
}

// The opt-out formats: each a DWORD 0, as the platform expects.
void PutPrivacyFormats() {
  const DWORD zero = 0;
  for (const wchar_t* name : {kExcludeFromMonitorFormat, kHistoryFormat, kCloudFormat}) {
    UINT format = RegisterClipboardFormatW(name);
    if (format) PutOnClipboard(format, &zero, sizeof zero);
  }
}

void PutTextForm(const CardRecord& record, const SecureBytes& data, uint32_t length) {
  std::u16string text;
  try {
    if (!CardClipboardText(record, data.data(), length, &text)) return;
    PutOnClipboard(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  } catch (const std::bad_alloc&) {
    // The text form is left out; the binary form is already there.
  }
  if (!text.empty()) WipeMemory(&text[0], text.size() * sizeof(char16_t));
}

void WipeClipboardMemory(UINT format) {
  HANDLE memory = GetClipboardData(format);
  if (!memory) return;
  SIZE_T size = GlobalSize(memory);
  GlobalLocked view(memory);
  if (view) WipeMemory(view.get(), size);
}

// The clipboard's sequence number right after this process's last copy:
// while it has not moved on, the card there is ours (also once the owner
// window has gone, which gives up the ownership first).
DWORD g_ownCopy = 0;

bool OwnedByThisProcess() {
  if (g_ownCopy != 0 && GetClipboardSequenceNumber() == g_ownCopy) return true;
  HWND owner = GetClipboardOwner();
  if (!owner) return false;
  DWORD ownerProcess = 0;
  GetWindowThreadProcessId(owner, &ownerProcess);
  return ownerProcess == GetCurrentProcessId();
}

// CopyCard with the clipboard open.
int CopyOpen(WalletDocument& doc, uint32_t cardId) {
  EmptyClipboard();
  UINT format = CardClipboardFormat();
  if (!format) return 0;

  CardRecord record;
  SecureBytes data;
  SecureBytes block;
  uint32_t length = 0;
  try {
    if (!doc.ReadCard(cardId, &record, &data, &length)) return 0;
    EncodeClipboardBlock(record, data.data(), length, &block);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!PutOnClipboard(format, block.data(), block.size())) return 0;
  PutPrivacyFormats();
  PutTextForm(record, data, length);
  return 1;
}

}  // namespace

int CopyCard(HWND owner, WalletDocument& doc, uint32_t cardId) {
  int copied = 0;
  {
    ClipboardOpen clipboard(owner);
    if (!clipboard.ok()) return 0;
    copied = CopyOpen(doc, cardId);
  }
  g_ownCopy = copied ? GetClipboardSequenceNumber() : 0;
  return copied;
}

int CutCard(HWND owner, WalletDocument& doc, uint32_t cardId) {
  if (CopyCard(owner, doc, cardId) != 1) return 0;
  return doc.DeleteRecord(cardId, CARD_TAG) ? 1 : 0;
}

uint32_t PasteCard(HWND owner, WalletDocument& doc, uint32_t categoryId, PastedCard* result) {
  PastedCard local;
  PastedCard& out = result ? *result : local;
  out = PastedCard();
  if (!ClipboardHasCard()) return 0;
  ClipboardOpen clipboard(owner);
  if (!clipboard.ok()) return 0;
  HANDLE memory = GetClipboardData(CardClipboardFormat());
  if (!memory) return 0;
  const SIZE_T size = GlobalSize(memory);
  GlobalLocked view(memory);
  if (!view) return 0;
  // The block is checked whole before the wallet is touched.
  return PasteClipboardBlock(doc, categoryId, static_cast<const uint8_t*>(view.get()), size, &out);
}

int ClipboardHasCard() {
  UINT format = CardClipboardFormat();
  return format && IsClipboardFormatAvailable(format) ? 1 : 0;
}

void ClearClipboardCard(HWND owner) {
  if (!ClipboardHasCard() || !OwnedByThisProcess()) return;
  ClipboardOpen clipboard(owner);
  if (!clipboard.ok()) return;
  const UINT format = CardClipboardFormat();
  if (!IsClipboardFormatAvailable(format) || !OwnedByThisProcess()) return;
  // The clipboard frees its memory without clearing it: the card's two
  // forms are wiped first.
  WipeClipboardMemory(format);
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) WipeClipboardMemory(CF_UNICODETEXT);
  EmptyClipboard();
  g_ownCopy = 0;
}

}  // namespace sb
