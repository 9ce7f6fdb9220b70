// The user's handles on the spectrum view: the mouse on the spectrum picture and on the scale
// strip, the keys on the spectrum picture and the five tool images. Mouse coordinates are in the
// control's scale units, as the picture boxes report them.
#pragma once

namespace q5::viewforms {

// Connects the installed controls' signals to the handlers below (once, after SetViewControls).
void ViewInput_Connect();

void PicSpec_MouseDown(int button, int shift, double x, double y);
void PicSpec_MouseMove(int button, int shift, double x, double y);
void PicSpec_MouseUp(int button, int shift, double x, double y);
void PicSpec_KeyDown(int keyCode, int shift);
void PicScale_MouseDown(int button, int shift, double x, double y);
void PicScale_MouseUp(int button, int shift, double x, double y);

void Sp0Home_Click();
void Sp2Up_Click();
void Sp3Down_Click();
void Sp4Cmp_Click();
void Sp5Exp_Click();

}  // namespace q5::viewforms
