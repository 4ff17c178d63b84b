/*
 * Reads and writes the record as values under one registry key. Reading gives defaults for
 * whatever is missing or of the wrong type; writing carries on past a failed value and counts it.
 */
#include "setup/installer/install_record.h"

#include <windows.h>

#include "ui/owners.h"

namespace sbinstall {
namespace {

bool SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size) {
  return RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
         ERROR_SUCCESS;
}

}  // namespace

InstallRecord ReadInstallRecord() {
  InstallRecord r;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallRecordKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return r;
  sb::RegKeyOwner key(opened);
  // The size goes in as the buffer's capacity and comes back as the bytes stored, so it is set
  // again before each query.
  DWORD value = 0, size = sizeof value, type = 0;
  r.installed = RegQueryValueExW(key.get(), L"Instl", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && value == 1;
  wchar_t folder[MAX_PATH + 1] = {};
  // The query gets 520 of the 522 bytes, so the last character stays zero and ends a string stored
  // without its terminator.
  size = sizeof folder - sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), L"InstlDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ)
    r.folder = folder;
  size = sizeof r.sampleDigest;
  // A shorter value fails the size test and a longer one fails the query, so only exactly 16 bytes
  // count as a digest.
  r.hasSample = RegQueryValueExW(key.get(), L"SampleDigest", nullptr, &type, r.sampleDigest, &size) == ERROR_SUCCESS &&
                type == REG_BINARY && size == sizeof r.sampleDigest;
  return r;
}

void WriteInstallRecord(const InstallRecord& r, int* failedKeys, int* failedValues) {
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallRecordKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &created,
                      nullptr) != ERROR_SUCCESS) {
    ++*failedKeys;
    return;
  }
  sb::RegKeyOwner key(created);
  const DWORD one = 1;
  if (!SetValue(key.get(), L"Instl", REG_DWORD, &one, sizeof one)) ++*failedValues;
  if (!SetValue(key.get(), L"InstlDir", REG_SZ, r.folder.c_str(), (r.folder.size() + 1) * sizeof(wchar_t)))
    ++*failedValues;
  if (r.hasSample) {
    if (!SetValue(key.get(), L"SampleDigest", REG_BINARY, r.sampleDigest, sizeof r.sampleDigest)) ++*failedValues;
  } else {
    // An earlier digest left here would make the next read claim a sample that is no longer the
    // installer's.
    RegDeleteValueW(key.get(), L"SampleDigest");
  }
}

}  // namespace sbinstall
