/*
 * Each function hands its call straight to the matching static factory of IBrushLibrary or IBrush
 * and keeps no state of its own.
 */
#include "TuftixLoader.h"

using tuftix_0000000110000::IBrush;
using tuftix_0000000110000::IBrushLibrary;

bool LoadLibTuftix() { return true; }

void UnloadLibTuftix() {}

IBrushLibrary* createNewIBrushLibrary() { return IBrushLibrary::createNewIBrushLibrary(); }

void destroyIBrushLibrary(IBrushLibrary* library) { IBrushLibrary::destroyIBrushLibrary(library); }

// The type goes to the engine's factory unchanged.
IBrush* createNewIBrush(int type) { return IBrush::createNewIBrush(type); }

void destroyIBrush(IBrush* brush) { IBrush::destroyIBrush(brush); }
