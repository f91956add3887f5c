// Makes the sounds of the sound e2e test and reads what the ALSA file sink heard.
//
//   SoundTool wav|mp3|mid FILE   writes a 0.3 s 440 Hz tone (8 kHz, 16-bit mono), silent MPEG
//                                audio frames, or a one-note MIDI sequence
//   SoundTool plays CAPTURE      prints how many whole plays of the tone CAPTURE holds, back to
//                                back (a play still coming in is not counted); exit code 1 when
//                                it holds anything else
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSounds.h"

namespace {

int Plays(const std::string& Capture) {
  std::ifstream In(Capture, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  TSamples Raw(Bytes.size() / 2);
  std::memcpy(Raw.data(), Bytes.data(), Raw.size() * 2);
  const TSamples Got = Heard(Raw), Want = Heard(Tone());
  int Count = 0;
  for (std::size_t P = 0; P < Got.size();) {
    std::size_t L = 0;
    while (P + L < Got.size() && L < Want.size() && Got[P + L] == Want[L]) ++L;
    // A play still coming in is not counted yet.
    if (P + L == Got.size() && L + UnplayedTail < Want.size()) break;
    if (L + UnplayedTail < Want.size()) {
      std::fprintf(stderr, "sample %zu of what was heard is not the tone's\n", P + L);
      std::printf("%d\n", Count);
      return 1;
    }
    ++Count;
    P += L;
  }
  std::printf("%d\n", Count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string What = argv[1];
  if (What == "plays") return Plays(argv[2]);
  const std::string Content = What == "wav"   ? WavFile(Tone())
                              : What == "mp3" ? Mp3File(10)
                              : What == "mid" ? MidiFile()
                                              : std::string();
  if (Content.empty()) return 2;
  std::ofstream(argv[2], std::ios::binary).write(Content.data(), std::streamsize(Content.size()));
  return 0;
}
