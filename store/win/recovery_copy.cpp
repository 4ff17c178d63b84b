// The recovery-copy command.
#include "store/win/recovery_copy.h"

#include <string>

#include "platform/message_box.h"
#include "platform/wide.h"
#include "res/res_text.h"
#include "res/resource.h"
#include "store/export_text.h"
#include "store/recovery.h"

namespace sb {

namespace {

// Runs the recovery scan on one file and turns its result into a message box; the scan itself is
// RunRecovery's work.
constexpr wchar_t kReportCaption[] = L"Safebinder Max";

// SetCursor returns the cursor it replaces, which the destructor puts back on every way out of the
// scope.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

int RecoveryCopy(HWND owner, const wchar_t* source) {
  if (!source || !*source) return 0;
  RecoveryResult result;
  {
    // The inner block ends before the report, so the message box doesn't appear under the wait
    // cursor.
    WaitCursor wait;
    result = RunRecovery(U(source));
  }
  if (result.status != RecoveryStatus::Done) return 0;
  const std::u16string report =
      FormatText(ResText(IDS_RECOVERY_DONE),
                 {result.destination, result.categories, result.cards, result.damaged});
  DeviceMessageBox(owner, W(report.c_str()), kReportCaption, MB_ICONINFORMATION);
  return 1;
}

}  // namespace sb
