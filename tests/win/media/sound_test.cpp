// The device layer's sound call: a wave from memory is handed over, a wave
// whose chunks lie is not, and stopping reaches the output; the system's
// own output returns at once without an audio device.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

#include "media_fixtures.h"
#include "platform/sound.h"

namespace sbtest {
namespace {

struct Recorder : sb::SoundOutput {
  std::vector<std::string> calls;
  const uint8_t* last = nullptr;
  void Play(const uint8_t* data, size_t size) override {
    last = data;
    calls.push_back("play " + std::to_string(size));
  }
  void Stop() override { calls.push_back("stop"); }
};

TEST(Sound, ValidWavesPlayLyingOnesDoNot) {
  Recorder rec;
  sb::SetSoundOutputForTesting(&rec);
  const Bytes wav = MediaFixture("tiny.wav");
  Bytes lying = wav;
  PutLe32(&lying, 40, 0x10000000);  // the data chunk claims 256 MiB
  EXPECT_TRUE(sb::PlayWave(wav.data(), wav.size()));
  EXPECT_EQ(rec.last, wav.data());
  EXPECT_FALSE(sb::PlayWave(lying.data(), lying.size()));
  EXPECT_FALSE(sb::PlayWave(nullptr, 0));
  sb::StopWave();
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"play " + std::to_string(wav.size()), "stop"}));
  sb::SetSoundOutputForTesting(nullptr);
}

TEST(Sound, TheSystemCallReturnsAtOnceWithoutAnAudioDevice) {
  const Bytes wav = MediaFixture("tiny.wav");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sb::PlayWave(wav.data(), wav.size()));
  sb::StopWave();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace sbtest
