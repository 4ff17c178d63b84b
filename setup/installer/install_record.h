// The installer's record of the installed program, under local machine
// "Software\Apps\Halcyon Forge, Inc. Safebinder Max": "Instl" (1 when
// installed), "InstlDir" (the program folder) and, when the installer placed
// the sample wallet, "SampleDigest", the MD5 of the wallet as placed, so a
// removal takes away only a sample nobody changed. The hook library deletes
// the record at the end of a removal. Threads: the installer's thread.
#pragma once

#include <cstdint>
#include <string>

#include "setup/program_names.h"

namespace sbinstall {

using sbsetup::kInstallRecordKey;

struct InstallRecord {
  bool installed = false;
  std::wstring folder;
  bool hasSample = false;
  uint8_t sampleDigest[16] = {};
};

// The record as stored; `installed` false when there is none.
InstallRecord ReadInstallRecord();
// Counts the keys and values that could not be written.
void WriteInstallRecord(const InstallRecord& record, int* failedKeys, int* failedValues);

}  // namespace sbinstall
