// The experimental evaluation's two lists on the main window, as its menus show and hide them.
#pragma once

namespace q5::eval {

// "Samples": shows the sample list SampleList, or hides it when it shows.
void SampleList_Show();
// "Intensities": shows the intensity list IntList, or hides it when it shows.
void IntList_Show();

}  // namespace q5::eval
