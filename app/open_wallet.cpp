/*
 * Opens a wallet file on the context's single WalletDocument and turns each result into what the
 * user sees. Success, direct or through the unlock prompt, posts MSG_WALLET_OPENED and returns 1;
 * every other path ends with the document list and 0. The prompt is reached through a replaceable
 * function pointer shared by the whole process.
 */
#include "app/open_wallet.h"

#include "app/app_context.h"
#include "app/messages.h"
#include "app/settings.h"
#include "app/views.h"
#include "platform/wide.h"
#include "res/resource.h"
#include "store_win32/password_prompt.h"
#include "ui/resources.h"

namespace sb {

namespace {

int UnlockWithPasswordPrompt(HWND owner) {
  return PasswordPrompt(owner, nullptr, &ContextOf(owner).wallet, PROMPT_UNLOCK);
}

UnlockPromptFn g_unlockPrompt = &UnlockWithPasswordPrompt;

// Saves at once, so the cleared file name also reaches the registry and not just the settings in
// memory.
void ForgetWallet(Settings* settings) {
  SetSettingsFile(settings, nullptr);
  SaveSettings(settings);
}

}  // namespace

void SetUnlockPrompt(UnlockPromptFn prompt) { g_unlockPrompt = prompt ? prompt : &UnlockWithPasswordPrompt; }

int OpenWallet(HWND mainWindow, const wchar_t* path, const wchar_t* password) {
  AppContext& context = ContextOf(mainWindow);
  if (!path || !*path) {
    ForgetWallet(&context.settings);
    ShowDocumentList(mainWindow);
    return 0;
  }
  WalletDocument& wallet = context.wallet;
  // A null password is passed as an empty string, so Open sees no difference between the two.
  OpenResult result = wallet.Open(U(path), password ? std::u16string(U(password)) : std::u16string());
  // A journal beside the wallet that was not its own was kept, not applied.
  if (wallet.LastJournalOutcome() == JournalOutcome::KeptAside) {
    ResMessageBoxFormat(mainWindow, IDS_JOURNAL_KEPT_ASIDE, IDS_CAPTION_ERROR, MB_ICONEXCLAMATION,
                        W(wallet.KeptJournal().c_str()));
  }
  switch (result) {
    case OpenResult::Opened:
    case OpenResult::Created:
      // Posted, not sent: the handler runs from a message loop after this call has queued it, so
      // the caller must not expect its effects on return.
      PostMessageW(mainWindow, MSG_WALLET_OPENED, 0, 0);
      return 1;
    case OpenResult::PasswordRequired:
      if (g_unlockPrompt(mainWindow) == 1) {
        PostMessageW(mainWindow, MSG_WALLET_OPENED, 0, 0);
        return 1;
      }
      // Without the right password the document is closed before the list returns, and the path is
      // forgotten. The lockout and error cases below keep the stored path.
      wallet.Close();
      ForgetWallet(&context.settings);
      ShowDocumentList(mainWindow);
      return 0;
    case OpenResult::LockedOut:
      ResMessageBox(mainWindow, IDS_LOCKED_OUT_OPEN, IDS_CAPTION_LOCKED_OUT, MB_ICONINFORMATION);
      break;
    case OpenResult::NotAWallet:
      ResMessageBox(mainWindow, IDS_ERR_NOT_A_WALLET, IDS_CAPTION_ERROR, MB_OK);
      break;
    // Any other result is a general open failure, except that a damaged journal gets its own text.
    default:
      ResMessageBox(mainWindow,
                    wallet.LastJournalOutcome() == JournalOutcome::Damaged ? IDS_ERR_JOURNAL_DAMAGED
                                                                           : IDS_ERR_OPEN_WALLET,
                    IDS_CAPTION_ERROR, MB_OK);
      break;
  }
  ShowDocumentList(mainWindow);
  return 0;
}

}  // namespace sb
