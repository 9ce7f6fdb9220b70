#include "spectrum_view/forms/ed_roit.h"

namespace q5::viewforms {

void EdRoiT_ShowModal() {}

}  // namespace q5::viewforms
