/*
 * Turns the compiler's type names into readable class names and keeps the ownership tree of
 * components. One cursor reads a name from left to right, and a form it can't read falls back to
 * the raw name. Owner and owned component refer to each other, so insertion and removal change
 * both sides. Owned components are released with delete, so they must come from new.
 */
#include "platform/Classes.h"

#include <algorithm>
#include <cctype>
#include <typeinfo>

namespace {

// The class names this program reports are plain and namespaced classes; reading just those
// spares the program the library's full demangler, which is bigger than all our dialogs.
class TTypeNameReader {
 public:
  explicit TTypeNameReader(const char* Mangled) : FAt(Mangled) {}

  // N3foo3BarE gives foo::Bar, and 6TPanel gives TPanel. Text left over after the name makes the
  // read fail.
  bool ReadClass(std::string& Out) {
    if (Take('N')) {
      bool First = true;
      do {
        if (!First) Out += "::";
        if (!ReadComponent(Out)) return false;
        First = false;
      } while (!Take('E'));
    } else if (!ReadComponent(Out)) {
      return false;
    }
    return *FAt == 0;
  }

 private:
  bool Take(char C) {
    if (*FAt != C) return false;
    ++FAt;
    return true;
  }

  // A namespace or class: "St" for std, a source name, then any ABI tags.
  bool ReadComponent(std::string& Out) {
    if (FAt[0] == 'S' && FAt[1] == 't') {
      FAt += 2;
      Out += "std::";
    }
    std::string Name;
    if (!ReadSourceName(Name)) return false;
    Out += Name == "_GLOBAL__N_1" ? "(anonymous namespace)" : Name;
    while (Take('B')) {
      if (!ReadSourceName(Name)) return false;
      Out += "[abi:" + Name + "]";
    }
    return true;
  }

  bool ReadSourceName(std::string& Out) {
    std::size_t Length = 0;
    if (!std::isdigit(static_cast<unsigned char>(*FAt)) || *FAt == '0') return false;
    while (std::isdigit(static_cast<unsigned char>(*FAt))) {
      Length = Length * 10 + std::size_t(*FAt++ - '0');
      // Checked after each digit, so a long run of digits can't overflow Length.
      if (Length > 4096) return false;
    }
    // The length comes from the text itself, so a terminator inside it must be found before the
    // copy reads past the end.
    for (std::size_t I = 0; I < Length; ++I)
      if (FAt[I] == 0) return false;
    Out.assign(FAt, Length);
    FAt += Length;
    return true;
  }

  const char* FAt;
};

}  // namespace

std::string DemangledName(const char* MangledName) {
  std::string Name;
  // A failed read can leave part of a name in Name, which is then dropped.
  return TTypeNameReader(MangledName).ReadClass(Name) ? Name : std::string(MangledName);
}

std::string TObject::ClassName() const { return DemangledName(typeid(*this).name()); }

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FComponentState |= csDestroying;
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetDesigning(bool Value) { SetComponentState(csDesigning, Value); }

void TComponent::SetComponentState(std::uint32_t Flags, bool On) {
  FComponentState = On ? (FComponentState | Flags) : (FComponentState & ~Flags);
}

void TComponent::Loaded() { FComponentState &= ~std::uint32_t(csLoading); }

void TComponent::InsertComponent(TComponent* Component) {
  // Otherwise the old owner would keep the pointer and delete the component too. Inserting again
  // under the same owner moves it to the end.
  if (Component->FOwner) Component->FOwner->RemoveComponent(Component);
  FComponents.push_back(Component);
  Component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* Component) {
  auto It = std::find(FComponents.begin(), FComponents.end(), Component);
  if (It == FComponents.end()) return;
  FComponents.erase(It);
  Component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // The list is read afresh each round, since a destructor may change it.
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    RemoveComponent(Last);
    delete Last;
  }
}
