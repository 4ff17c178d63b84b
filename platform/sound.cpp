/*
 * Plays a wave from memory through an exchangeable output, once the probe has accepted its chunks.
 */
#include "platform/sound.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/media_probe.h"

namespace sb {
namespace {

class SystemSound : public SoundOutput {
 public:
  void Play(const uint8_t* data, size_t) override {
    // SND_NODEFAULT keeps the system from playing its default sound when it cannot play this one.
    PlaySoundW(reinterpret_cast<LPCWSTR>(data), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
  }
  // PlaySoundW with a null sound stops the one playing.
  void Stop() override { PlaySoundW(nullptr, nullptr, 0); }
};

SystemSound g_system;
SoundOutput* g_output = &g_system;

}  // namespace

bool PlayWave(const uint8_t* data, size_t size) {
  if (!ProbeWave(data, size)) return false;
  g_output->Play(data, size);
  return true;
}

void StopWave() { g_output->Stop(); }

void SetSoundOutputForTesting(SoundOutput* output) { g_output = output ? output : &g_system; }

}  // namespace sb
