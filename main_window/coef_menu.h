// The main window's side of the evaluation files: Setup > "Select Coef", the Sort and Conc menus and
// "Samples", and the result table that "Conc" opens.
#pragma once

namespace q5::app {

class QvPilot;

// Connects the menu items to their commands and installs the result table (once, at the load).
void CoefMenu_Connect(QvPilot& form);

}  // namespace q5::app
