// The brush factory and the plain-named brush entry points.
#include "BristleBrush.h"
#include "tuftix.h"

namespace tuftix_0000000110000 {

IBrush* IBrush::createNewIBrush(int type) {
    if (type == 1 || type == 2) return new BristleBrush<StrandPhysicsModel>();
    return nullptr;
}

void IBrush::destroyIBrush(IBrush* brush) { delete brush; }

} // namespace tuftix_0000000110000

using tuftix_0000000110000::IBrush;

IBrush* tuftixCreateNewIBrush(int type) { return IBrush::createNewIBrush(type); }

void tuftixDestroyIBrush(IBrush* brush) { delete brush; }
