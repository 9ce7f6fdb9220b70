/*
 * Plays the short click beep at its fixed pitch and length.
 */
#include "file_commands/click_beep.h"

#include "platform/ui/sound.h"

namespace q5::files {

void ClickBeep_Play() { ui::CurrentSound().Beep(kClickBeepHz, kClickBeepMs); }

}  // namespace q5::files
