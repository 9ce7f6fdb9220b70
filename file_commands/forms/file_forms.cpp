#include "file_commands/forms/file_forms.h"
