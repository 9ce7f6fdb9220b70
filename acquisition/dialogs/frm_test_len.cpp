#include "acquisition/dialogs/frm_test_len.h"
