/*
 * Turns the bytes of a HEIF file into a TBitmap by way of libheif. DecodeHEIF opens a context over
 * the bytes, takes the primary image's handle, decodes it to interleaved RGB or RGBA and repacks
 * that into the bitmap's pixels. Each libheif status goes through Check, which throws, so the
 * libheif objects are held by unique_ptr and released on every way out.
 */
#include "HeifDecoder.h"

#include <memory>
#include <string>

#include <libheif/heif.h>

#include "rtl/SysUtils.h"

namespace {

void Check(const heif_error& Error) {
  if (Error.code != heif_error_Ok)
    throw Exception(std::string("not a readable HEIF picture (") + (Error.message ? Error.message : "unknown error") + ")");
}

}  // namespace

TBitmap DecodeHEIF(std::span<const std::uint8_t> Data) {
  const std::unique_ptr<heif_context, void (*)(heif_context*)> Context(heif_context_alloc(), heif_context_free);
  if (!Context) throw Exception("not enough memory to read a HEIF picture");
  // The context reads straight from Data, so those bytes must stay valid until Context is released
  // at return.
  Check(heif_context_read_from_memory_without_copy(Context.get(), Data.data(), Data.size(), nullptr));
  heif_image_handle* RawHandle = nullptr;
  Check(heif_context_get_primary_image_handle(Context.get(), &RawHandle));
  const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> Handle(RawHandle, heif_image_handle_release);
  // The size the handle states is checked before the decoding; the decoded plane's own size, which
  // the loops use, is checked again below.
  CheckPictureSize(heif_image_handle_get_width(Handle.get()), heif_image_handle_get_height(Handle.get()));
  const bool Alpha = heif_image_handle_has_alpha_channel(Handle.get());
  heif_image* RawImage = nullptr;
  // libheif turns and mirrors the picture as the container's transformations say.
  Check(heif_decode_image(Handle.get(), &RawImage, heif_colorspace_RGB,
                          Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr));
  const std::unique_ptr<heif_image, void (*)(const heif_image*)> Image(RawImage, heif_image_release);
  int Stride = 0;
  const std::uint8_t* Plane = heif_image_get_plane_readonly(Image.get(), heif_channel_interleaved, &Stride);
  const int W = heif_image_get_width(Image.get(), heif_channel_interleaved),
            H = heif_image_get_height(Image.get(), heif_channel_interleaved);
  if (!Plane || W <= 0 || H <= 0) throw Exception("not a readable HEIF picture (no pixels)");
  CheckPictureSize(W, H);
  TBitmap Out = TBitmap::ForOverwrite(W, H);
  const int Channels = Alpha ? 4 : 3;
  for (int Y = 0; Y < H; ++Y) {
    // Rows lie Stride bytes apart, which may be more than W * Channels because of padding.
    const std::uint8_t* S = Plane + std::ptrdiff_t(Y) * Stride;
    TPixel* D = Out.ScanLine(Y);
    for (int X = 0; X < W; ++X, S += Channels)
      D[X] = TPixel(Alpha ? S[3] : 255) << 24 | TPixel(S[0]) << 16 | TPixel(S[1]) << 8 | S[2];
  }
  return Out;
}
