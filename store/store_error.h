// StoreError: why a store operation failed, in one type for every layer of
// the wallet document (as OpenError tells why a file would not open). The
// operations keep the wallet's 0-for-failure results; the document's
// LastError() says why the last one that failed did.
#pragma once

namespace sb {

enum class StoreError : int {
  None = 0,
  NotOpen,       // no wallet is open
  ReadOnly,      // the wallet was opened for reading only
  ReadFailed,    // the file could not be read
  WriteFailed,   // a write, cut, flush or the journal failed; the change was undone
  BadHeader,     // the header on file is short or fails its check
  IdsUsedUp,     // no id is left below the 28-bit bound
  NoMemory,      // memory ran out
  NoSuchRecord,  // no category or card has that id
  NoKey,         // the operation needs the password's key
  StreamDamaged, // the record stream does not end at the file's end
  Refused,       // the request does not fit the wallet (a wrong password, a bad record)
};

// A short English text for messages of the command line and logs.
inline const char* StoreErrorText(StoreError e) {
  switch (e) {
    case StoreError::None: return "no error";
    case StoreError::NotOpen: return "no wallet is open";
    case StoreError::ReadOnly: return "the wallet is open for reading only";
    case StoreError::ReadFailed: return "the wallet file could not be read";
    case StoreError::WriteFailed: return "the wallet file could not be written; nothing was changed";
    case StoreError::BadHeader: return "the wallet header is damaged";
    case StoreError::IdsUsedUp: return "the wallet has no free ids left";
    case StoreError::NoMemory: return "not enough memory";
    case StoreError::NoSuchRecord: return "no such category or card";
    case StoreError::NoKey: return "the wallet's password is needed";
    case StoreError::StreamDamaged: return "the wallet's records are damaged";
    case StoreError::Refused: return "the request does not fit the wallet";
  }
  return "unknown error";
}

}  // namespace sb
