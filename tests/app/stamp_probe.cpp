// Tells the GUI test what the built brush engine can paint with: prints
// "stamps" when the bristle brush renders coverage stamps, "no-stamps" when
// it exists but leaves stamps untouched, "no-brush" when there is none.
#include <cstdio>
#include <vector>

#include "tuftix.h"

int main()
{
    using tuftix_0000000110000::IBrush;
    IBrush* brush = IBrush::createNewIBrush(1);
    if (!brush) {
        std::puts("no-brush");
        return 0;
    }
    brush->init();
    IBrush::rect_t rect = {-7, -7, -7, -7};
    std::vector<unsigned char> stamp(64 * 64);
    brush->getStamp(stamp.data(), 64, 64, 64, rect, 1);
    std::puts(rect.xmin == -7 && rect.xmax == -7 ? "no-stamps" : "stamps");
    IBrush::destroyIBrush(brush);
    return 0;
}
