// Another program on the same clipboard, for the cross-process tests.
//   clip_peer read OUTFILE     writes the clipboard's Unicode text to OUTFILE
//                              (UTF-16, no terminator); exit 1 without text
//   clip_peer put-bad READY DONE
//                              puts a card block whose data length runs past
//                              its end, sets event READY and stays (owning
//                              the clipboard) until event DONE is set
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace {

int Read(const wchar_t* outFile) {
  if (!OpenClipboard(nullptr)) return 2;
  int rc = 1;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(h))) {
      const size_t chars = wcsnlen(text, GlobalSize(h) / sizeof(wchar_t));
      HANDLE f = CreateFileW(outFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD wrote = 0;
      if (f != INVALID_HANDLE_VALUE) {
        WriteFile(f, text, static_cast<DWORD>(chars * sizeof(wchar_t)), &wrote, nullptr);
        CloseHandle(f);
        rc = 0;
      }
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return rc;
}

int PutBad(const wchar_t* ready, const wchar_t* done) {
  HWND owner = CreateWindowW(L"STATIC", L"peer", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  const UINT format = RegisterClipboardFormatW(L"CF_SAFEBINDERCARD");
  if (!owner || !format || !OpenClipboard(owner)) return 2;
  EmptyClipboard();
  // A card record (tag 0x26F4F426) claiming 4096 bytes of data, with 16.
  const size_t size = 252 + 16;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  const unsigned tag = 0x26F4F426u, length = 4096, id = 0xA001, category = 0xA001, type = 502;
  std::memcpy(p + 0, &tag, 4);
  std::memcpy(p + 4, &id, 4);
  std::memcpy(p + 28, &category, 4);
  std::memcpy(p + 32, &type, 4);
  std::memcpy(p + 68, &length, 4);
  GlobalUnlock(h);
  const bool ok = SetClipboardData(format, h) != nullptr;
  CloseClipboard();
  if (!ok) return 3;
  HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  HANDLE doneEvent = OpenEventW(SYNCHRONIZE, FALSE, done);
  if (!readyEvent || !doneEvent) return 4;
  SetEvent(readyEvent);
  WaitForSingleObject(doneEvent, 30000);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"read") == 0) return Read(argv[2]);
  if (argc == 4 && wcscmp(argv[1], L"put-bad") == 0) return PutBad(argv[2], argv[3]);
  return 9;
}
