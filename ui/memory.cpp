/*
 * Hands out calloc memory and reports a failed allocation over the registered owner window before
 * returning null.
 */
#include "ui/memory.h"

#include <cstdlib>

#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

namespace {
HWND g_shortageOwner = nullptr;
}  // namespace

void SetShortageMessageOwner(HWND owner) { g_shortageOwner = owner; }

void* AllocZeroed(size_t size) {
  // calloc may return null for zero bytes, which would raise a false shortage message.
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) ResMessageBox(g_shortageOwner, IDS_ERR_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
  return p;
}

void FreeZeroed(void* p) { std::free(p); }

}  // namespace sb
