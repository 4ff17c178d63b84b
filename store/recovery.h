// The recovery copy: a new wallet made from a damaged one by reading it as a
// raw byte stream and keeping every record that can still be found.
//
// The header (844 bytes) is copied, so the copy opens with the same
// password, mended where the damage can be undone from what is certain: the
// banner and signatures every header holds, the password flag where the
// salt and check a password writes are there, and an id counter below an id
// kept. A salt or check that is gone cannot be made again: the copy then
// cannot be unlocked, and the result says so (passwordCheckLost). The scan then resynchronises on the two record tags at every byte
// offset (the header is scanned too): a category is kept when the next tag
// lies exactly 252 bytes on; a card is kept when the next tag lies at least
// 252 bytes on, with its dataLength set to that distance minus 252 (a stored
// length that differs counts as a damaged place). Everything else is skipped
// and, where a tag was found, counted as damaged.
//
// The copy is written beside the source as <folder><name>MMDD-hhmmss.wal from
// the local time; a file of that name is never replaced: the copy takes the
// first free one of <name>MMDD-hhmmss-2.wal, -3 and so on up to -100
// (DestinationFailed when none is free).
// It is made under that name with "-partial-" and random letters added
// (created exclusively), flushed, and then given its name in one step, so
// the named copy is always whole (a power cut may leave the working file
// behind). The source is only read, and read as the next open would see it:
// an interrupted change its journal can undo is undone in the copy.
// Memory stays bounded (one 256 KiB read buffer) whatever the file size.
//
// Failure: the three early failures (source, destination, header) write
// nothing that stays; a read or write error during the scan deletes the
// unfinished copy and is reported as such (it is never reported as done).
// The message to the user is the caller's.
//
// Threads: any, one call per file.
#pragma once

#include <cstdint>
#include <string>

#include "store/clock.h"
#include "store/file_io.h"
#include "store/journal.h"

namespace sb {

enum class RecoveryStatus {
  Done = 1,
  SourceFailed,       // the source cannot be opened for reading
  DestinationFailed,  // the copy cannot be created
  HeaderFailed,       // fewer than 844 bytes could be read or written
  ReadFailed,         // a read of the source failed during the scan
  WriteFailed,        // a write of the copy failed during the scan
};

// What RunRecovery mended in the copy's header.
enum : uint32_t {
  kRepairedBanner = 1,
  kRepairedSignatures = 2,
  kRepairedPasswordFlag = 4,  // the flag (and key size) of a header with a salt and check
  kRepairedIdCounter = 8,     // raised to the highest id kept
};

struct RecoveryResult {
  RecoveryStatus status = RecoveryStatus::SourceFailed;
  std::u16string destination;  // set once the name is made
  uint32_t categories = 0;
  uint32_t cards = 0;
  uint32_t damaged = 0;
  uint32_t headerRepairs = 0;      // kRepaired... flags
  bool passwordCheckLost = false;  // no salt or check in the header: no password unlocks the copy
  // What the journal beside the source did to the view the copy was made
  // from (RolledBack: an interrupted change was undone in the copy).
  JournalOutcome journal = JournalOutcome::None;
};

// <folder of source, up to and including the last "\" or "/"><file name
// without extension><MMDD-hhmmss>.wal
std::u16string RecoveryDestinationName(const std::u16string& source, const SystemTime& local);

// The copy of `source`, named from NowLocal().
RecoveryResult RunRecovery(const std::u16string& source, FileSystem& fs = HostFileSystem());

}  // namespace sb
