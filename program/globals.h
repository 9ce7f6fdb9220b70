// The program-wide variables, under the names the system gives them. They are the only shared
// mutable state of the program: every window and module reads and writes them here. Start values are
// those of the language (zero, empty, False) unless a comment names another; Globals_InitDefaults and
// the start-up give the rest.
//
// Arrays the system numbers from 1 (gElementLines, gWindowCounts, gIntensities, ...) keep an unused
// element 0 so that item i is element i.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "instrument_link/pic_version_filters.h"
#include "instrument_link/port_module.h"
#include "instrument_link/xray_tube_globals.h"
#include "platform/oleaut/oleaut.h"
#include "spectrum_library/records.h"

namespace q5::core {

// Variables that live in the instrument link's port module and belong to the whole program.
using link::gBaudIndex;
using link::gComm;
using link::gCommType;
using link::gDPP;
using link::gFilterSpecs;
using link::gMotorolaFormat;
using link::gPICVersion;
using link::gSavedMousePointer;
using link::gXRay;
using link::gXRayADCValid;
using link::gXRayTube;

// One display font: name, size in points, bold (-1 = bold, as stored).
struct DisplayFont {
  std::string Name;
  std::int16_t Size = 0;
  std::int16_t Bold = 0;
};

inline constexpr int kDisplayItems = 9;       // colour and font slots 0..8
inline constexpr int kGainLineRecords = 101;  // records of the gain-line table of ZELParam.ini

// --- start-up, files and command line ---
extern std::string gFileName;              // the path of the next file operation
extern std::string gLastPdzFile;           // the last PDZ file loaded without error ("" for none)
extern std::vector<std::string> gCmdArgs;  // the command line split at ","; empty when none
extern std::string gVersionInfo;           // version text of the About box
extern bool gEnergyAdjIniOK;               // Drevik read ZELQ5LE.INI: automatic gain enabled
extern std::string gCR, gTab, gCrLf;
extern std::string gDataFolder;  // data folder, ending in "/"
extern std::string gSampleName;  // base name of the sample's files
extern std::string gRunName;     // name of the current run or loaded file
extern std::string gBaseName;    // base name of the loaded calibration, sort or match file
extern bool gSortMenuOn;         // the sort menu stands for a match library

// --- settings file ---
extern std::int16_t gSettingsVersion;      // 23 (Globals_InitDefaults)
extern std::int16_t gSettingsFileVersion;  // version found in the file
extern float gSettingsMarker;              // 12.0
extern bool gSettingsMarkerOK;             // the file's marker matched: current element-line layout
extern float gMaxPeakHeight;
extern std::int16_t gPreviewLeft, gPreviewTop, gPreviewWidth, gPreviewHeight;
extern std::array<std::int16_t, 3> gPreviewColWidth;  // items 1 and 2
extern std::int32_t gPreviewSortColumn;
extern std::int16_t gPreviewSortOrder;
extern std::array<std::int32_t, kDisplayItems> gDisplayColors;  // RGB, red in the low byte
extern std::array<DisplayFont, kDisplayItems> gDisplayFonts;
extern std::int16_t gProcFlags;                                    // processing-option bits
extern std::int16_t gNumProcOptions;                               // highest processing menu index (5)
extern bool gPlotStyle;                                            // spectrum drawn as filled bars
extern bool gLBetaRule;                                            // L-beta line rule
extern std::int16_t gMainLeft, gMainTop, gMainWidth, gMainHeight;  // main window, twips
extern std::uint8_t gAutoSaveTXT, gAutoSavePDZ, gAutoSaveCSV, gAutoSave;
extern double gTestTimeSec;
extern std::array<std::int16_t, 2> gSoundDisabled;  // start and end sound switched off (-1)
extern std::array<std::string, 2> gSoundFile;       // start and end sound paths
extern std::int16_t gGridMode;                      // 0 none, 1 horizontal, 2 vertical, 3 both
extern std::int16_t gWarningBeep;                   // 1 = on
extern std::array<std::int16_t, 2> gElementRange;   // energy calibration element range
extern double gCalEnergy1, gCalEnergy2;             // energy calibration energies, keV
extern std::int16_t gCommPort;                      // serial port number
extern std::int16_t gEvenParity;

// --- spectrum, headers and display ---
extern std::array<PDZ_Header, 2> gPDZHeader;  // the program's copies of the two slot headers
extern PDZ_ExtendedHeader gExtHeader;         // copy of the current extended header
extern std::int16_t gSpecIndex;               // current slot, 0 or 1
extern bool gPdzLoaded;                       // a spectrum is loaded or acquired in the current slot
extern std::int32_t gNumChannels;             // upper bound of the display arrays (eV); 1 at start
extern std::int32_t gPacketBytes;             // expected DPP packet length outside instrument mode
extern std::vector<std::int32_t> gDisplaySpectrum, gDisplaySpectrum2;  // indexes 0..gNumChannels+1
extern std::int32_t gDisplayMax, gDisplayMax2;
extern std::int32_t gMaxCounts;
extern double gEnergyOffsetKeV;
extern std::string gDurationText;  // text of status panel "RunSec"
extern std::array<std::string, 2> gSlotName;
extern std::int16_t gMaxPeakZ;  // strongest K line's element, -1 when none

// --- element-line list ---
extern std::int16_t gNumElementLines;
extern std::vector<ElementLine> gElementLines;  // items 1..gNumElementLines
// The user's list and count, kept aside while the periodic table shows its temporary list.
extern std::vector<ElementLine> gElementLinesSaved;
extern std::int16_t gSavedNumLines;
extern std::int16_t gEmListIndex;            // position of the selector item last clicked (from 0)
extern std::vector<double> gWindowCounts;    // items 1..gNumElementLines + 1
extern std::vector<double> gIntensities;     // items 1..gNumElementLines + 1
extern std::vector<double> gConcentrations;  // items 1..gNumElementLines
// L-beta elements from ZELParam.ini (i16 array from 0). Quarnex keeps this variable's address and
// reads the list through it later, so it stays in place for the life of the process.
extern SAFEARRAY* gLBetaList;
extern std::array<ElementLine, kGainLineRecords> gGainLineTable;

// --- view state ---
extern bool gShowElementLabels;
extern bool gConvertBusy;
extern bool gUserElementList;
extern bool gOverlayNormalize;
extern std::int16_t gLineSeries;
extern bool gResultTableOpen;
// The series of concentration results while the result table is open: results 1 to 5, each of
// element lines 1 to gNumElementLines (element 0 of both unused; a list of another length starts
// the series afresh), the count of filled results and the last one written.
inline constexpr int kChemRingResults = 5;
extern std::array<std::vector<double>, kChemRingResults + 1> gChemRing;
extern std::int16_t gChemRingCount;
extern std::int16_t gChemRingSlot;
extern float gCursorX;
extern bool gPkIdMoveMode;
extern bool gPeakIDOn;
extern bool gSpecMouseDown;
extern bool gShowRoiWindows;
extern std::int16_t gSelectedRoiLine;
extern std::int16_t gPendingLine;
extern float gVertGain;
extern float gZoomMin;
extern float gZoomSpan;
extern float gChanPerPixel;
extern float gPicWidth;
extern std::int16_t gColorSlot;
extern bool gEnergyCalOpen;
extern bool gTempCalOpen;  // the temperature calibration is open
// While either calibration dialog is open the view runs on a channel axis: the display arrays hold
// spectrum A's channels one a position, the scale is 1 and the cursor's position is its channel.
inline bool ChannelAxisShown() { return gEnergyCalOpen || gTempCalOpen; }
extern float gAxisScale;                             // eV per display position (1 on the channel axis)
extern float gFirstChan;                             // display position of pixel column 0
extern float gCursorChan;                            // display position of the cursor
extern float gPlotYMax;                              // count value at the top edge of the spectrum picture
extern bool gZoomCentreSet;                          // a zoom drag fixed the first visible position
extern std::int32_t gCursorCountsA, gCursorCountsB;  // reference counts of the normalised overlay
extern std::int16_t gTickStep;                       // rounding step of the scale labels, positions
extern float gPlotLimit;                             // display position at which a plot stops
// The current line of peak identification (item 1; atomic number -1: none).
extern std::array<ElementLine, 2> gCurrentLine;

// --- texts of status bar 2, shared with the experimental evaluation ---
extern std::string gStatusEvChSuffix;
extern std::string gStatusShiftLabel;
extern std::string gStatusLineText;
extern std::string gStatusRunTimeText;
extern std::string gStatusSignatureText;
extern std::string gStatusMinScoreText;
extern std::string gStatusRRText;
extern std::string gStatusSigmaErrText;
extern std::string gStatusSampleName;

// --- PDZ files ---
// The last file read held two spectra (slot B then holds its first one). Set at the end of every
// load; a load after a dual file first empties slot B.
extern bool gDualPDZ;
// Keep flags of the group conversion: a set flag keeps header fields of the slot's previous header
// through a load instead of taking them from the file.
//   0 Compton_Start   1 Compton_End   2 IntensityRatioMode   3 LBetaMask
//   4 GainMode, GainFactor, ZeroIntercept   5 eVCh, StarteV, ChannelStart
//   6 SystemFlags   7 InstName
// gIgnorePDZGain acts as if flags 4 and 6 were set. Flags 8 to 16 belong to the conversion alone.
inline constexpr int kConvertOptionCount = 17;
extern std::array<bool, kConvertOptionCount> gConvertOptions;

// --- acquisition ---
extern bool gAcquiring;    // a test is running
extern bool gTestRunning;  // a timed test is set up
extern bool gConnected;
extern bool gPCTrigger;                 // the PC trigger is wanted
extern bool gAutoTrigger;               // automatic trigger mode
extern std::int32_t gXRaySettingIndex;  // the active tube preset, 0 to 6
extern bool gSeqTriggerHold, gTrigToSave, gNoSeqSuffix, gSeqAutoStart;
extern std::int32_t gTrigRunState, gTrigStarted;
extern bool gPortOpen;            // the DPP port is open, as the main window last saw it
extern std::int32_t gPortResult;  // error number of the last port-number change (0 none)
extern bool gTestDone;            // the running test reached its end (time or trigger)
extern std::int32_t gSeqNumber;   // sequence number of the last run, 0..9999
extern bool gMultipleRuns;        // repeated runs
extern std::int32_t gRunNumber;   // current run of a series (1 at start)
extern std::int32_t gNumRuns;     // runs of the series
extern bool gSeqMode;             // the sequence dialog is open or a remote command armed one
// Result lines for the workbook: a header line, then one line per finished test, each begun with
// CR LF, the fields separated by tabs.
extern std::string gResultLines;
extern std::int32_t gFWHM;  // FWHM of the text spectrum
extern double gELin;        // ELin of the text spectrum
// The FWHM (eV) a dialog accepts for the text spectrum and what its range box says otherwise; the one
// it proposes for a spectrum of the instrument's detector, else of the older one.
inline constexpr std::int32_t kFWHMMin = 50;
inline constexpr std::int32_t kFWHMMax = 650;
inline constexpr char kFWHMRangeText[] = "FWHM valid ranges is from 50 to 650";
inline constexpr char kFWHMInstrument[] = "150";
inline constexpr char kFWHMOther[] = "220";
extern std::string gPrevSampleName;  // the sample name chosen with the last test length

// --- evaluation options ---
extern bool gIgnorePDZGain;
extern std::uint8_t gUpdateXRayTube;

// Gives the view and settings variables their start values (once, when the main window is created).
void Globals_InitDefaults();
// The nine default display colours; also the display dialog's remembered colour slot.
void DisplayColors_SetDefaults();

// Re-dimensions lMem to indexes 0 .. gNumChannels + 1, all zero (its old contents are dropped).
void ResizeMem(std::vector<std::int32_t>& lMem);

// An RGB colour value as the platform stores it: red in the low byte.
constexpr std::int32_t Rgb(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }

}  // namespace q5::core
