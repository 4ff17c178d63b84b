// The device's simple sound call: a wave file in memory played
// asynchronously, and the call without data that stops it.
//
// A wave whose chunks do not hold together (media_probe.h) is not handed
// to the system: the system call takes no length and trusts the chunk
// sizes. Without an audio device the system call fails quietly; its result
// says nothing either way, so PlayWave reports only whether the data was
// handed over. The caller keeps the data alive until it stops the sound or
// another sound starts.
//
// Tests install a SoundOutput that records the calls instead of playing.
// Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sb {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void Play(const uint8_t* data, size_t size) = 0;  // asynchronous, from memory
  virtual void Stop() = 0;
};

// True when the wave was handed to the output; false (and nothing played)
// for data that is not a sound wave file.
bool PlayWave(const uint8_t* data, size_t size);
void StopWave();

// Null restores the system's output. Not owned.
void SetSoundOutputForTesting(SoundOutput* output);

}  // namespace sb
