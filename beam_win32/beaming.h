// Sending and receiving one card by beam, in the program: the entry points
// the shell calls for its beam and receive commands, and the file-level
// transfers under them. Each runs the modal beam dialog (beam_dialog.h)
// with the socket library started just before it and cleaned up after.
//
// The card's file never touches the disk: BeamCard builds the BeamCardFile
// in memory and ReceiveCard receives into memory, so no temporary file holds
// a protected card's plain data (or is left behind by a kill). The files'
// names ("sbm" and a unique number) still travel in the header.
//
// Failure: the user sees it in the dialog; a received file that is not a
// card file shows message 509. If the socket library cannot be started,
// message 8018 shows and nothing else happens.
// Threads: the user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "beam/send.h"
#include "store/file_io.h"
#include "store/records.h"
#include "store/wallet_document.h"

namespace sb {

// Beams the card with `cardId` from `doc`. 1 when a transfer ran (whatever
// its outcome), 0 when nothing was sent (the card cannot be read).
int BeamCard(WalletDocument& doc, uint32_t cardId, HWND owner);

// Receives one card into `categoryId` of `doc` (stored with SaveCard under a
// new id, encrypted when the category is protected). Returns the new card's
// id and fills `stored` with its record; 0 when no card was stored.
uint32_t ReceiveCard(WalletDocument& doc, uint32_t categoryId, HWND owner, CardRecord* stored);

// One send transfer of the file at `path` of `fs`. 0 when the socket
// library cannot be started, else 1 once the dialog has ended.
int BeamSendFile(HWND owner, FileSystem& fs, const std::u16string& path);
// One receive transfer into `path` of `fs`. 1 when a file arrived whole with
// the right digest; 0 otherwise (the file is then gone).
int BeamReceiveFile(HWND owner, FileSystem& fs, const std::u16string& path);

// Tests: the sender's discovery and answer limits (null: the real ones).
void SetBeamSendOptionsForTesting(const SendOptions* options);

}  // namespace sb
