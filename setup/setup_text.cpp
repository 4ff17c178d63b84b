/*
 * Loads the library's strings through the module handle that SetLibraryInstance records, so that
 * call must come before LoadText.
 */
#include "setup/setup_text.h"

namespace sbsetup {
namespace {

HINSTANCE g_instance = nullptr;
wchar_t g_buffers[2][kTextBufferChars];

}  // namespace

void SetLibraryInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE LibraryInstance() { return g_instance; }

const wchar_t* LoadText(UINT id, TextBuffer buffer) {
  wchar_t* out = g_buffers[buffer == kSecondBuffer ? 1 : 0];
  // Ending the text here keeps a failed load from showing the buffer's previous string.
  if (LoadStringW(g_instance, id, out, kTextBufferChars) <= 0) out[0] = L'\0';
  return out;
}

}  // namespace sbsetup
