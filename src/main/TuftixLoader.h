// How the application reaches the bristle brush engine: it loads the engine,
// makes and releases collections and brushes through these six functions
// only. The engine is linked into the program, so loading cannot fail and
// there is nothing to unload; the functions hand on to the engine's
// factories.
#pragma once

#include "tuftix.h"

// True when the brush engine is available (always, here). Without it the
// application runs with no collection and no brush.
bool LoadLibTuftix();
// Releases what LoadLibTuftix loaded: nothing.
void UnloadLibTuftix();

// A new, empty brush collection.
tuftix_0000000110000::IBrushLibrary* createNewIBrushLibrary();
// Releases a collection made by createNewIBrushLibrary; null does nothing.
void destroyIBrushLibrary(tuftix_0000000110000::IBrushLibrary* library);

// A new bristle brush for type 1 or 2; null for any other type.
tuftix_0000000110000::IBrush* createNewIBrush(int type);
// Releases a brush made by createNewIBrush; null does nothing.
void destroyIBrush(tuftix_0000000110000::IBrush* brush);
