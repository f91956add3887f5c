#include "graphics/Transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/Blend.h"
#include "rtl/SysUtils.h"

double EaseInOut(double T) {
  T = std::clamp(T, 0.0, 1.0);
  return T * T * (3 - 2 * T);
}

int TransitionOffset(double E, int Extent) {
  return std::clamp(int(std::lround(E * Extent)), 0, Extent);
}

namespace {

// Copies the Width x Height block of Source at (SX, SY) to (DX, DY) of Out, clipped to both.
void CopyBlock(const TBitmap& Source, int SX, int SY, TBitmap& Out, int DX, int DY, int Width, int Height) {
  if (SX < 0) DX -= SX, Width += SX, SX = 0;
  if (SY < 0) DY -= SY, Height += SY, SY = 0;
  if (DX < 0) SX -= DX, Width += DX, DX = 0;
  if (DY < 0) SY -= DY, Height += DY, DY = 0;
  Width = std::min({Width, Source.Width() - SX, Out.Width() - DX});
  Height = std::min({Height, Source.Height() - SY, Out.Height() - DY});
  if (Width <= 0 || Height <= 0) return;
  for (int Y = 0; Y < Height; ++Y)
    std::memcpy(Out.ScanLine(DY + Y) + DX, Source.ScanLine(SY + Y) + SX, std::size_t(Width) * sizeof(TPixel));
}

// The whole of Source at (DX, DY) of Out, clipped.
void Place(const TBitmap& Source, TBitmap& Out, int DX, int DY) {
  CopyBlock(Source, 0, 0, Out, DX, DY, Source.Width(), Source.Height());
}

// Where a frame that comes in from Side lies when Offset pixels of it are in: (DX, DY) of its
// top-left corner; and the way the frame it pushes out goes.
void Incoming(TSide Side, int W, int H, int Offset, int& DX, int& DY) {
  DX = 0, DY = 0;
  switch (Side) {
    case TSide::Right: DX = W - Offset; break;
    case TSide::Left: DX = Offset - W; break;
    case TSide::Bottom: DY = H - Offset; break;
    case TSide::Top: DY = Offset - H; break;
  }
}

// To scaled to a rectangle of its proportions, centred, Scale of its size, over From; each
// pixel the nearest of To's (the end, Scale 1, is To itself).
void ZoomOut(const TBitmap& From, const TBitmap& To, double E, TBitmap& Out) {
  const int W = To.Width(), H = To.Height();
  const int ZW = TransitionOffset(E, W), ZH = TransitionOffset(E, H);
  const int X0 = (W - ZW) / 2, Y0 = (H - ZH) / 2;
  for (int Y = 0; Y < H; ++Y) std::memcpy(Out.ScanLine(Y), From.ScanLine(Y), std::size_t(W) * sizeof(TPixel));
  if (ZW <= 0 || ZH <= 0) return;
  std::vector<int> Column(static_cast<std::size_t>(ZW));
  for (int X = 0; X < ZW; ++X) Column[std::size_t(X)] = int((std::int64_t(X) * W + W / 2) / ZW);
  for (int Y = 0; Y < ZH; ++Y) {
    const TPixel* S = To.ScanLine(std::min(H - 1, int((std::int64_t(Y) * H + H / 2) / ZH)));
    TPixel* D = Out.ScanLine(Y0 + Y) + X0;
    for (int X = 0; X < ZW; ++X) D[X] = S[std::min(W - 1, Column[std::size_t(X)])];
  }
}

}  // namespace

void TransitionFrame(TTransition Kind, TSide Side, const TBitmap& From, const TBitmap& To, long long ElapsedMs,
                     int LengthMs, TBitmap& Out) {
  if (From.Width() != To.Width() || From.Height() != To.Height())
    throw EInvalidGraphicOperation("Frames of different sizes cannot make a transition");
  if (Out.Width() != To.Width() || Out.Height() != To.Height()) Out = TBitmap::ForOverwrite(To.Width(), To.Height());
  if (Kind == TTransition::Fade || Kind == TTransition::Random)
    return BlendFrames(From, To, FadeWeight(ElapsedMs, LengthMs), Out);
  const double Linear = LengthMs <= 0 ? 1.0 : double(std::clamp<long long>(ElapsedMs, 0, LengthMs)) / LengthMs;
  const double E = EaseInOut(Linear);
  const int W = To.Width(), H = To.Height();
  const bool Across = Side == TSide::Left || Side == TSide::Right;
  const int Offset = TransitionOffset(E, Across ? W : H);
  int DX = 0, DY = 0;
  Incoming(Side, W, H, Offset, DX, DY);
  switch (Kind) {
    case TTransition::Push:
      // The old frame leaves by the opposite side as far as the new one comes in.
      Place(From, Out, Across ? (Side == TSide::Right ? -Offset : Offset) : 0,
            Across ? 0 : (Side == TSide::Bottom ? -Offset : Offset));
      Place(To, Out, DX, DY);
      break;
    case TTransition::Slide:
      Place(From, Out, 0, 0);
      Place(To, Out, DX, DY);
      break;
    case TTransition::Wipe:
      // The new frame is uncovered where it stands, from the side the edge comes from.
      Place(From, Out, 0, 0);
      CopyBlock(To, std::max(DX, 0), std::max(DY, 0), Out, std::max(DX, 0), std::max(DY, 0),
                Across ? Offset : W, Across ? H : Offset);
      break;
    default:
      ZoomOut(From, To, E, Out);
      break;
  }
}

bool ShowMovesPictures(TMotion Motion, TTransition Transition, int LengthMs) {
  if (Motion != TMotion::Off) return true;
  return LengthMs > 0 && Transition != TTransition::Fade && Transition != TTransition::Wipe;
}

TTransition TransitionForChange(TTransition Setting, std::uint64_t ChangeIndex) {
  if (Setting != TTransition::Random) return Setting;
  constexpr int Kinds = 5;  // fade, push, slide, wipe, zoom
  // Each step moves 1 to Kinds - 1 kinds on, so that no kind follows itself; the steps come
  // from a mix of the index, the same on every run and in sspack.
  const auto Mix = [](std::uint64_t X) {
    X += 0x9E3779B97F4A7C15ull;
    X = (X ^ (X >> 30)) * 0xBF58476D1CE4E5B9ull;
    X = (X ^ (X >> 27)) * 0x94D049BB133111EBull;
    return X ^ (X >> 31);
  };
  int Kind = int(Mix(0) % Kinds);
  for (std::uint64_t I = 1; I <= ChangeIndex; ++I) Kind = int((Kind + 1 + Mix(I) % (Kinds - 1)) % Kinds);
  return TTransition(Kind);
}
