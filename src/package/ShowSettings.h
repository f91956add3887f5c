// How the show moves and what it writes over the pictures: the values stored in the package's
// extension record and the registry, and the names sspack uses for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

// Pan and zoom over each picture while it is on screen.
enum class TMotion : std::uint8_t { Off = 0, Gentle = 1, Lively = 2 };
// How one picture gives way to the next; Random takes another of the others at each change.
enum class TTransition : std::uint8_t { Fade = 0, Push = 1, Slide = 2, Wipe = 3, Zoom = 4, Random = 5 };
// The side the new picture comes in from (push, slide) or the edge sweeps from (wipe).
enum class TSide : std::uint8_t { Right = 0, Left = 1, Top = 2, Bottom = 3 };
// What a picture's caption says: nothing, the text given for it, its file name without the
// extension, or the date it was taken.
enum class TCaptionSource : std::uint8_t { None = 0, Text = 1, Name = 2, Date = 3 };
enum class TCaptionPlace : std::uint8_t { BottomCentre = 0, BottomLeft = 1, BottomRight = 2, Top = 3 };

namespace ShowNames {
template <class T, std::size_t N>
constexpr std::optional<T> Find(const std::string_view (&Names)[N], std::string_view Name) {
  for (std::size_t I = 0; I < N; ++I)
    if (Names[I] == Name) return T(I);
  return std::nullopt;
}
inline constexpr std::string_view Motion[] = {"off", "gentle", "lively"};
inline constexpr std::string_view Transition[] = {"fade", "push", "slide", "wipe", "zoom", "random"};
inline constexpr std::string_view Side[] = {"right", "left", "top", "bottom"};
inline constexpr std::string_view CaptionSource[] = {"none", "text", "name", "date"};
inline constexpr std::string_view CaptionPlace[] = {"bottom", "bottom-left", "bottom-right", "top"};
}  // namespace ShowNames

// Each value as its name, and a name (or a stored number) as its value: nullopt when out of range.
constexpr std::string_view NameOf(TMotion V) { return ShowNames::Motion[std::size_t(V)]; }
constexpr std::string_view NameOf(TTransition V) { return ShowNames::Transition[std::size_t(V)]; }
constexpr std::string_view NameOf(TSide V) { return ShowNames::Side[std::size_t(V)]; }
constexpr std::string_view NameOf(TCaptionSource V) { return ShowNames::CaptionSource[std::size_t(V)]; }
constexpr std::string_view NameOf(TCaptionPlace V) { return ShowNames::CaptionPlace[std::size_t(V)]; }

template <class T>
constexpr std::size_t ValueCount();
template <> constexpr std::size_t ValueCount<TMotion>() { return std::size(ShowNames::Motion); }
template <> constexpr std::size_t ValueCount<TTransition>() { return std::size(ShowNames::Transition); }
template <> constexpr std::size_t ValueCount<TSide>() { return std::size(ShowNames::Side); }
template <> constexpr std::size_t ValueCount<TCaptionSource>() { return std::size(ShowNames::CaptionSource); }
template <> constexpr std::size_t ValueCount<TCaptionPlace>() { return std::size(ShowNames::CaptionPlace); }

template <class T>
constexpr std::optional<T> ShowValueFromStored(std::uint32_t Stored) {
  return Stored < ValueCount<T>() ? std::optional<T>(T(Stored)) : std::nullopt;
}

inline std::optional<TMotion> MotionFromName(std::string_view N) { return ShowNames::Find<TMotion>(ShowNames::Motion, N); }
inline std::optional<TTransition> TransitionFromName(std::string_view N) {
  return ShowNames::Find<TTransition>(ShowNames::Transition, N);
}
inline std::optional<TSide> SideFromName(std::string_view N) { return ShowNames::Find<TSide>(ShowNames::Side, N); }
inline std::optional<TCaptionSource> CaptionSourceFromName(std::string_view N) {
  return ShowNames::Find<TCaptionSource>(ShowNames::CaptionSource, N);
}
inline std::optional<TCaptionPlace> CaptionPlaceFromName(std::string_view N) {
  return ShowNames::Find<TCaptionPlace>(ShowNames::CaptionPlace, N);
}
