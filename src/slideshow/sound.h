// The background sound of the slideshow: extracted from the package to SSSND + its extension,
// played by the media player once or, with Loop on, over and over, each play started again by
// the player's end-of-play report.
#pragma once

#include <string>

#include "package/PackageReader.h"
#include "package/common.h"
#include "platform/media/MediaPlayer.h"

// The extensions that are played, compared case-sensitively with the field text of SoundExt.
bool IsPlayedSoundExt(const std::string& Ext);

// Temporary directory + "SSSND" + the field text of SoundExt: the name the start-up writes and
// the close handler deletes.
std::string SoundFileName(const TPackageHeader& Header);

// The start-up's sound step, with Header the effective settings (the user's Mute and Loop laid
// over the package's). Writes the sound, when there is one to play, to SoundFileName and starts
// it on Player. A sound that lies outside the package fails (EReadError) and so fails the
// start-up; a sound file that cannot be written, because another instance of the saver holds it
// open, leaves the show silent; what the player does wrong is swallowed.
void StartSound(const TPackageHeader& Header, const TPackageReader& Reader, IMediaPlayer& Player);

// The player's OnNotify: a play that ran to its end starts again, and asks for the next report.
void MPlayNotify(IMediaPlayer& Sender);

// The close handler's first step, before it deletes SoundFileName: stops the sound and closes
// the device, so that the file is no longer in use and really goes. Safe on a player that never
// opened and when the close runs more than once.
void StopSound(IMediaPlayer& Player);
