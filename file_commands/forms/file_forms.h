// The file commands' windows.
#pragma once
