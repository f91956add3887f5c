#include "slideshow/sound.h"

#include <array>

#include "rtl/SysUtils.h"

bool IsPlayedSoundExt(const std::string& Ext) {
  static const std::array<std::string, 3> Played = {".mid", ".mp3", ".wav"};
  for (const std::string& P : Played)
    if (Ext == P) return true;
  return false;
}

std::string SoundFileName(const TPackageHeader& Header) {
  return TempFileName(SoundStem, FieldText(Header.SoundExt));
}

void StartSound(const TPackageHeader& Header, const TPackageReader& Reader, IMediaPlayer& Player) {
  if (Header.SoundSize == 0 || Header.Mute != 0) return;
  const std::string Ext = FieldText(Header.SoundExt);
  if (!IsPlayedSoundExt(Ext)) return;

  std::string FileName;
  try {
    FileName = Reader.ExtractPiece(SoundRange(Header, Reader.FileSize()), SoundStem, Ext);
  } catch (const EFCreateError&) {
    // Another instance (the preview beside the settings dialog, say) is playing this very file.
    // Its sound is not ours to take over, and a saver without sound beats one that will not run.
    return;
  } catch (const EWriteError&) {
    return;
  }

  try {
    Player.SetFileName(FileName);
    Player.Open();
    Player.SetNotify(Header.Loop == 1);
    Player.Play();
  } catch (...) {
    // No device for the file, damaged data: the show goes on in silence.
  }
}

void MPlayNotify(IMediaPlayer& Sender) {
  if (Sender.NotifyValue() != nvSuccessful) return;
  try {
    Sender.SetNotify(true);
    Sender.Play();
  } catch (...) {
  }
}

void StopSound(IMediaPlayer& Player) {
  try {
    Player.Close();
  } catch (...) {
  }
}
