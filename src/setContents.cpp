#include "setContents.h"

#include "stylusStrokeLibrary.h"

// Out of line, where the strokes' type is complete.
SetContents::SetContents() = default;
SetContents::~SetContents() = default;
