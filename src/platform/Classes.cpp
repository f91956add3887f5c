#include "platform/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string DemangledName(const char* MangledName) {
  int Status = 0;
  std::unique_ptr<char, decltype(&std::free)> Name(
      abi::__cxa_demangle(MangledName, nullptr, nullptr, &Status), &std::free);
  return Status == 0 && Name ? std::string(Name.get()) : std::string(MangledName);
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
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    RemoveComponent(Last);
    delete Last;
  }
}
