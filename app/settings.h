// The per-device settings in the registry: HKLM "SOFTWARE\Halcyon Forge,
// Inc.\Safebinder Max". One record in the run's context, read once at
// start, changed in memory by the shell and the options sheet, written back
// at every save. Registry failures are never reported: reading keeps the defaults,
// saving is skipped. Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sb {

constexpr int kSettingsFileChars = 270;
constexpr int kPreferencesBytes = 68;
constexpr int kRecentBytes = 40;
constexpr int kVersionBytes = 44;
constexpr int kVersionTimeOffset = 24;     // the 16-byte local date-time
constexpr int kVersionCounterOffset = 40;  // the 32-bit save counter

struct Settings {
  wchar_t file[kSettingsFileChars];          // wallet to open at the next start
  uint8_t preferences[kPreferencesBytes];    // written back unchanged
  uint8_t recent[kRecentBytes];              // written back unchanged
  uint8_t version[kVersionBytes];            // first-run detection
  uint16_t treeFontSize;                     // 7 to 10
  uint16_t treeFontBold;                     // 1 bold, 0 normal
  uint32_t clearType;                        // nonzero: ClearType tree and list fonts
};

void ReadSettings(Settings* s);
void SaveSettings(Settings* s);

// The save counter in the "Version" record; 0 means never saved here.
uint32_t SettingsSaveCounter(const Settings& s);

// Sets the "File" path (null or empty clears it). A path longer than the
// field is refused and leaves the field empty, so a cut-short path is never
// reopened.
void SetSettingsFile(Settings* s, const wchar_t* path);

int ReadHyperlinksSetting();  // 0 only when "Hyperlinks" exists and holds 0
int ReadExitButtonOff();      // 1 only when "ExitButtonOff" exists and is nonzero
// "CopiedValueSeconds": how long a value copied in the card viewer stays on
// the clipboard (0: until exit); 30 when it is not there.
unsigned ReadCopiedValueSeconds();
// The maker's web address for the About and Web pages' links ("WebAddress",
// a text of at most 259 characters); empty when there is none: no address is
// built into the program.
std::wstring ReadWebAddressSetting();

extern const wchar_t kSettingsKey[];

// Tests point the settings at another key under HKLM (null: back to the
// real one).
void SetSettingsKeyForTesting(const wchar_t* subkey);
const wchar_t* SettingsKeyPath();

}  // namespace sb
