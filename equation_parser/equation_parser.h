// ZELQ5Parser and VranParser: the equation parser library, one source built twice. It evaluates a
// calibration equation written as text (numbers, + - * /, brackets, SIN COS TAN SQRT ABS EXP POW,
// EV, element-line names such as FeKa1, back-scatter lines such as BSFeKa1, and the terms TIME,
// COMPTON and ROI) against spectrum A of the process's spectrum data library (libQuarnex.so, loaded
// beside it). The two builds differ in their file name, their version text and the quantity the TIME
// term reads: spectrum A's accumulated live time in ZELQ5Parser, its measurement duration in
// VranParser.
//
// How an equation is read:
// - Between tokens, control characters, blanks, bytes from 0x80 on and '=' are skipped, and the text
//   collected since the last operator is dropped with them: 'Fe = 2*FeKa1' evaluates 2*FeKa1, and a
//   number must touch its operator ('2*FeKa1', not '2 * FeKa1').
// - A token runs up to the next of "+-*/()[] "; operator and function names match exactly (upper
//   case). Element-line names are read as the spectrum library reads them (any case; "Fe" is FeKa1,
//   "PbLb" PbLb1) and give the line's window counts. Any other word is literal text that counts as
//   its leading decimal number, or 0.
// - Function arguments are bracketed one by one and separated by ',' or ';' written after a closing
//   bracket: 'POW((2),(10))', 'EV((6000),(7000))'.
// - Arithmetic on two integer texts ('7/2' gives 3) is integer arithmetic; every other result, and
//   every value taken from the spectrum, has six decimals ('7.0/2' gives 3.5, '1/3' 0, '1.0/3'
//   0.333333).
// - Only the minus that opens the expression negates ('-5', '-2*FeKa1'); a minus anywhere else where
//   an operand should stand ('2*-3', '3-(-2)') makes the result "ERROR".
// - The text ends at its first NUL character.
#pragma once

#include <cstdint>

#include "equation_parser/export.h"
#include "platform/oleaut/oleaut.h"

// Evaluates the equation text held by *equation (a VT_BSTR) against spectrum A.
//   values: the caller's doubles, one per element of the loaded calibration: a back-scatter line
//     (BSFeKa1) reads the element at the position the last back-scatter correction of the spectrum
//     library matched the line to, ROI the sum over the calibration's elements. May be null when the
//     equation names neither (ROI then counts 0 and a back-scatter line is not found).
//   result: the caller's VARIANT; cleared first when it holds a value; the caller frees what it gets.
// Answers, with *result:
//   0   VT_R8 the value of the equation; or VT_BSTR "ERROR" when it cannot be evaluated: an operator or
//       function without enough values, a minus out of place, a value that is not finite (EXP(1000),
//       SQRT of a negative number, TAN at a pole), or nothing left to answer (an empty equation).
//   4   as 0, after a divisor strictly between -1e-8 and 1e-8 was replaced by 1e-8 ('1/0' gives
//       100000000).
//   1   VT_EMPTY: a closing bracket without its opening one, or a ',' or ';' outside brackets.
//   5   VT_EMPTY: a back-scatter line that has no value (not in the back-scatter list, not matched
//       by the last correction, or null values).
//   87  a null equation or result, an equation VARIANT that holds no BSTR, or a result VARIANT
//       that cannot be cleared (holding a locked array; it is left as it was); *result is empty
//       otherwise.
//   8   VT_EMPTY: memory ran out.
// Changes nothing in the spectrum data library (an element line is counted without replacing its
// window work table).
PARSER_API std::uint32_t CalcParser(const VARIANT* equation, const double* values, VARIANT* result);

// Sets *text (cleared first when it holds a value) to a new BSTR: "ZELQ5Parser.DLL\tVersion:1, 0, 0, 4"
// in ZELQ5Parser, "VranParser.DLL\tVersion:1, 0, 0, 3" in VranParser. Nothing happens for a null
// pointer.
PARSER_API void Version_ZELParser(VARIANT* text);
