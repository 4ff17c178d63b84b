#include "ui/memory.h"

#include <cstdlib>

#include "res/resource.h"
#include "ui/resources.h"

namespace sb {

void* AllocZeroed(HWND owner, size_t size) {
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) ResMessageBox(owner, IDS_ERR_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
  return p;
}

void FreeZeroed(void* p) { std::free(p); }

}  // namespace sb
