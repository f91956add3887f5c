/*
 * Turns stored or packaged values into ones the slideshow can use: a registry path, a timer
 * interval, a fade length and its label, and a web address. The functions share no state and need
 * no order of calls. Numbers out of range are clamped, while an unacceptable address gives an
 * empty optional.
 */
#include "slideshow/settings.h"

#include <algorithm>
#include <cctype>

const char* const BuilderWebsite = "http://www.veltoramix.com/";

std::string SettingsKeyPath(const TPackageHeader& Header, const TPackageExtension& Extension,
                            TAnsiToUtf8 FromAnsi) {
  const std::string Title = Extension.Title.empty() ? FromAnsi(FieldText(Header.Title)) : Extension.Title;
  return "\\Software\\Veltoramix\\" + Title;
}

std::uint32_t PictureInterval(std::int32_t Seconds) {
  constexpr std::int32_t Longest = 2147483;
  // Clamped while still signed: -5 becomes 1 and gives 1000, whereas converting first would turn
  // it into a huge number.
  return std::uint32_t(std::clamp(Seconds, 1, Longest)) * 1000u;
}

std::int32_t FadeDuration(std::int32_t FadeMs) { return std::clamp(FadeMs, 0, MaxFadeMs); }

std::string FadeStepText(std::int32_t FadeMs) {
  // Adding 1000 keeps the leading zeros: 50 gives "1050", then "050", then "05", so the label
  // reads "0.05 s".
  std::string Fraction = std::to_string(FadeMs % 1000 + 1000).substr(1);
  while (!Fraction.empty() && Fraction.back() == '0') Fraction.pop_back();
  return std::to_string(FadeMs / 1000) + (Fraction.empty() ? "" : "." + Fraction) + " s";
}

std::optional<std::string> WebsiteToOpen(const std::string& Website) {
  if (Website.empty()) return std::nullopt;
  for (const char C : Website)
    if (static_cast<unsigned char>(C) <= ' ' || C == 0x7F) return std::nullopt;

  // A scheme is letters, digits, "+", "-" and "." after a first letter, ended by a colon.
  std::size_t End = 0;
  while (End < Website.size() && (std::isalnum(static_cast<unsigned char>(Website[End])) ||
                                  Website[End] == '+' || Website[End] == '-' || Website[End] == '.'))
    ++End;
  if (End > 0 && End < Website.size() && Website[End] == ':' && std::isalpha(static_cast<unsigned char>(Website[0]))) {
    std::string Scheme = Website.substr(0, End);
    std::transform(Scheme.begin(), Scheme.end(), Scheme.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    const bool Web = (Scheme == "http" || Scheme == "https") && Website.compare(End, 3, "://") == 0;
    // "host:8080/x" is a host and a port, not a scheme.
    const bool Port = End + 1 < Website.size() && std::isdigit(static_cast<unsigned char>(Website[End + 1]));
    if (Web) return Website;
    // A colon with no digit after it ends some other scheme, so "mailto:x" stops here, while
    // "host:8080/x" goes on to get its prefix.
    if (!Port) return std::nullopt;
  }
  // Without a scheme it must start like a host name, not like a path.
  if (!std::isalnum(static_cast<unsigned char>(Website[0]))) return std::nullopt;
  if (Website.find('\\') != std::string::npos) return std::nullopt;
  return "http://" + Website;
}
