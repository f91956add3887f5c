// The component model the forms are built from: objects with a class name, components with an
// owner, a name and the list of components they own, and the loading step that runs once a
// form's design has been set up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The dynamic class name without any C++ decoration ("TPanel", "EReadError").
  std::string ClassName() const;
};

// The readable name of a class or namespaced class as the compiler reports it ("EReadError",
// "std::bad_alloc"); any other type keeps the compiler's name.
std::string DemangledName(const char* MangledName);

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateFlag : std::uint32_t {
  csLoading = 1u << 0,
  csDesigning = 1u << 1,
  csDestroying = 1u << 2,
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(std::string Value) { FName = std::move(Value); }
  std::uint32_t ComponentState() const { return FComponentState; }
  bool IsDesigning() const { return (FComponentState & csDesigning) != 0; }
  void SetDesigning(bool Value);

  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(std::size_t(Index)); }

  // Run once the owner's design has been set up and its references resolved.
  virtual void Loaded();

  void InsertComponent(TComponent* Component);
  void RemoveComponent(TComponent* Component);
  // Deletes the owned components, last first, each taken out of the list before it is deleted
  // (so that its destructor already sees no owner).
  void DestroyComponents();

 protected:
  void SetComponentState(std::uint32_t Flags, bool On);

 private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::uint32_t FComponentState = 0;
  std::vector<TComponent*> FComponents;
};
