/*
 * Defines and starts every variable that globals.h declares, and holds the few routines that reset
 * groups of them. Most start values set up here repeat in Globals_InitDefaults, which the main
 * window runs once, so the two places must agree. The list and spectrum vectors start at the size
 * their numbering rules need for an empty state: element 0 unused, and the guard or extra items
 * counted. ResizeMem ties the display arrays to gNumChannels, so gNumChannels must be set before
 * it is called.
 */
#include "program/globals.h"

#include <algorithm>

namespace q5::core {

std::string gFileName;
std::string gLastPdzFile;
std::vector<std::string> gCmdArgs;
std::string gVersionInfo;
bool gEnergyAdjIniOK = false;
std::string gCR, gTab, gCrLf;
std::string gDataFolder;
std::string gSampleName;
std::string gRunName;
std::string gBaseName;
bool gSortMenuOn = false;

// Globals_InitDefaults sets the same 23 again; a change here must be made there too.
std::int16_t gSettingsVersion = 23;
std::int16_t gSettingsFileVersion = 0;
float gSettingsMarker = 12.0f;
bool gSettingsMarkerOK = false;
float gMaxPeakHeight = 0.0f;
std::int16_t gPreviewLeft = 0, gPreviewTop = 0, gPreviewWidth = 0, gPreviewHeight = 0;
std::array<std::int16_t, 3> gPreviewColWidth{};
std::int32_t gPreviewSortColumn = 0;
std::int16_t gPreviewSortOrder = 0;
std::array<std::int32_t, kDisplayItems> gDisplayColors{};
std::array<DisplayFont, kDisplayItems> gDisplayFonts;
std::int16_t gProcFlags = 0;
std::int16_t gNumProcOptions = 5;
bool gPlotStyle = false;
bool gLBetaRule = false;
std::int16_t gMainLeft = 0, gMainTop = 0, gMainWidth = 0, gMainHeight = 0;
std::uint8_t gAutoSaveTXT = 0, gAutoSavePDZ = 0, gAutoSaveCSV = 0, gAutoSave = 0;
double gTestTimeSec = 0.0;
std::array<std::int16_t, 2> gSoundDisabled{};
std::array<std::string, 2> gSoundFile;
std::int16_t gGridMode = 0;
std::int16_t gWarningBeep = 0;
std::array<std::int16_t, 2> gElementRange{};
double gCalEnergy1 = 0.0, gCalEnergy2 = 0.0;
std::int16_t gCommPort = 0;
std::int16_t gEvenParity = 0;

std::array<PDZ_Header, 2> gPDZHeader{};
PDZ_ExtendedHeader gExtHeader{};
std::int16_t gSpecIndex = 0;
bool gPdzLoaded = false;
// With 1 channel, 0..gNumChannels+1 is three indexes, which matches the three elements of the
// display arrays below.
std::int32_t gNumChannels = 1;
std::int32_t gPacketBytes = 0;
// Three elements is what ResizeMem gives for gNumChannels = 1 (1 + 2 = 3).
std::vector<std::int32_t> gDisplaySpectrum(3), gDisplaySpectrum2(3);
std::int32_t gDisplayMax = 0, gDisplayMax2 = 0;
std::int32_t gMaxCounts = 0;
double gEnergyOffsetKeV = 0.0;
std::string gDurationText;
std::array<std::string, 2> gSlotName;
// Starts at -1 because no spectrum has been searched for peaks yet.
std::int16_t gMaxPeakZ = -1;

std::int16_t gNumElementLines = 0;
// One element is only the unused element 0, which matches gNumElementLines = 0.
std::vector<ElementLine> gElementLines(1);
std::vector<ElementLine> gElementLinesSaved(1);
std::int16_t gSavedNumLines = 0;
std::int16_t gEmListIndex = 0;
// Two elements are items 0 and 1, which is gNumElementLines + 1 with no lines.
std::vector<double> gWindowCounts(2);
std::vector<double> gIntensities(2);
// One element is just element 0, because there are no lines yet.
std::vector<double> gConcentrations(1);
// Stays null until the L-beta list is read from ZELParam.ini.
SAFEARRAY* gLBetaList = nullptr;
std::array<ElementLine, kGainLineRecords> gGainLineTable{};

bool gShowElementLabels = false;
bool gConvertBusy = false;
bool gUserElementList = false;
bool gOverlayNormalize = false;
std::int16_t gLineSeries = 0;
bool gResultTableOpen = false;
std::array<std::vector<double>, kChemRingResults + 1> gChemRing{};
std::int16_t gChemRingCount = 0;
std::int16_t gChemRingSlot = 0;
float gCursorX = 0.0f;
bool gPkIdMoveMode = false;
bool gPeakIDOn = false;
bool gSpecMouseDown = false;
bool gShowRoiWindows = false;
std::int16_t gSelectedRoiLine = 0;
std::int16_t gPendingLine = 0;
float gVertGain = 1.0f;
float gZoomMin = 1.0f;
float gZoomSpan = 0.0f;
float gChanPerPixel = 4.0f;
float gPicWidth = 0.0f;
std::int16_t gColorSlot = 0;
bool gEnergyCalOpen = false;
bool gTempCalOpen = false;
float gAxisScale = 0.0f;
float gFirstChan = 0.0f;
float gCursorChan = 0.0f;
float gPlotYMax = 0.0f;
bool gZoomCentreSet = false;
std::int32_t gCursorCountsA = 0, gCursorCountsB = 0;
std::int16_t gTickStep = 50;
float gPlotLimit = 0.0f;
std::array<ElementLine, 2> gCurrentLine{};

std::string gStatusEvChSuffix;
std::string gStatusShiftLabel;
std::string gStatusLineText;
std::string gStatusRunTimeText;
std::string gStatusSignatureText;
std::string gStatusMinScoreText;
std::string gStatusRRText;
std::string gStatusSigmaErrText;
std::string gStatusSampleName;

bool gDualPDZ = false;
std::array<bool, kConvertOptionCount> gConvertOptions{};

bool gAcquiring = false;
bool gTestRunning = false;
bool gConnected = false;
bool gPCTrigger = false;
bool gAutoTrigger = false;
std::int32_t gXRaySettingIndex = 0;
bool gSeqTriggerHold = false, gTrigToSave = false, gNoSeqSuffix = false, gSeqAutoStart = false;
std::int32_t gTrigRunState = 0, gTrigStarted = 0;
bool gPortOpen = false;
std::int32_t gPortResult = 0;
bool gTestDone = false;
std::int32_t gSeqNumber = 0;
bool gMultipleRuns = false;
std::int32_t gRunNumber = 1;
std::int32_t gNumRuns = 1;
bool gSeqMode = false;
std::string gResultLines;
std::int32_t gFWHM = 0;
double gELin = 0.0;
std::string gPrevSampleName;

bool gIgnorePDZGain = false;
std::uint8_t gUpdateXRayTube = 0;

// Resets only the view, slot and acquisition variables listed here; settings read from file are
// left as they are.
void Globals_InitDefaults() {
  gSettingsVersion = 23;
  gPeakIDOn = false;
  gEnergyCalOpen = false;
  gTempCalOpen = false;
  gShowRoiWindows = false;
  gSelectedRoiLine = 0;
  gNumElementLines = 0;
  gPendingLine = 0;
  gAcquiring = false;
  gSpecIndex = 0;
  gVertGain = 1.0f;
  gPicWidth = 0.0f;
  gChanPerPixel = 4.0f;
  gZoomMin = 1.0f;
  gGridMode = 0;
  // Empties the names of both slots.
  gSlotName = {};
  gColorSlot = 0;
}

void ResizeMem(std::vector<std::int32_t>& lMem) {
  // A negative channel bound from a bad header still leaves the two guard elements.
  const std::int64_t count = std::max<std::int64_t>(std::int64_t{gNumChannels} + 2, 2);
  // assign also overwrites the elements that were already there, so the whole array is zero. For
  // example, gNumChannels = 2048 gives 2050 elements, indexes 0 to 2049. Doing the sum in 64 bits
  // keeps gNumChannels + 2 from overflowing near the int32 maximum.
  lMem.assign(static_cast<std::size_t>(count), 0);
}

void DisplayColors_SetDefaults() {
  // One entry for each slot 0 to 8, in slot order. The list must stay at kDisplayItems entries,
  // because a shorter list would silently leave the last slots black (0). The first entry,
  // Rgb(255, 0, 0), is 255.
  gDisplayColors = {Rgb(255, 0, 0),   Rgb(255, 255, 255), Rgb(0, 0, 0),     Rgb(0, 0, 0),  Rgb(0, 0, 255),
                    Rgb(255, 255, 0), Rgb(0, 0, 255),     Rgb(0, 255, 255), Rgb(0, 255, 0)};
  gColorSlot = 0;
}

}  // namespace q5::core
