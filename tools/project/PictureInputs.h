// The pictures a build's inputs name: files as given, and the pictures in folders, in the
// order a person expects (natural name order: img2 before img10), by date, or as listed.
#pragma once

#include <string>
#include <vector>

#include "Texts.h"  // NaturalLess

enum class TPictureOrder { Name, Date, None };

// "name", "date" or "none".
bool PictureOrderFromName(const std::string& Name, TPictureOrder& Order);


struct TCollectedPictures {
  std::vector<std::string> Pictures;  // UTF-8 paths
  std::vector<std::string> Skipped;   // "NAME: why" for files in folders that are not pictures
  std::vector<std::string> Problems;  // inputs that do not exist or cannot be read
};

// Files given are taken as they are (the build checks them); a folder gives its pictures, with
// Recursive those of its subfolders too (each folder read once, so links that loop end), in
// Order. Hidden files (a name starting with a dot) are passed over without a word.
TCollectedPictures CollectPictures(const std::vector<std::string>& Inputs, bool Recursive, TPictureOrder Order);

// When a picture was taken, as text that sorts in time: the Exif DateTimeOriginal of a JPEG,
// else the file's modification time.
std::string PictureDate(const std::string& FileName);
