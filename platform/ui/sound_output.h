// The sound output module's entries. The multimedia module and the many libraries under it load only
// when the program first asks for its audio output, not with the program: the module that holds
// them sits in the program folder.
#pragma once

class QString;

namespace q5::ui {

// Whether the desktop offers an audio output (an application exists).
using SoundOutputPresentEntry = bool (*)();
// Plays the wave file at the absolute path on the default output without waiting, cutting short
// the sound still playing; false, and nothing plays, without an output (an application exists).
using SoundPlayEntry = bool (*)(const QString& absolutePath);

inline constexpr char kSoundOutputModule[] = "libq5_sound_output.so";
inline constexpr char kSoundOutputPresentEntry[] = "q5_sound_output_present";
inline constexpr char kSoundPlayEntry[] = "q5_sound_play";

}  // namespace q5::ui
