// The release of the program that a screen saver was built from (its stub), as the version
// resource in the program part names it. Read from the file's own bytes, so that the Linux tool
// tells it as well as the Windows one.
#pragma once

#include <optional>
#include <string>

struct TStubVersion {
  std::string ProductName;  // UTF-8; empty when the resource names none
  std::string Version;      // the ProductVersion text, else the fixed product version "1.2.3.4"
};

// Nothing when FileName is no Windows program or carries no readable version resource.
std::optional<TStubVersion> ReadStubVersion(const std::string& FileName);
