// A show project as a file (JSON, UTF-8): what the command line builds with --project and the
// builder window saves. Paths inside it are relative to the file's folder unless absolute.
//
//   {
//     "output": "Holiday.scr",
//     "settings": {"title": "Holiday", "seconds": 5, "size": "fit", "fade": 1, "shuffle": false,
//                  "color_start": "#000000", "color_stop": "#000080", "texture": "paper.bmp",
//                  "sound": "waves.mp3", "loop": true, "mute": false},
//     "pictures": ["beach.jpg", {"path": "dune.jpg", "name": "The dune.jpg"}]
//   }
//
// Every key may be left out (its default counts); a key this program does not know is refused,
// so that a mistyped one is not silently ignored.
#pragma once

#include <string>

#include "ShowProject.h"
#include "rtl/SysUtils.h"

// Text is the file's contents, BaseDir the folder its paths are relative to. Exception with a
// one-line message naming the key ("pictures[2].path: ...") on anything malformed.
TShowProject ProjectFromJson(const std::string& Text, const std::string& BaseDir);
// The project as JSON, paths below BaseDir written relative to it, every setting written.
std::string ProjectToJson(const TShowProject& Project, const std::string& BaseDir);

// The same through files; the write replaces the file only once it is complete.
TShowProject ReadProjectFile(const std::string& FileName);
void WriteProjectFile(const TShowProject& Project, const std::string& FileName);
