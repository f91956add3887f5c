// Makes the sounds of the sound e2e test and reads what the ALSA file sink heard.
//
//   SoundTool wav|mp3|mid FILE   writes a 0.3 s 440 Hz tone (8 kHz, 16-bit mono), silent MPEG
//                                audio frames, or a one-note MIDI sequence
//   SoundTool plays CAPTURE      prints how many whole plays of the tone CAPTURE holds, back to
//                                back (a play still coming in is not counted); exit code 1 when
//                                it holds anything else
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TSamples = std::vector<std::int16_t>;

constexpr int Rate = 8000;

TSamples Tone() {
  TSamples S(Rate * 3 / 10);
  for (std::size_t I = 0; I < S.size(); ++I)
    S[I] = std::int16_t(std::lround(10000 * std::sin(2 * 3.14159265358979 * 440 * double(I) / Rate)));
  return S;
}

void Put(std::string& S, std::uint32_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) S += char(V >> (8 * I));
}

std::string Wav() {
  const TSamples S = Tone();
  std::string W = "RIFF";
  Put(W, 36 + 2 * std::uint32_t(S.size()), 4);
  W += "WAVEfmt ";
  Put(W, 16, 4), Put(W, 1, 2), Put(W, 1, 2), Put(W, Rate, 4), Put(W, 2 * Rate, 4), Put(W, 2, 2), Put(W, 16, 2);
  W += "data";
  Put(W, 2 * std::uint32_t(S.size()), 4);
  return W + std::string(reinterpret_cast<const char*>(S.data()), S.size() * 2);
}

// 128 kbit/s, 44.1 kHz, mono, zero side information: 26 ms of silence each.
std::string Mp3() {
  std::string Frame = "\xFF\xFB\x90\xC4";
  Frame.resize(417, '\0');
  std::string F;
  for (int I = 0; I < 10; ++I) F += Frame;
  return F;
}

std::string Midi() {
  const std::string Track("\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\xFF\x2F\x00", 12);
  return std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk" + std::string("\0\0\0", 3) + char(Track.size()) + Track;
}

// Wine's mixer pads with silence where the stream runs dry; the tone's own zeros go with it.
TSamples Heard(const TSamples& S) {
  TSamples H;
  for (std::int16_t V : S)
    if (V != 0) H.push_back(V);
  return H;
}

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
    if (P + L == Got.size() && L + 16 < Want.size()) break;
    // Wine may leave the last few frames of a play in its buffer.
    if (L + 16 < Want.size()) {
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
  const std::string Content = What == "wav" ? Wav() : What == "mp3" ? Mp3() : What == "mid" ? Midi() : std::string();
  if (Content.empty()) return 2;
  std::ofstream(argv[2], std::ios::binary).write(Content.data(), std::streamsize(Content.size()));
  return 0;
}
