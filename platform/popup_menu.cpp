/*
 * Sends a pop-up menu either to Windows or, when a chooser is set, to that function, whose answer
 * is then delivered in the way the flags ask for.
 */
#include "platform/popup_menu.h"

namespace sb {
namespace {
PopupChooser& Chooser() {
  static PopupChooser chooser;
  return chooser;
}
}  // namespace

UINT TrackPopup(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude) {
  if (!menu) return 0;
  PopupChooser& chooser = Chooser();
  if (!chooser) {
    TPMPARAMS params = {sizeof(params), {}};
    if (exclude) params.rcExclude = *exclude;
    return static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, owner, exclude ? &params : nullptr));
  }
  UINT cmd = chooser(menu, POINT{x, y});
  if (flags & TPM_RETURNCMD) return cmd;
  // Posted, so the owner handles the command after this call returns.
  if (cmd && owner) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  return cmd ? 1 : 0;
}

void SetPopupChooserForTesting(PopupChooser chooser) { Chooser() = std::move(chooser); }

}  // namespace sb
