// What the Windows implementation of the platform shares: handle conversions, owners of GDI
// objects, the window classes of this layer and the dispatch from a window to its object.
#pragma once

#include <windows.h>

#include <string>

#include "platform/Controls.h"
#include "rtl/Unicode.h"

// Texts are UTF-8 inside the program; the wide API takes and gives them as UTF-16, so that a
// text in any script reaches the screen whatever the system's ANSI code page.
inline std::wstring Wide(const std::string& Text) {
  const std::u16string Units = Utf8ToUtf16(Text);
  return std::wstring(Units.begin(), Units.end());
}
inline std::string Utf8Of(const wchar_t* Text, std::size_t Length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(Text), Length));
}
inline std::string Utf8Of(const std::wstring& Text) { return Utf8Of(Text.data(), Text.size()); }

inline HWND ToHwnd(TWindowHandle Window) { return reinterpret_cast<HWND>(Window); }
inline TWindowHandle FromHwnd(HWND Window) { return reinterpret_cast<TWindowHandle>(Window); }

// Owns one GDI object (font, brush, bitmap) and deletes it.
template <class T>
class TGdiObject {
 public:
  TGdiObject() = default;
  explicit TGdiObject(T Object) : FObject(Object) {}
  ~TGdiObject() { Reset(); }
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  void Reset(T Object = nullptr) {
    if (FObject) ::DeleteObject(FObject);
    FObject = Object;
  }
  T Get() const { return FObject; }

 private:
  T FObject = nullptr;
};

// A device context of the screen, released at the end of its scope.
class TScreenDc {
 public:
  TScreenDc() : FDc(::GetDC(nullptr)) {}
  ~TScreenDc() { ::ReleaseDC(nullptr, FDc); }
  TScreenDc(const TScreenDc&) = delete;
  TScreenDc& operator=(const TScreenDc&) = delete;
  HDC Get() const { return FDc; }

 private:
  HDC FDc;
};

struct TWindowResources {
  TGdiObject<HFONT> Font;
  TGdiObject<HBRUSH> Brush;
  int Dpi = 96;  // forms: the DPI their design is scaled to
};

// The colour a TColor stands for, system colours resolved.
COLORREF ColorToColorRef(TColor Color);
HFONT CreateFontFor(const TFont& Font);
// The size DrawText gives Text in Font with the DT_ flags of Format, with a little room to spare
// for renderers that draw wider than they measure.
SIZE TextExtent(const TFont& Font, const std::string& Text, unsigned Format);
// The height the system gives a drop-down list's box in Font.
int DropDownHeight(const TFont& Font);
// A system metric (SM_...) at the given pixels per inch.
int SystemMetricForDpi(int Index, int Dpi);

// The window class of this layer by name, registered on first use; its procedure dispatches to
// the object that owns the window.
const wchar_t* WindowClassOf(const std::string& Name);
// Sets up the system's common controls once, before the first window of a system class is made:
// a program that makes none (the saver's full-screen run) never loads their library.
void UseCommonControls();
// The default procedure for windows of system classes that this layer subclasses.
LRESULT CALLBACK ControlSubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam,
                                     UINT_PTR Id, DWORD_PTR Data);

// Calls a system function that older systems may lack; nullptr when missing.
template <class T>
T SystemFunction(const char* Module, const char* Name) {
  HMODULE Handle = ::GetModuleHandleW(Wide(Module).c_str());
  if (!Handle) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(Handle, Name)));
}
