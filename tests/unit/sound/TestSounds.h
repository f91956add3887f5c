// Sounds that the tests make for themselves, and what a listener hears of a captured stream.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using TSamples = std::vector<std::int16_t>;

constexpr int ToneRate = 8000;

// A 440 Hz sine, 16-bit mono at 8 kHz: Wine passes it to the sink unchanged. 0.3 s by default.
inline TSamples Tone(int Count = ToneRate * 3 / 10) {
  TSamples S(static_cast<std::size_t>(Count));
  for (std::size_t I = 0; I < S.size(); ++I)
    S[I] = std::int16_t(std::lround(10000 * std::sin(2 * 3.14159265358979 * 440 * double(I) / ToneRate)));
  return S;
}

inline void PutLE(std::string& S, std::uint32_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) S += char(V >> (8 * I));
}

inline std::string WavFile(const TSamples& S) {
  std::string W = "RIFF";
  PutLE(W, 36 + 2 * std::uint32_t(S.size()), 4);
  W += "WAVEfmt ";
  PutLE(W, 16, 4), PutLE(W, 1, 2), PutLE(W, 1, 2), PutLE(W, ToneRate, 4), PutLE(W, 2 * ToneRate, 4);
  PutLE(W, 2, 2), PutLE(W, 16, 2);
  W += "data";
  PutLE(W, 2 * std::uint32_t(S.size()), 4);
  return W + std::string(reinterpret_cast<const char*>(S.data()), S.size() * 2);
}

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono, zero side information), 26 ms
// each: what an encoder would make of silence, without needing one.
inline std::string Mp3File(int Frames) {
  std::string Frame = "\xFF\xFB\x90\xC4";
  Frame.resize(417, '\0');
  std::string F;
  for (int I = 0; I < Frames; ++I) F += Frame;
  return F;
}

// One note, on and off: a complete standard MIDI file.
inline std::string MidiFile() {
  const std::string Track("\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\xFF\x2F\x00", 12);
  return std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk" + std::string("\0\0\0", 3) + char(Track.size()) +
         Track;
}

// What is heard: Wine's mixer pads with silence where the stream runs dry (while it drains at
// the end, or when the player's thread is late), so zeros are dropped, the tone's own with them.
inline TSamples Heard(const TSamples& S) {
  TSamples H;
  for (std::int16_t V : S)
    if (V != 0) H.push_back(V);
  return H;
}

// Wine may keep the last few frames of a play in its buffer.
constexpr std::size_t UnplayedTail = 16;
