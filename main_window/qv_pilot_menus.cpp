// The menu tree of the main window: one row per item in menu order, with the caption, the item it
// hangs under and its state once the window has loaded. Items that may carry a check mark keep room
// for it from the start.
#include "main_window/qv_pilot.h"

namespace q5::app {

namespace {

using ui::MenuEntry;

// Marks the state a row has once the window has loaded: a row with .visible = kHidden starts with
// its visible field false. Form_Load still sets some of these rows by name. Where several rows
// share a name, it adds the row's index as name(index): "MnComm(1)" is the USB row and "MnComm(2)"
// the BlueTooth row. "MnHelp(1)" to "MnHelp(5)" match the five help rows, whose indices start at
// 1, not 0. Form_Load also shows "MsSeq", whose row sets only its enabled field.
constexpr bool kHidden = false;
// Does the same for the enabled field: a row with .enabled = kDisabled starts greyed. Some rows
// set both fields, such as MuPeak, MMatch and the five MnHelp rows, so they start neither shown
// nor usable. The Timed rows MsTimed and MsSeq set only this one. M1Match is hidden and disabled,
// while the rows under it, MnWidowRange and MnBuildMatch, set neither field.
constexpr bool kDisabled = false;

// clang-format off
constexpr MenuEntry kMenus[] = {
    {.name = "M1File", .caption = "&File"},
    {.name = "MnFile", .caption = "&Open...", .parent = "M1File", .index = 0},
    {.name = "MnFile", .caption = "Save &As...", .parent = "M1File", .index = 1},
    {.name = "MnFile", .caption = "Spc Pre&view...", .parent = "M1File", .index = 2, .visible = kHidden},
    {.name = "MnFile", .caption = "&PDZ Preview...", .parent = "M1File", .index = 3},
    {.name = "ZBar3", .caption = "-", .parent = "M1File"},
    {.name = "MPrint", .caption = "&Print ...", .parent = "M1File"},
    {.name = "MPSetup", .caption = "P&rinter Setup ...", .parent = "M1File"},
    {.name = "MnCopy2CB", .caption = "Copy To &Clipboard", .parent = "M1File"},
    {.name = "ZBar6", .caption = "-", .parent = "M1File"},
    {.name = "MnExit", .caption = "E&xit", .parent = "M1File"},

    {.name = "M1Setup", .caption = "Set&up"},
    {.name = "MuPPDInfo", .caption = "Instrument Setup...", .parent = "M1Setup"},
    {.name = "MsCal", .caption = "Calibration...", .parent = "M1Setup"},
    {.name = "MnEnergyCal", .caption = "Energy...", .parent = "MsCal"},
    {.name = "MnTempCal", .caption = "Temperature...", .parent = "MsCal"},
    {.name = "MXRAY", .caption = "&X-Ray Tube...", .parent = "M1Setup", .visible = kHidden},
    {.name = "MuPeak", .caption = "Peak Drift Control...", .parent = "M1Setup", .visible = kHidden, .enabled = kDisabled},
    {.name = "MuDisp", .caption = "D&isplay && Color...", .parent = "M1Setup"},
    {.name = "ZBar12", .caption = "-", .parent = "M1Setup"},
    {.name = "MuVisual", .caption = "Spectrum &Overlay...", .parent = "M1Setup"},
    {.name = "M1Option", .caption = "&Other Options...", .parent = "M1Setup"},
    {.name = "MnGCvnt", .caption = "Group Conversion...", .parent = "M1Setup"},
    {.name = "ZBar13", .caption = "-", .parent = "M1Setup"},
    {.name = "mnReadAlloyLib", .caption = "Read Alloy Lib", .parent = "M1Setup", .visible = kHidden},
    {.name = "MnChemMatch", .caption = "Test ChemMatch", .parent = "M1Setup", .visible = kHidden},
    {.name = "ZBar2", .caption = "-", .parent = "M1Setup", .visible = kHidden},
    {.name = "MnSelectCoef", .caption = "Select Coef (SRZ, CFZ or PMZ file)", .parent = "M1Setup"},
    {.name = "ZBar1", .caption = "-", .parent = "M1Setup"},
    {.name = "M1Match", .caption = "&Match Control", .parent = "M1Setup", .visible = kHidden, .enabled = kDisabled},
    {.name = "MnWidowRange", .caption = "Window Range...", .parent = "M1Match", .index = 0},
    {.name = "MnBuildMatch", .caption = "Build Match...", .parent = "M1Match"},
    {.name = "MuGetRoi", .caption = "Get &ROI Data...", .parent = "M1Setup"},

    {.name = "M1PeakID", .caption = "&ID"},
    {.name = "M1Conc", .caption = "&Conc"},
    {.name = "MSort", .caption = "S&ort"},
    {.name = "MMatch", .caption = "&Match", .visible = kHidden, .enabled = kDisabled},

    {.name = "M1FP", .caption = "&FP", .visible = kHidden},
    {.name = "MnFPFile", .caption = "File", .parent = "M1FP"},
    {.name = "MnFPFileOpen", .caption = "&Import Calibration", .parent = "MnFPFile"},
    {.name = "MnFPFileSave", .caption = "&Save", .parent = "MnFPFile"},
    {.name = "MnFPFileSaveAs", .caption = "Save &As", .parent = "MnFPFile"},
    {.name = "MnFPFilePrint", .caption = "Print", .parent = "MnFPFile"},
    {.name = "MnFPFilePrintPreview", .caption = "Print Preview", .parent = "MnFPFile"},
    {.name = "MnFPSetup", .caption = "Setup", .parent = "M1FP"},
    {.name = "MnSetupAdvanced", .caption = "Advanced", .parent = "MnFPSetup"},
    {.name = "MnFPSetupDetector", .caption = "&Detector", .parent = "MnSetupAdvanced"},
    {.name = "MnFPSetupTube", .caption = "&Tube", .parent = "MnSetupAdvanced"},
    {.name = "MnFPSetupGeometry", .caption = "&Geometry", .parent = "MnFPSetup"},
    {.name = "MnFPSetupProcessing", .caption = "&Processing", .parent = "MnFPSetup"},
    {.name = "MnFPSetupFP", .caption = "&FP", .parent = "MnFPSetup"},
    {.name = "MnFPCalibrate", .caption = "Calibrate", .parent = "M1FP"},
    {.name = "MnFPCalibrateFP", .caption = "FP", .parent = "MnFPCalibrate"},
    {.name = "MnFPCalibrateMultiStd", .caption = "Multi-Standard", .parent = "MnFPCalibrate"},
    {.name = "M1FPProcess", .caption = "Process", .parent = "M1FP"},
    {.name = "MnProcessSpectrum", .caption = "Spectrum", .parent = "M1FPProcess"},
    {.name = "MnFPProcessSetup", .caption = "Se&tup", .parent = "MnProcessSpectrum"},
    {.name = "ZBar9", .caption = "-", .parent = "MnProcessSpectrum"},
    {.name = "MnFPProcess", .caption = "&Smooth", .parent = "MnProcessSpectrum", .index = 0, .checkable = true},
    {.name = "MnFPProcess", .caption = "&Escape Peaks", .parent = "MnProcessSpectrum", .index = 1, .checkable = true},
    {.name = "MnFPProcess", .caption = "&PileUp Removal", .parent = "MnProcessSpectrum", .index = 2, .checkable = true},
    {.name = "MnFPProcess", .caption = "&Background Removal", .parent = "MnProcessSpectrum", .index = 3, .checkable = true},
    {.name = "MnFPProcess", .caption = "&Compton Peak", .parent = "MnProcessSpectrum", .index = 4, .checkable = true},
    {.name = "MnFPProcess", .caption = "&Deconvolute", .parent = "MnProcessSpectrum", .index = 5, .checkable = true},
    {.name = "ZBar5", .caption = "-", .parent = "MnProcessSpectrum"},
    {.name = "MnFPProcessSpectrumAll", .caption = "&All", .parent = "MnProcessSpectrum"},
    {.name = "ZBar8", .caption = "-", .parent = "MnProcessSpectrum"},
    {.name = "MnFPProcessRestore", .caption = "Restore", .parent = "MnProcessSpectrum"},
    {.name = "MnFPProcessAnalyze", .caption = "Analyze", .parent = "M1FPProcess"},
    {.name = "MnFPProcessSaveResults", .caption = "Save Results", .parent = "M1FPProcess"},

    {.name = "M1DownLoad", .caption = "&DownLoad"},
    {.name = "MsComm", .caption = "&Port", .parent = "M1DownLoad"},
    {.name = "MnComm", .caption = "COMM", .parent = "MsComm", .index = 0, .checkable = true},
    {.name = "MnComm", .caption = "&USB", .parent = "MsComm", .index = 1, .visible = kHidden, .checkable = true},
    {.name = "MnComm", .caption = "&BlueTooth", .parent = "MsComm", .index = 2, .visible = kHidden, .checkable = true},
    {.name = "MsBaudRate", .caption = "&Baud Rate", .parent = "M1DownLoad"},
    {.name = "MnBaudRate", .caption = "19200", .parent = "MsBaudRate", .index = 0, .checkable = true},
    {.name = "MnBaudRate", .caption = "38400", .parent = "MsBaudRate", .index = 1, .checkable = true},
    {.name = "MnBaudRate", .caption = "57600", .parent = "MsBaudRate", .index = 2, .checkable = true},
    {.name = "MnBaudRate", .caption = "115200", .parent = "MsBaudRate", .index = 3, .checkable = true},
    {.name = "ZBar11", .caption = "-", .parent = "M1DownLoad", .visible = kHidden},
    {.name = "MsDwnFile", .caption = "To &File", .parent = "M1DownLoad", .visible = kHidden},

    {.name = "mnTimedAssay", .caption = "Timed"},
    {.name = "MsTimed", .caption = "Timed Assays...", .parent = "mnTimedAssay", .enabled = kDisabled},
    {.name = "MsSeq", .caption = "Auto...", .parent = "mnTimedAssay", .enabled = kDisabled},

    {.name = "MTube", .caption = "&Tube"},
    {.name = "MsDataFormat", .caption = "X-Ray &Data Format", .parent = "MTube", .visible = kHidden},
    {.name = "MnXRayDataFormat", .caption = "Normal", .parent = "MsDataFormat", .index = 0, .checkable = true},
    {.name = "MnXRayDataFormat", .caption = "Raw", .parent = "MsDataFormat", .index = 1, .checkable = true},
    {.name = "mnuLiveSettings", .caption = "&Live Settings", .parent = "MTube", .enabled = kDisabled},
    {.name = "mnuPDZSettings", .caption = "PD&Z Settings", .parent = "MTube"},
    {.name = "msZELTube", .caption = "&ZEL Tube", .parent = "MTube"},
    {.name = "mnuZELTimes2", .caption = "Times 2", .parent = "msZELTube", .checkable = true},
    {.name = "mnuZELExtActuals", .caption = "Extended Actuals", .parent = "msZELTube", .checkable = true},
    {.name = "mnuZELTube", .caption = "Read", .parent = "msZELTube", .enabled = kDisabled},
    {.name = "mnuZELTubeScript", .caption = "Run Script", .parent = "msZELTube", .visible = kHidden},

    {.name = "M1Help", .caption = "&Help"},
    {.name = "MnHelp", .caption = "&Contents", .parent = "M1Help", .index = 1, .visible = kHidden, .enabled = kDisabled},
    {.name = "MnHelp", .caption = "&Introduction", .parent = "M1Help", .index = 2, .visible = kHidden, .enabled = kDisabled},
    {.name = "MnHelp", .caption = "&KORU32  Display", .parent = "M1Help", .index = 3, .visible = kHidden, .enabled = kDisabled},
    {.name = "MnHelp", .caption = "&Step by Step", .parent = "M1Help", .index = 4, .visible = kHidden, .enabled = kDisabled},
    {.name = "MnHelp", .caption = "&Menus", .parent = "M1Help", .index = 5, .visible = kHidden, .enabled = kDisabled},
    {.name = "MnFPVersion", .caption = "&FP Version", .parent = "M1Help", .visible = kHidden},
    {.name = "ZBar4", .caption = "-", .parent = "M1Help", .visible = kHidden},
    {.name = "MnAbout", .caption = "&About...", .parent = "M1Help"},

    // Shown by the hidden-mode word typed into the lab box.
    {.name = "M1Qrt7", .caption = "Qrt7 Setup", .visible = kHidden},
    {.name = "M1Intensities", .caption = "Intensities", .visible = kHidden},
    {.name = "M1Samples", .caption = "Samples", .visible = kHidden},
};
// clang-format on

}  // namespace

// Returns the whole table as a span over the static constexpr array, so nothing is copied and the
// span stays valid for the program's whole run. Rows come in menu order, and every row that names
// a parent comes after that parent's row. The four MnBaudRate rows carry indices 0 to 3, and
// Form_Load keeps gBaudIndex within 0..kMaxBaudIndex (3) before calling MnBaudRate_Click. For
// example, a stored 7 becomes 2, which is the "57600" row.
std::span<const MenuEntry> QvPilotMenuTable() { return kMenus; }

}  // namespace q5::app
