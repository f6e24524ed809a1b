// The one Pango context that measuring uses, shared by UIFont and UITextLayout.
#pragma once

#include "uikit/UITextLayout.h"

// Made on first use. At exit it is released together with the thread's default
// Pango-Cairo font map, so the fonts and shaping caches Pango holds are freed.
PangoContext* UITextMeasuringContext();
