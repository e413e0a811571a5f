// The brush factory and the plain-named brush entry points.
#include "tuftix.h"

namespace tuftix_0000000110000 {

// Types 1 and 2 are to give the bristle brush; until it is part of the
// engine, no type gives a brush.
IBrush* IBrush::createNewIBrush(int) { return nullptr; }

void IBrush::destroyIBrush(IBrush* brush) { delete brush; }

} // namespace tuftix_0000000110000

using tuftix_0000000110000::IBrush;

IBrush* tuftixCreateNewIBrush(int type) { return IBrush::createNewIBrush(type); }

void tuftixDestroyIBrush(IBrush* brush) { delete brush; }
