// How sharp, how aliased and how much ringing the program's reductions are, side by side in one
// run with common resizers on the same inputs:
// - photo-like pictures (ImageMagick's plasma fractal, softened as a camera's are, and a scene
//   of hard edges and thin lines over it) reduced to 0.3, 0.5, 0.7 and 0.9 of their size: SSIM of the
//   luma against a linear-light Lanczos-3 reduction (ImageMagick in linear RGB), for the
//   program's filter, the widened Catmull-Rom it had before, and Pillow's LANCZOS and BICUBIC
//   (target: the program's at least Pillow LANCZOS's minus 0.003 at every factor);
// - two 4000x3000 JPEGs (a scene of edges, a plasma) fitted to 0.27, 0.3, 0.36 (1920x1080),
//   0.45, 0.5, 0.6 and 0.8 of their size, against the same reference made from the full-size
//   picture: the photo path, decoded at its DCT scale (fast transform) and filtered, beside the
//   bitmaps' filter on the same rows (target as above), and one eighth larger; for 1920x1080
//   also decoded at full size and filtered (the filter's share); for 0.45 also decoded at full
//   size, averaged 2 x 2 and filtered (the half-size decode's share);
// - aliasing on a zone plate at the same factors: the RMS of what is left where the plate's
//   frequency lies beyond the result's Nyquist limit (the ideal there is flat grey), against
//   ImageMagick's Triangle filter (target: at most 1x);
// - overshoot at a grey step (64 to 192) at the same factors, against Pillow's LANCZOS (target:
//   at most 1x);
// - the zone plate and the step as JPEG files through the photo path, against the same
//   resizers on their full decode (aliasing shown, overshoot held to its target).
// Needs ImageMagick's convert and python3 with Pillow; says so and stops without them.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "WidenedCatmullRom.h"
#include "graphics/JPEGImage.h"
#include "graphics/Resample.h"

namespace {

namespace fs = std::filesystem;

const double Factors[] = {0.3, 0.5, 0.7, 0.9};
constexpr double Pi = 3.14159265358979323846;

fs::path Dir;
std::string Python;  // one with Pillow: Debian's, where another comes first on the path

void Run(const std::string& Command) {
  if (std::system(Command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %.200s\n", Command.c_str());
    std::exit(1);
  }
}

std::string In(const std::string& Name) { return "'" + (Dir / Name).string() + "'"; }

// Binary PPM, the one format every tool here reads and writes without options.
void WritePPM(const TBitmap& B, const std::string& Name) {
  std::ofstream F(Dir / Name, std::ios::binary);
  F << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
  std::vector<char> Row(std::size_t(B.Width()) * 3);
  for (int Y = 0; Y < B.Height(); ++Y) {
    for (int X = 0; X < B.Width(); ++X) {
      const TPixel P = B.Pixel(X, Y);
      Row[std::size_t(X) * 3] = char(P >> 16 & 0xFF);
      Row[std::size_t(X) * 3 + 1] = char(P >> 8 & 0xFF);
      Row[std::size_t(X) * 3 + 2] = char(P & 0xFF);
    }
    F.write(Row.data(), std::streamsize(Row.size()));
  }
}

TBitmap ReadPPM(const std::string& Name) {
  std::ifstream F(Dir / Name, std::ios::binary);
  std::string Magic;
  int W = 0, H = 0, Max = 0;
  F >> Magic >> W >> H >> Max;
  F.get();
  if (Magic != "P6" || Max != 255 || W <= 0 || H <= 0) {
    std::fprintf(stderr, "not an 8-bit PPM: %s\n", Name.c_str());
    std::exit(1);
  }
  TBitmap B = TBitmap::ForOverwrite(W, H);
  std::vector<unsigned char> Row(std::size_t(W) * 3);
  for (int Y = 0; Y < H; ++Y) {
    F.read(reinterpret_cast<char*>(Row.data()), std::streamsize(Row.size()));
    for (int X = 0; X < W; ++X)
      B.Pixel(X, Y) = PixelRGB(Row[std::size_t(X) * 3], Row[std::size_t(X) * 3 + 1], Row[std::size_t(X) * 3 + 2]);
  }
  return B;
}

std::vector<double> Luma(const TBitmap& B) {
  std::vector<double> L(std::size_t(B.Width()) * std::size_t(B.Height()));
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const TPixel P = B.Pixel(X, Y);
      L[std::size_t(Y) * std::size_t(B.Width()) + std::size_t(X)] =
          0.299 * double(P >> 16 & 0xFF) + 0.587 * double(P >> 8 & 0xFF) + 0.114 * double(P & 0xFF);
    }
  return L;
}

// An 11-tap Gaussian of sigma 1.5 each way, the window SSIM is defined with; edges repeat.
std::vector<double> Gauss(const std::vector<double>& V, int W, int H) {
  double K[11], Sum = 0;
  for (int I = 0; I < 11; ++I) Sum += K[I] = std::exp(-double((I - 5) * (I - 5)) / (2 * 1.5 * 1.5));
  for (double& X : K) X /= Sum;
  std::vector<double> T(V.size()), Out(V.size());
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      double A = 0;
      for (int I = 0; I < 11; ++I) A += K[I] * V[std::size_t(Y) * std::size_t(W) + std::size_t(std::clamp(X + I - 5, 0, W - 1))];
      T[std::size_t(Y) * std::size_t(W) + std::size_t(X)] = A;
    }
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      double A = 0;
      for (int I = 0; I < 11; ++I) A += K[I] * T[std::size_t(std::clamp(Y + I - 5, 0, H - 1)) * std::size_t(W) + std::size_t(X)];
      Out[std::size_t(Y) * std::size_t(W) + std::size_t(X)] = A;
    }
  return Out;
}

double SSIM(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) {
    std::fprintf(stderr, "sizes differ: %dx%d against %dx%d\n", A.Width(), A.Height(), B.Width(), B.Height());
    std::exit(1);
  }
  const int W = A.Width(), H = A.Height();
  const std::vector<double> X = Luma(A), Y = Luma(B);
  std::vector<double> XX(X.size()), YY(X.size()), XY(X.size());
  for (std::size_t I = 0; I < X.size(); ++I) {
    XX[I] = X[I] * X[I];
    YY[I] = Y[I] * Y[I];
    XY[I] = X[I] * Y[I];
  }
  const auto MX = Gauss(X, W, H), MY = Gauss(Y, W, H), SXX = Gauss(XX, W, H), SYY = Gauss(YY, W, H),
             SXY = Gauss(XY, W, H);
  const double C1 = (0.01 * 255) * (0.01 * 255), C2 = (0.03 * 255) * (0.03 * 255);
  double Sum = 0;
  for (std::size_t I = 0; I < X.size(); ++I) {
    const double VX = SXX[I] - MX[I] * MX[I], VY = SYY[I] - MY[I] * MY[I], C = SXY[I] - MX[I] * MY[I];
    Sum += (2 * MX[I] * MY[I] + C1) * (2 * C + C2) / ((MX[I] * MX[I] + MY[I] * MY[I] + C1) * (VX + VY + C2));
  }
  return Sum / double(X.size());
}

constexpr int PlateW = 1600, PlateH = 1200;

// cos(k r^2) about the centre, its local frequency along x rising to the source's Nyquist limit
// at the left and right edges.
TBitmap ZonePlate() {
  TBitmap B = TBitmap::ForOverwrite(PlateW, PlateH);
  const double K = Pi * 0.5 / (PlateW / 2.0);
  for (int Y = 0; Y < PlateH; ++Y)
    for (int X = 0; X < PlateW; ++X) {
      const double DX = X + 0.5 - PlateW / 2.0, DY = Y + 0.5 - PlateH / 2.0;
      const auto V = std::uint8_t(std::lround(127.5 + 127.5 * std::cos(K * (DX * DX + DY * DY))));
      B.Pixel(X, Y) = PixelRGB(V, V, V);
    }
  return B;
}

double Aliasing(const TBitmap& Out) {
  const double SX = double(PlateW) / Out.Width(), SY = double(PlateH) / Out.Height();
  const double K = Pi * 0.5 / (PlateW / 2.0);
  double A = 0;
  long N = 0;
  for (int Y = 0; Y < Out.Height(); ++Y)
    for (int X = 0; X < Out.Width(); ++X) {
      const double DX = (X + 0.5) * SX - PlateW / 2.0, DY = (Y + 0.5) * SY - PlateH / 2.0;
      const double FX = std::fabs(K * DX / Pi) * SX, FY = std::fabs(K * DY / Pi) * SY;
      if (FX > 0.5 || FY > 0.5) {
        const double V = double(Out.Pixel(X, Y) >> 8 & 0xFF) - 127.5;
        A += V * V;
        ++N;
      }
    }
  return std::sqrt(A / double(std::max(1L, N)));
}

// A grey square of 192 on 64, turned by a few degrees so that along each edge the edge meets
// the pixel grid at every phase; its pixels are covered exactly (16 x 16 samples a pixel).
constexpr int StepW = 1001, StepH = 751;
TBitmap Step() {
  TBitmap B = TBitmap::ForOverwrite(StepW, StepH);
  const double Turn = 4 * Pi / 180, C = std::cos(Turn), S = std::sin(Turn), Half = 220;
  for (int Y = 0; Y < StepH; ++Y)
    for (int X = 0; X < StepW; ++X) {
      int Inside = 0;
      for (int J = 0; J < 16; ++J)
        for (int I = 0; I < 16; ++I) {
          const double DX = X + (I + 0.5) / 16 - StepW / 2.0, DY = Y + (J + 0.5) / 16 - StepH / 2.0;
          Inside += std::fabs(C * DX + S * DY) < Half && std::fabs(C * DY - S * DX) < Half;
        }
      const auto V = std::uint8_t(std::lround(64 + 128 * Inside / 256.0));
      B.Pixel(X, Y) = PixelRGB(V, V, V);
    }
  return B;
}

// How far the result passes the step's two levels next to an edge, in 8-bit levels: on each row
// (and column) through the middle half of the square, the most it rises above 192 and falls
// below 64, averaged over those rows and columns (so over the edge's phases; the corners, where
// two edges' ringing adds up, are left out).
double Overshoot(const TBitmap& Out) {
  const int W = Out.Width(), H = Out.Height();
  auto Level = [&](int X, int Y) { return int(Out.Pixel(X, Y) >> 8 & 0xFF); };
  double Sum = 0;
  int Lines = 0;
  for (int Pass = 0; Pass < 2; ++Pass) {
    const int Across = Pass == 0 ? H : W, Along = Pass == 0 ? W : H;
    for (int L = Across * 3 / 8; L < Across * 5 / 8; ++L) {
      int Lo = 255, Hi = 0;
      for (int K = 0; K < Along; ++K) {
        const int V = Pass == 0 ? Level(K, L) : Level(L, K);
        Lo = std::min(Lo, V);
        Hi = std::max(Hi, V);
      }
      Sum += std::max(0, 64 - Lo) + std::max(0, Hi - 192);
      ++Lines;
    }
  }
  return Sum / (2.0 * Lines);
}

int Scaled(int Size, double Factor) { return int(std::lround(Size * Factor)); }
std::string Size(int W, int H) { return std::to_string(W) + "x" + std::to_string(H); }
std::string Tag(double F) { return std::to_string(int(std::lround(F * 10))); }

TBitmap Ours(const TBitmap& B, int W, int H) { return Resample(B, W, H); }
TBitmap Before(const TBitmap& B, int W, int H) { return WidenedCatmullRom::Resample(B, W, H); }

// Pillow's filter Name to W x H.
void Pillow(const std::string& From, const std::string& Filter, int W, int H, const std::string& To) {
  Run(Python + " -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').resize((" +
      std::to_string(W) + ", " + std::to_string(H) + "), Image." + Filter + ").save(sys.argv[2])\" " + In(From) +
      " " + In(To));
}
// The reference: Lanczos-3 in linear light (ImageMagick's RGB is linear, its sRGB the usual).
void Reference(const std::string& From, int W, int H, const std::string& To) {
  Run("convert " + In(From) + " -colorspace RGB -filter Lanczos -resize " + Size(W, H) + "! -colorspace sRGB -depth 8 " +
      In(To));
}

// Plasma with many hard-edged shapes over it, placed by a fixed sequence: the edges and fine
// lines of a detailed photo at every angle and contrast.
void Scene(int W, int H, int Seed, const std::string& To) {
  std::uint32_t R = std::uint32_t(Seed);
  auto Next = [&R](int N) { return int((R = R * 1664525u + 1013904223u) >> 8) % N; };
  std::ostringstream F;
  for (int I = 0; I < 600; ++I) {
    const std::string Colour = "rgb(" + std::to_string(Next(256)) + "," + std::to_string(Next(256)) + "," +
                               std::to_string(Next(256)) + ")";
    const int X = Next(W), Y = Next(H), DX = Next(W / 8) - W / 16, DY = Next(H / 8) - H / 16;
    switch (Next(3)) {
      case 0:
        F << "stroke " << Colour << " stroke-width " << 1 + Next(4) << " line " << X << "," << Y << " "
          << X + DX << "," << Y + DY << "\n";
        break;
      case 1:
        F << "stroke none fill " << Colour << " circle " << X << "," << Y << " " << X + Next(W / 40) + 2 << ","
          << Y << "\n";
        break;
      default:
        F << "stroke none fill " << Colour << " polygon " << X << "," << Y << " " << X + DX << "," << Y << " "
          << X + DX / 2 << "," << Y + DY << "\n";
    }
  }
  Run("convert -seed " + std::to_string(Seed) + " -size " + Size(W, H) + " plasma:fractal -draw '" + F.str() + "'" +
      " -depth 8 " + In(To));
}

const char* Verdict(bool Ok) { return Ok ? "ok" : "MISSED"; }

std::vector<std::uint8_t> ReadBytes(const std::string& Name) {
  std::ifstream F(Dir / Name, std::ios::binary);
  return {std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
}

// Fit views of the 4000x3000 photo: 0.27, 0.3, 0.36 (1920x1080), 0.45 and 0.5 of its size, each
// decoded at a half, and 0.6 and 0.8, decoded at 5/8 and 7/8.
const std::pair<int, int> PhotoViews[] = {{1080, 810}, {1200, 900}, {1440, 1080}, {1800, 1350},
                                          {2000, 1500}, {2400, 1800}, {3200, 2400}};

// The same pictures as JPEG files through the photo path (their own decode is the reference's
// input): the zone plate and the step at the photo views' factors.
const double JpegFactors[] = {0.27, 0.3, 0.36, 0.45, 0.5, 0.6, 0.8};

void EncodeAndDecode(const std::string& Name) {
  Run("convert " + In(Name + ".ppm") + " -quality 92 " + In(Name + ".jpg"));
  Run("convert " + In(Name + ".jpg") + " -depth 8 " + In(Name + "-decoded.ppm"));
}

}  // namespace

int main() {
  for (const char* P : {"python3", "/usr/bin/python3"})
    if (Python.empty() && std::system((std::string(P) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0) Python = P;
  if (std::system("convert -version >/dev/null 2>&1") != 0 || Python.empty()) {
    std::printf("resample quality: needs ImageMagick's convert and python3 with Pillow; not measured\n");
    return 0;
  }
  Dir = fs::temp_directory_path() / ("resample-quality-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  bool AllOk = true;

  // The photos, made the same way every run (the plasma's seed is fixed).
  Run("convert -seed 11 -size 2000x1500 plasma:fractal -depth 8 " + In("plasma.ppm"));
  Scene(2000, 1500, 5, "scene.ppm");
  std::printf("SSIM of the luma against linear-light Lanczos-3 (ImageMagick); target: program >= Pillow LANCZOS - 0.003\n");
  std::printf("%-8s %6s %-10s %9s %9s %9s %9s  %s\n", "photo", "factor", "size", "program", "before", "LANCZOS",
              "BICUBIC", "verdict");
  for (const char* Name : {"plasma", "scene"}) {
    const TBitmap Photo = ReadPPM(std::string(Name) + ".ppm");
    for (double F : Factors) {
      const int W = Scaled(Photo.Width(), F), H = Scaled(Photo.Height(), F);
      const std::string T = std::string(Name) + Tag(F);
      Reference(std::string(Name) + ".ppm", W, H, T + "-ref.ppm");
      Pillow(std::string(Name) + ".ppm", "LANCZOS", W, H, T + "-lanczos.ppm");
      Pillow(std::string(Name) + ".ppm", "BICUBIC", W, H, T + "-bicubic.ppm");
      const TBitmap Ref = ReadPPM(T + "-ref.ppm");
      const double Program = SSIM(Ours(Photo, W, H), Ref), Old = SSIM(Before(Photo, W, H), Ref),
                   Lanczos = SSIM(ReadPPM(T + "-lanczos.ppm"), Ref), Bicubic = SSIM(ReadPPM(T + "-bicubic.ppm"), Ref);
      const bool Ok = Program >= Lanczos - 0.003;
      AllOk = AllOk && Ok;
      std::printf("%-8s %6.1f %-10s %9.4f %9.4f %9.4f %9.4f  %s\n", Name, F, Size(W, H).c_str(), Program, Old,
                  Lanczos, Bicubic, Verdict(Ok));
    }
  }

  // The photo path: the JPEG decoded at its DCT scale and filtered to the view, and one eighth
  // larger; its fit to 1440x1080 also decoded whole. Two photos: the scene of edges, and the
  // plasma alone (soft detail everywhere).
  for (const char* Name : {"scene", "plasma"}) {
    const std::string P = std::string("photo-") + Name, Label = std::string("jpeg-") + Name;
    if (std::string(Name) == "scene")
      Scene(4000, 3000, 23, P + ".ppm");
    else
      Run("convert -seed 17 -size 4000x3000 plasma:fractal -depth 8 " + In(P + ".ppm"));
    Run("convert " + In(P + ".ppm") + " -quality 92 " + In(P + ".jpg"));
    Run("convert " + In(P + ".jpg") + " -depth 8 " + In(P + ".ppm"));
    const std::vector<std::uint8_t> Jpeg = ReadBytes(P + ".jpg");
    for (const auto& [W, H] : PhotoViews) {
      const std::string T = P + std::to_string(W);
      Reference(P + ".ppm", W, H, T + "-ref.ppm");
      Pillow(P + ".ppm", "LANCZOS", W, H, T + "-lanczos.ppm");
      Pillow(P + ".ppm", "BICUBIC", W, H, T + "-bicubic.ppm");
      const TBitmap Ref = ReadPPM(T + "-ref.ppm");
      const double Lanczos = SSIM(ReadPPM(T + "-lanczos.ppm"), Ref), Bicubic = SSIM(ReadPPM(T + "-bicubic.ppm"), Ref);
      const int M = JPEGScaleFor(4000, 3000, W, H);
      const double Program = SSIM(DecodeJPEGToSize(Jpeg, W, H), Ref);
      const double Old = SSIM(Before(DecodeJPEG(Jpeg, M), W, H), Ref);
      const double Plain = SSIM(Ours(DecodeJPEG(Jpeg, M), W, H), Ref);
      const bool Ok = Program >= Lanczos - 0.003;
      AllOk = AllOk && Ok;
      std::printf("%-13s %4.2f %-10s %9.4f %9.4f %9.4f %9.4f  %s (JPEG 4000x3000 at %d/8, then the filter; the bitmaps' filter there: %.4f)\n",
                  Label.c_str(), W / 4000.0, Size(W, H).c_str(), Program, Old, Lanczos, Bicubic, Verdict(Ok), M, Plain);
      if (M < 8) {
        const double Larger = SSIM(Ours(DecodeJPEG(Jpeg, M + 1), W, H), Ref);
        std::printf("%-13s %4.2f %-10s %9.4f %9s %9.4f %9.4f  %s (the same at %d/8, one eighth more)\n", Label.c_str(),
                    W / 4000.0, Size(W, H).c_str(), Larger, "", Lanczos, Bicubic, Verdict(Larger >= Lanczos - 0.003),
                    M + 1);
      }
      if (W == 1800) {
        // The half-size decode's share: the full decode averaged 2 x 2 here, then the filter.
        const TBitmap Whole = DecodeJPEG(Jpeg, 8);
        const TBitmap Means = Resample(Whole, 2000, 1500, TRect{0, 0, 2000, 1500}, TResampleFilter::Box);
        const double Averaged = SSIM(Resample(Means, W, H, TRect{0, 0, W, H}, TResampleFilter::WindowedSincOverMeans), Ref);
        const double Full = SSIM(Ours(Whole, W, H), Ref);
        std::printf("%-13s %4.2f %-10s %9.4f %9s %9.4f %9.4f  %s (decoded whole, then 2 x 2 means and the filter)\n",
                    Label.c_str(), W / 4000.0, Size(W, H).c_str(), Averaged, "", Lanczos, Bicubic,
                    Verdict(Averaged >= Lanczos - 0.003));
        std::printf("%-13s %4.2f %-10s %9.4f %9s %9.4f %9.4f  %s (decoded whole, then the filter)\n", Label.c_str(),
                    W / 4000.0, Size(W, H).c_str(), Full, "", Lanczos, Bicubic, Verdict(Full >= Lanczos - 0.003));
      }
      if (W != 1440) continue;
      const double Full = SSIM(Ours(DecodeJPEG(Jpeg, 8), W, H), Ref);
      const bool FullOk = Full >= Lanczos - 0.003;
      AllOk = AllOk && FullOk;
      std::printf("%-13s %4.2f %-10s %9.4f %9s %9.4f %9.4f  %s (the same JPEG decoded at full size, then the filter)\n",
                  Label.c_str(), W / 4000.0, Size(W, H).c_str(), Full, "", Lanczos, Bicubic, Verdict(FullOk));
    }
  }

  WritePPM(ZonePlate(), "plate.ppm");
  std::printf("\nzone plate %s: aliasing RMS beyond the result's Nyquist limit; target: program <= ImageMagick Triangle\n",
              Size(PlateW, PlateH).c_str());
  std::printf("%6s %-10s %9s %9s %9s %9s %9s  %s\n", "factor", "size", "program", "before", "Triangle", "LANCZOS",
              "ratio", "verdict");
  const TBitmap Plate = ReadPPM("plate.ppm");
  for (double F : Factors) {
    const int W = Scaled(PlateW, F), H = Scaled(PlateH, F);
    const std::string T = "plate" + Tag(F);
    Run("convert " + In("plate.ppm") + " -filter Triangle -resize " + Size(W, H) + "! -depth 8 " + In(T + "-triangle.ppm"));
    Pillow("plate.ppm", "LANCZOS", W, H, T + "-lanczos.ppm");
    const double Program = Aliasing(Ours(Plate, W, H)), Old = Aliasing(Before(Plate, W, H)),
                 Triangle = Aliasing(ReadPPM(T + "-triangle.ppm")), Lanczos = Aliasing(ReadPPM(T + "-lanczos.ppm"));
    const bool Ok = Program <= Triangle;
    AllOk = AllOk && Ok;
    std::printf("%6.1f %-10s %9.2f %9.2f %9.2f %9.2f %9.3f  %s\n", F, Size(W, H).c_str(), Program, Old, Triangle,
                Lanczos, Program / Triangle, Verdict(Ok));
  }

  // The photo path's rows come from the DCT scale's means of 2 x 2 pixels, which alias by
  // themselves: shown beside the bitmaps' filter on the same rows, not held to the target.
  EncodeAndDecode("plate");
  std::printf("\nthe same as JPEG through the photo path, against Triangle on its full decode; same rows: the bitmaps' filter\n");
  std::printf("%6s %-10s %9s %9s %9s %9s\n", "factor", "size", "program", "same rows", "Triangle", "ratio");
  const std::vector<std::uint8_t> PlateJpeg = ReadBytes("plate.jpg");
  for (double F : JpegFactors) {
    const int W = Scaled(PlateW, F), H = Scaled(PlateH, F);
    const std::string T = "plate-jpeg" + std::to_string(W);
    Run("convert " + In("plate-decoded.ppm") + " -filter Triangle -resize " + Size(W, H) + "! -depth 8 " +
        In(T + "-triangle.ppm"));
    const int M = JPEGScaleFor(PlateW, PlateH, W, H);
    const double Program = Aliasing(DecodeJPEGToSize(PlateJpeg, W, H)),
                 Plain = Aliasing(Ours(DecodeJPEG(PlateJpeg, M), W, H)), Triangle = Aliasing(ReadPPM(T + "-triangle.ppm"));
    std::printf("%6.2f %-10s %9.2f %9.2f %9.2f %9.3f  (at %d/8)\n", F, Size(W, H).c_str(), Program, Plain, Triangle,
                Program / Triangle, M);
  }

  WritePPM(Step(), "step.ppm");
  std::printf("\nstep 64 to 192: overshoot at an edge in 8-bit levels (mean of both sides); target: program <= Pillow LANCZOS\n");
  std::printf("%6s %-10s %9s %9s %9s %9s %9s  %s\n", "factor", "size", "program", "before", "LANCZOS", "BICUBIC", "ratio",
              "verdict");
  const TBitmap Edge = ReadPPM("step.ppm");
  for (double F : Factors) {
    const int W = Scaled(StepW, F), H = Scaled(StepH, F);
    const std::string T = "step" + Tag(F);
    Pillow("step.ppm", "LANCZOS", W, H, T + "-lanczos.ppm");
    Pillow("step.ppm", "BICUBIC", W, H, T + "-bicubic.ppm");
    const double Program = Overshoot(Ours(Edge, W, H)), Old = Overshoot(Before(Edge, W, H)),
                 Lanczos = Overshoot(ReadPPM(T + "-lanczos.ppm")), Bicubic = Overshoot(ReadPPM(T + "-bicubic.ppm"));
    const bool Ok = Program <= Lanczos;
    AllOk = AllOk && Ok;
    std::printf("%6.1f %-10s %9.2f %9.2f %9.2f %9.2f %9.3f  %s\n", F, Size(W, H).c_str(), Program, Old, Lanczos, Bicubic,
                Program / Lanczos, Verdict(Ok));
  }
  EncodeAndDecode("step");
  std::printf("\nthe same as JPEG through the photo path, against Pillow LANCZOS on its full decode; same rows: the bitmaps' filter\n");
  std::printf("%6s %-10s %9s %9s %9s %9s  %s\n", "factor", "size", "program", "same rows", "LANCZOS", "ratio", "verdict");
  const std::vector<std::uint8_t> StepJpeg = ReadBytes("step.jpg");
  for (double F : JpegFactors) {
    const int W = Scaled(StepW, F), H = Scaled(StepH, F);
    const std::string T = "step-jpeg" + std::to_string(W);
    Pillow("step-decoded.ppm", "LANCZOS", W, H, T + "-lanczos.ppm");
    const int M = JPEGScaleFor(StepW, StepH, W, H);
    const double Program = Overshoot(DecodeJPEGToSize(StepJpeg, W, H)),
                 Plain = Overshoot(Ours(DecodeJPEG(StepJpeg, M), W, H)), Lanczos = Overshoot(ReadPPM(T + "-lanczos.ppm"));
    const bool Ok = Program <= Lanczos;
    AllOk = AllOk && Ok;
    std::printf("%6.2f %-10s %9.2f %9.2f %9.2f %9.3f  %s (at %d/8)\n", F, Size(W, H).c_str(), Program, Plain, Lanczos,
                Program / Lanczos, Verdict(Ok), M);
  }
  std::printf("\nresample quality: %s\n", AllOk ? "every target met" : "a target MISSED");
  fs::remove_all(Dir);
  return 0;
}
