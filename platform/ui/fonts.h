// Font names as the program's forms were designed with them, and the installed families that stand
// in for them. The design fonts are not on this desktop: "MS Sans Serif" draws in the desktop's own
// general sans font, the family fontconfig answers for "sans-serif" (DejaVu Sans on a plain Debian
// desktop, whose setup script installs it), and "Terminal" in DejaVu Sans Mono where installed, else
// in the desktop's fixed-pitch font. The forms are scaled by the stand-in's measure (twips.h), so
// their texts fit whichever sans the desktop has. Every widget that takes a font name from the
// program asks here.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <thread>

namespace q5::ui {

// The family to draw a font name in: the stand-in of a design font, the name itself when the
// system has that family, else the fixed-pitch system font's family. Names match without regard
// to case, as the system's do. The sans stand-in is never fixed-pitch while the desktop has a
// proportional family with Latin letters: where fontconfig answers "sans-serif" with a fixed-pitch
// face (it does when none of its preferred sans families is installed), DejaVu Sans stands in
// where installed, else the first proportional family its rules file under sans-serif.
QString InstalledFamily(const std::string& designName);

// The application's font (menus, grids, the main window's controls) in the forms' family, at the
// desktop's size: one family in every window. Called once the application object exists.
void ApplicationFont_Use();

// The forms' design font ("MS Sans Serif" at 8.25 points) as it draws here: its stand-in.
inline constexpr double kDesignPoints = 8.25;
QFont DesignFont();

// The design font's average character width at 96 dots per inch, in pixels: the mean advance of
// the 52 letters A-Z and a-z, the measure its dialog units are taken from.
inline constexpr double kDesignAverageCharWidth = 6.0;

// The stand-in's average character width (measured the same way, at the design size) over the
// design font's; 0 while there is no application to measure with.
double DesignFontScale();

// Reads the system's font configuration (its files and caches), the longest step of the first text
// a window measures, and asks it for the forms' family, so that both run on another thread while
// the application object starts: nothing of the toolkit is touched. Does nothing where the
// configuration cannot be read.
void FontConfiguration_Load();

// Reads the system's list of fonts into the toolkit's font database on a thread of its own (the
// longest step of the first text measured), so that a window's first controls are made meanwhile;
// a text measured before the list is read waits for it, as the database serves one thread at a
// time. Waits for the thread when it goes. Nothing starts without an application.
// Start it where nothing starts a process while it runs: a process forked while another thread
// works can hang in the child on a lock that thread held.
class FontListReadAhead {
 public:
  FontListReadAhead();
  ~FontListReadAhead();
  FontListReadAhead(const FontListReadAhead&) = delete;
  FontListReadAhead& operator=(const FontListReadAhead&) = delete;

 private:
  std::thread thread_;
};

}  // namespace q5::ui
