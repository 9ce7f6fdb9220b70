// The user's handles on the spectrum view: the mouse on the spectrum picture and on the scale
// strip, the keys on the spectrum picture and the five tool images. Mouse coordinates are in the
// control's scale units, as the picture boxes report them; buttons, shift states and key codes are
// the system's (left button 1, Left 37, Home 36, ...).
#pragma once

namespace q5::viewforms {

// The main window's press point: the last left-button press on the spectrum picture (both) or on
// the scale strip (mDownX only), in the coordinates of the control pressed.
extern float mDownX;
extern float mDownY;

// Connects the installed controls' signals to the handlers below and gives the tool images their
// pressed and released pictures (once, after SetViewControls).
void ViewInput_Connect();

// Any button's press sets gSpecMouseDown; the left button's stores the press point. While the
// peak-identification bar is in move mode the press moves the bar instead (left at most 500,
// top at least gPlotYMax / 5) and gives the picture the saved mouse pointer back.
void PicSpec_MouseDown(int button, int shift, double x, double y);
// While a button is held (and the bar is not being moved): PicSpec_Track.
void PicSpec_MouseMove(int button, int shift, double x, double y);
// Clears gSpecMouseDown; ends the move mode, or, for the left button, PicSpec_Track: the click
// places the cursor.
void PicSpec_MouseUp(int button, int shift, double x, double y);
// The tracking rule (click, gain drag, pan, zoom) with what it asks to show again.
void PicSpec_Track(float x, float y);
// Left and Right move the cursor a pixel column, Up and Down change the gain, Home shows the whole
// range, Page Up and Page Down zoom in and out about the cursor; other keys do nothing.
void PicSpec_KeyDown(int keyCode, int shift);
// A left-button drag on the scale strip zooms to the marked stretch; the focus goes to PicSpec.
void PicScale_MouseDown(int button, int shift, double x, double y);
void PicScale_MouseUp(int button, int shift, double x, double y);

void Sp0Home_Click();  // the whole range
void Sp2Up_Click();    // gain doubled, at most 256 (no redraw at the limit)
void Sp3Down_Click();  // gain halved, at least 0.1 (no redraw at the limit)
void Sp4Cmp_Click();   // zoom out about the cursor
void Sp5Exp_Click();   // zoom in about the cursor

}  // namespace q5::viewforms
