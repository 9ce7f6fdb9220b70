// The experimental evaluation's tables: the two libraries as loaded, the smoothing kernel, the shape
// tables, the result table and the working spectrum. One instance for the life of the process, all
// zero before the first load; nothing outside the evaluation reads them. Bounds are inclusive, as
// the tables are indexed: a table "1..100" has 101 elements and element 0 is unused.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q5::eval {

inline constexpr int kMaxRefLines = 100;     // enabled reference lines
inline constexpr int kMaxLineNames = 200;    // line names
inline constexpr int kMaxEntries = 100;      // entries of each group table
inline constexpr int kMaxPairs = 10;         // value pairs of a group entry
inline constexpr int kMaxFitSteps = 50;      // codes of the fit step list
inline constexpr int kMaxSamples = 300;      // samples of the sample library
inline constexpr int kMaxSamplePairs = 50;   // value pairs of a sample
inline constexpr int kMaxRows = 200;         // rows of the partner/linked shapes and of the results
inline constexpr int kShapeOffsetMin = -40;  // offsets of a shape row around its centre channel
inline constexpr int kShapeOffsetMax = 40;
inline constexpr int kSmoothHalfWidth = 9;  // smoothing kernel -9..9
inline constexpr int kMaxChannels = 8192;   // the most channels a slot holds

// Group table (entry 0..100, pair 0..10, value 0..1): (i,0,0) the entry's reference value, (i,j,0)
// and (i,j,1) its j-th pair.
using GroupTable = std::array<std::array<std::array<double, 2>, kMaxPairs + 1>, kMaxEntries + 1>;
// Sample table (sample 0..300, pair 0..50, value 0..1): (s,0,0) the pair count, (s,0,1) the
// separation, (s,k,0) and (s,k,1) the k-th pair as fractions (negative: no value there).
using SampleTable = std::array<std::array<std::array<double, 2>, kMaxSamplePairs + 1>, kMaxSamples + 1>;
// One row of a shape table: layers 0..2, offsets -40..40 (use ShapeAt).
using ShapeRow = std::array<std::array<double, kShapeOffsetMax - kShapeOffsetMin + 1>, 3>;

inline double& ShapeAt(ShapeRow& row, int layer, int offset) { return row[layer][offset - kShapeOffsetMin]; }
inline double ShapeAt(const ShapeRow& row, int layer, int offset) { return row[layer][offset - kShapeOffsetMin]; }

// --- line library (ZELQrt7.INI) ----------------------------------------------------------------
extern std::array<double, kMaxRefLines + 1> gEvalRefEnergy;  // 1..gEvalNumRefLines, eV
extern std::int16_t gEvalNumRefLines;
extern std::array<std::string, kMaxLineNames + 1> gEvalLineName;  // Windows-1252 bytes as read
extern GroupTable gEvalLineGroupA;                                // main entries
extern GroupTable gEvalLineGroupB;                                // partner entries
extern GroupTable gEvalLineGroupC;                                // linked entries
extern std::int16_t gEvalNumGroupA;
extern std::int16_t gEvalNumGroupB;
extern std::int16_t gEvalNumGroupC;
extern std::int16_t gEvalNumGroupMax;
extern std::array<std::int16_t, kMaxFitSteps + 1> gEvalIntList6;  // element 0 the count
// The 14 parameters, converted as read.
extern double gEvalEvPerChan;  // 1: eV per channel of the library
extern double gEvalP2;         // 2: least accepted gain score
extern double gEvalP3;         // 3: least accepted shift score
extern double gEvalP4Sq;       // 4: squared; least sum of squared main areas for Auto RR
extern double gEvalOffset;     // 5: energy offset, eV
extern double gEvalSigma5894;  // 6: / 2.31; resolution at 5894 eV as a standard deviation, eV
extern double gEvalFano;       // 7: Fano factor
extern double gEvalP8Sigma;    // 8: / 2.31; width of the sharpened shapes, eV
extern double gEvalP9;         // 9: raw-count window, lower energy, eV
extern double gEvalP10;        // 10: raw-count window, upper energy, eV
extern std::int16_t gEvalP11;  // 11: 1 = intensities of the raw-count total
extern std::int16_t gEvalP12;  // 12: read, unused
extern bool gEvalP13Flag;      // 13: read the sample library and match samples
extern float gEvalVarFloor;    // 14: 0.25 / max(1, x)^2

// --- sample library (SAMPLES.INI) -------------------------------------------------------------
extern std::int16_t gEvalNumSamples;
extern std::array<std::string, kMaxSamples + 1> gEvalSampleName;  // 1..300, Windows-1252 bytes
extern SampleTable gEvalSampleLib;

// --- built from the libraries and by each run -------------------------------------------------
extern std::array<double, 2 * kSmoothHalfWidth + 1> gEvalSmoothKernel;  // -9..9 at index j + 9
extern std::array<ShapeRow, kMaxEntries + 1> gEvalShapeKernel1;         // main entry i in row i
extern std::array<ShapeRow, kMaxRows + 1> gEvalShapeKernel2;            // partner i; linked n at Max + n
extern std::array<std::array<double, 5>, kMaxRows + 1> gEvalMeas;       // result table, columns 0..4
extern double gEvalMatchScale;                                          // divisor of the intensities
// The working spectrum, positions 0..2N of slot A during a run (its memory is kept between runs).
extern std::vector<double> gEvalSpec;

// True once a QUM_Init has succeeded since the start: until then QUM_Evaluate changes nothing.
extern bool gEvalReady;

inline double SmoothKernel(int j) { return gEvalSmoothKernel[static_cast<std::size_t>(j + kSmoothHalfWidth)]; }

// A count from a library is used only within its table, also when a failed load left it stale.
inline int CountWithin(std::int16_t count, int limit) { return std::clamp<int>(count, 0, limit); }

// The row of linked entry Round(value) in the partner shape table and the result table, or nothing
// when the link points outside the linked entries or past the tables.
std::optional<int> LinkedRow(double value);

}  // namespace q5::eval
