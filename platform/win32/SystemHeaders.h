// The Windows headers, as the layer's own headers see them on Windows.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

// Members of the layer's classes carry these names; the layer calls the
// system's wide-character functions by their full names.
#undef MessageBox
#undef TextOut
