// The recovery-copy command.
#include "store_win32/recovery_copy.h"

#include <string>

#include "platform/device_paths.h"
#include "platform/message_box.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/export_text.h"
#include "store/recovery.h"

namespace sb {

namespace {

constexpr wchar_t kReportCaption[] = L"Safebinder Max";

class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// What the user knows a file by: its device path ("\My Documents\...")
// when it lies under the device root, else the path as it is.
std::u16string ShownPath(const std::u16string& host) {
  const std::wstring device = DevicePathFromHost(W(host.c_str()));
  return device.empty() ? host : ToU(device);
}

}  // namespace

int RecoveryCopy(HWND owner, const wchar_t* source, FileSystem& fs) {
  if (!source || !*source) return 0;
  RecoveryResult result;
  {
    WaitCursor wait;
    result = RunRecovery(U(source), fs);
  }
  if (result.status == RecoveryStatus::ReadFailed || result.status == RecoveryStatus::WriteFailed) {
    // The scan had begun: the user waited for a copy and must learn why
    // there is none (its unfinished file is gone already).
    const UINT text = result.status == RecoveryStatus::ReadFailed ? IDS_ERR_RECOVERY_READ : IDS_ERR_RECOVERY_WRITE;
    const std::u16string message = FormatText(ResText(text), {ShownPath(U(source))});
    DeviceMessageBox(owner, W(message.c_str()), kReportCaption, MB_ICONERROR);
    return 0;
  }
  if (result.status != RecoveryStatus::Done) return 0;
  const std::u16string report =
      FormatText(ResText(IDS_RECOVERY_DONE),
                 {ShownPath(result.destination), result.categories, result.cards, result.damaged});
  DeviceMessageBox(owner, W(report.c_str()), kReportCaption, MB_ICONINFORMATION);
  // A copy no password unlocks is never passed off as a working one.
  if (result.passwordCheckLost) {
    DeviceMessageBox(owner, W(ResText(IDS_RECOVERY_PASSWORD_LOST)), kReportCaption, MB_ICONWARNING);
  }
  return 1;
}

}  // namespace sb
