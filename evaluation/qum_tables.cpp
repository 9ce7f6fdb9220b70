/*
 * Defines the evaluation's tables declared in the header, each zero or empty at start, and
 * LinkedRow, which turns a stored link value into a row of the partner shape and result tables.
 */
#include "evaluation/qum_tables.h"

#include "platform/vbrt/rounding.h"

namespace q5::eval {

std::array<double, kMaxRefLines + 1> gEvalRefEnergy{};
std::int16_t gEvalNumRefLines = 0;
std::array<std::string, kMaxLineNames + 1> gEvalLineName;
GroupTable gEvalLineGroupA{};
GroupTable gEvalLineGroupB{};
GroupTable gEvalLineGroupC{};
std::int16_t gEvalNumGroupA = 0;
std::int16_t gEvalNumGroupB = 0;
std::int16_t gEvalNumGroupC = 0;
std::int16_t gEvalNumGroupMax = 0;
std::array<std::int16_t, kMaxFitSteps + 1> gEvalIntList6{};
double gEvalEvPerChan = 0.0;
double gEvalP2 = 0.0;
double gEvalP3 = 0.0;
double gEvalP4Sq = 0.0;
double gEvalOffset = 0.0;
double gEvalSigma5894 = 0.0;
double gEvalFano = 0.0;
double gEvalP8Sigma = 0.0;
double gEvalP9 = 0.0;
double gEvalP10 = 0.0;
std::int16_t gEvalP11 = 0;
std::int16_t gEvalP12 = 0;
bool gEvalP13Flag = false;
float gEvalVarFloor = 0.0F;

std::int16_t gEvalNumSamples = 0;
std::array<std::string, kMaxSamples + 1> gEvalSampleName;
SampleTable gEvalSampleLib{};

std::array<double, 2 * kSmoothHalfWidth + 1> gEvalSmoothKernel{};
std::array<ShapeRow, kMaxEntries + 1> gEvalShapeKernel1{};
std::array<ShapeRow, kMaxRows + 1> gEvalShapeKernel2{};
std::array<std::array<double, 5>, kMaxRows + 1> gEvalMeas{};
double gEvalMatchScale = 0.0;
std::vector<double> gEvalSpec;

bool gEvalReady = false;

std::optional<int> LinkedRow(double value) {
  // Rounds half to even, so 2.5 links entry 2; the saturating cast keeps a huge value from
  // overflowing int, and such a value then fails the range test.
  const int n = vbrt::SaturatingCast<int>(vbrt::RoundHalfEven(value));
  if (n < 1 || n > CountWithin(gEvalNumGroupC, kMaxEntries)) return std::nullopt;
  // Linked rows follow the partner rows: with gEvalNumGroupMax 40, entry 2 sits at row 42, and any
  // row past kMaxRows is refused.
  const int row = CountWithin(gEvalNumGroupMax, kMaxRows) + n;
  if (row > kMaxRows) return std::nullopt;
  return row;
}

}  // namespace q5::eval
