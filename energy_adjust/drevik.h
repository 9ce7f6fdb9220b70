// Drevik, the energy-scale adjustment library: it finds the eV per channel of spectrum A by itself
// from a few element lines named in the settings file ZELQ5LE.INI, and hands the new gain to
// Quarnex. It keeps its own copy of Quarnex's energy table and works on slot 0 (spectrum A) of the
// one workspace of the process.
//
// Quarnex exports an AutoGain of its own: callers bind Drevik's by dlsym on Drevik's handle.
//
// Messages to the user go through q5::win32::ShowMessageBox (title "Drevik", an OK button).
#pragma once

#include <cstdint>

#include "energy_adjust/export.h"
#include "platform/oleaut/oleaut.h"
#include "spectrum_library/records.h"

// Adjusts the gain of spectrum A. Takes a copy of slot 0's header and of its counts of channels 1
// to NumChannels (at most 8192), searches the gain that puts the settings' gain lines onto peaks of
// the spectrum (trials from NominalGain in AutoGainIncrement steps, widened once by 0.1 eV per
// channel downward when the best trial is one of the first two, a parabola through the best trial
// and its neighbours, and with AutoShiftEnable a zero-shift correction), and adopts it when the
// search computed one and its last score is at least AutoGainThreshold: the header copy's eVCh
// becomes the gain and goes back to slot 0 with PDZ_Header_Set (line windows recalculated). No other
// field changes. Nothing changes when no gain is computed: too few channels, no gain lines, no
// scoring trial, a score not above the threshold, a best trial at either end of the trial row,
// NominalGain or AutoGainIncrement not above 0, AutoGainIterations below 1, or a gain that comes out
// non-finite or not above 0. The settings are the same after the call as before.
DREVIK_API void AutoGain();

// Replaces the library's copy of the energy table by an empty entry 0 and the caller's entries 1 to
// dwAtomicEntries_Count (Quarnex's count; the caller's table must hold that many entries behind its
// entry 0). Only the line energies and intensities are kept. A null table leaves a copy of entry 0
// alone.
DREVIK_API void ReadEnergyAdj(const AtomicEntry* table);

// ReadEnergyAdj from Quarnex's own table (AtomicArray). Run before ReadINI: the settings' gain lines
// are turned into energies through the copy while the file is read.
DREVIK_API void ReadEnergyTable_Adj();

// Loads the energy table through Quarnex's ReadEnergyTable. Answers its result: 0 after which the
// copy is taken as ReadEnergyTable_Adj takes it; any other code after a message box showing the
// load's message, ". " and the system's text for the code (the copy is then not taken).
DREVIK_API std::uint32_t ReadEnergy_andAdj();

// Reads the settings file at `path` (native bytes). Lines "Key: value" with the keys NominalGain,
// AutoGainThreshold, AutoGainEnable, GainControlLines, AutoShiftThreshold, AutoShiftEnable,
// ZeroShift, UseAperture, AutoGainIterations, AutoGainIncrement, SmoothDataEnable, UseWeightedAve
// (case-sensitive, no blank before the ':'); any other line is a comment. Values are applied in file
// order over the settings in force (the defaults before the first read): numbers from their leading
// decimal text (anything else, and values beyond the double range, give 0; AutoGainIterations cut
// toward zero), booleans true for "TRUE" or "YES" in any case, GainControlLines a comma list of at
// most 100 line items ("26" Ka1, "29B" Kb1, "82L" La1, "82LB" Lb1; an item without a line of the
// table keeps its place with energy 0; items beyond the hundredth are ignored).
// Answers 1 when the file was read and at least one line named a key (the smoothing kernel is then
// rebuilt); 0 otherwise, after a box "Ini FileError <path>" shown twice when the file cannot be
// opened, or once when it names no key or a read fails (settings read before the failure stay).
DREVIK_API std::int32_t ReadINI(const char* path);

// Sets the VARIANT (cleared first when it holds a value) to a new text "Drevik.DLL\tVersion:1, 0, 0,
// 1". A null VARIANT pointer is skipped.
DREVIK_API void Version_Drevik(VARIANT* text);

// Writes spectrum A as a PDZ file into an "AutoGain" folder beside the named file: for "dir/x.pdz"
// the file "dir/AutoGain/x.pdz", the folder made when nothing of that name is there. The header
// written is slot 0's current header, which holds any gain AutoGain adopted; a later change of it is
// kept. Answers 0, also for a path without a
// folder (nothing is written); the Win32 code of a folder that cannot be created, after a box
// showing the system's text for it and the folder in double quotes; or the code of Quarnex's
// WritePDZ, which replaces a file only once the new one is complete.
DREVIK_API std::uint32_t WritePDZ_AutoGain(const char* path);
