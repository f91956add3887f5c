/*
 * Runs the application inside one try block, so that an exception from the set-up, the forms, the
 * main loop or ExitCode ends in a report and a return of 1.
 */
#include "app/ProgramEntry.h"

#include <windows.h>

#include <exception>

#include "platform/Forms.h"
#include "rtl/SysUtils.h"

namespace {

class EUnknownFailure : public Exception {
 public:
  EUnknownFailure() : Exception("An unknown failure") {}
};

// The code address the report names: where the failure left the program's start.
__attribute__((noinline)) std::uintptr_t FailureAddress() {
  // Level 0 is this function's own return address, a point in the calling handler; hence noinline.
  return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
}

}  // namespace

int RunProgram(const std::function<void()>& CreateForms, const std::function<int()>& ExitCode) {
  try {
    Application->Initialize();
    Application->SetTitle("Screen Saver");
    CreateForms();
    Application->Run();
    // Asked before DestroyForms, as the callback may read a form.
    const int Code = ExitCode ? ExitCode() : 0;
    Application->DestroyForms();
    return Code;
  } catch (const std::exception& E) {
    const std::uintptr_t Address = FailureAddress();
    Application->DestroyForms();
    ShowApplicationError(E, Address);
  } catch (...) {
    const std::uintptr_t Address = FailureAddress();
    Application->DestroyForms();
    ShowApplicationError(EUnknownFailure(), Address);
  }
  return 1;
}
