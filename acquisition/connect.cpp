#include "acquisition/connect.h"

namespace q5::acq {

void UpdateCommNumber() {}
void imgNotConnected_Click() {}
void imgConnected_Click() {}
void MnComm_Click(std::int16_t) {}
void timerOpenPort_Timer() {}

}  // namespace q5::acq
