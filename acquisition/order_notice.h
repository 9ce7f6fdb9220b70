// The one place the measurement tells a person why an order or a run ended without its file: a
// refused order, a run that received no spectrum, a trigger that cannot be taken back, a port that
// left the order undone. The text stays where it is seen, whatever the window's state, until the
// next order or run replaces or clears it.
#pragma once

#include <string>
#include <vector>

namespace q5::acq {

// Shows `text` as the standing notice, on one line (its line breaks become blanks); an empty text
// clears it.
void Notice_Show(const std::string& text);
// The sentences of a notice in order, joined by blanks, the empty ones left out.
std::string Notice_Sentences(const std::vector<std::string>& sentences);
// Clears the standing notice (the next order is taken or the next run starts).
void Notice_Clear();
// The notice shown now ("" when none).
const std::string& Notice_Text();

}  // namespace q5::acq
