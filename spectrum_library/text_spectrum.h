// The two text forms of spectrum A: the CSV spectrum text handed back to the caller, and the ORVIX
// text spectrum written straight into a file for the other instrument software of the maker.
//
// Both read only the workspace. Spectrum A is slot 0, spectrum B slot 1; B joins the CSV text while
// the dual flag is set (the last PDZ read into slot 0 was a two-spectrum file). The channel lines
// cover NumChannels of A kept within 0 to 8192, whatever a file or caller put into the header.
// Counts print as unsigned 32-bit numbers, numbers never follow the process locale: "%g", "%f" and
// "%.1f" are written as the C run time writes them in the "C" locale (non-finite values as "inf",
// "-inf", "nan", "-nan").
#pragma once

#include <cstdint>

#include "platform/oleaut/oleaut.h"
#include "spectrum_library/export.h"

// Builds the CSV spectrum text of spectrum A (with B beside it while the dual flag is set) and places
// it in *out as a new BSTR (a VARIANT that holds a value is cleared first).
//
// Every line ends with one CR and no LF. With `header` not 0 the text starts with the header lines:
//   Label,"<label>"                 (while dual: ,"Dual")
//   Duration Time,<%g>              DurationTime
//   Ambient Temperature,"<%.1f>"    AmbientTemp x 0.1     } only when A's AdvancedHeaderBytes
//   Detector Temperature,"<%.1f>"   DetectorTemp x 0.5    } is not 0
//   then, when also A's DurationTime is above 0: for an A of FormatVersion 17 the lines
//   eVPerChan,"<%f>"  Start Channel,"<%f>"  Start eV,"<%f>" of A alone; otherwise
//   Valid Accumulated Counts, Raw Accumulated Counts, Valid Count Last Packet,
//   Raw Count Last Packet, each "<count>"
//   Live Time,<%f>  HV DAC,<n>  HV ADC,<%f>  Filament DAC,<n>  Filament ADC,<%f>  Pulse Length,<n>
//   Pulse Period,<n>  Filter,<n>  eV per channel,<%g>  Number of Channels,<%d>  Vacuum,<%d>
// While dual, each of these lines but the first and the version-17 ones goes on with a comma and B's
// value in the same form. Then, with or without the header:
//   Channel#,Intensity              (while dual: ,Intensity; when A's GainMode is 1: ,GainShift)
//   <i>,"<count A>"                 (while dual: ,"<count B>") for i = 0 to NumChannels(A) - 1
//
// `label` is read only when it holds a BSTR, up to its first zero character; anything else (a null
// pointer included) gives an empty label. Answers the BSTR placed in *out, or null when `out` is null
// (nothing is built) or memory for the text runs out (*out is then empty). Changes no state.
QUARNEX_API BSTR PDZ2CSV(std::int16_t header, VARIANT* label, VARIANT* out);

// Writes the ORVIX text spectrum of spectrum A to `path` (native bytes, "/" separators):
//   BeginHeader\r\nElin=<%g> Eabs=0\r\nFano=0.11 FWHM=<fwhm>\r\nEndHeader\r\n
// then "<count>\r\n" for each channel of A, channel 1 first. Elin is `energyStepKeV`, or A's eVCh x
// 0.001 when it is 0.
//
// Reports nothing: a file that cannot be created or written is simply not written; the thread's last
// error (q5::win32::GetLastError) then holds the failing step's code, and 0 after a written file. The text goes to
// a temporary file beside the target that replaces the target only once every byte is written, so a
// failure leaves whatever file was at `path` as it was, and no partial file behind. A null path
// writes nothing. Changes no state.
QUARNEX_API void ORVIX_TXT_Save(std::int32_t fwhm, double energyStepKeV, const char* path);
