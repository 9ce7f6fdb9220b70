#include "acquisition/dialogs/frm_seq_runs.h"
