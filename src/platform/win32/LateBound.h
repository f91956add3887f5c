// A function of a system library that a run may never call, looked up on its first call: the
// library is loaded then rather than at the program's start, where Windows loads every library
// a program imports, and what each of them imports in turn, before the program's first line.
#pragma once

#include <windows.h>

// Null when the library or the function is missing.
template <class T>
T LateBound(const wchar_t* Library, const char* Name) {
  HMODULE Module = ::GetModuleHandleW(Library);
  if (!Module) Module = ::LoadLibraryW(Library);
  if (!Module) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(Module, Name)));
}
