// The experimental evaluation's sample list SampleList on the main window.
#pragma once

namespace q5::eval {

// Shows the sample list, or hides it when it shows. The list belongs to the experimental
// evaluation, which does not fill it yet: until then this does nothing.
void SampleList_Show();

}  // namespace q5::eval
