#include "rasterizers.h"

#include <cmath>

namespace tuftix_0000000110000 {

int slope_corr_table[32];
int filter_table[64];

namespace {

struct AALineTables {
    AALineTables() {
        // A line of slope t covers sqrt(t^2 + 1) pixels per major step; the
        // weights are relative to 256 for a 45-degree line.
        slope_corr_table[0] = 181;
        for (int k = 1; k < 32; ++k) {
            const double t = (k + 0.5) / 32;
            slope_corr_table[k] = int(std::sqrt(t * t + 1) * 0.707106781 * 256);
        }
        // Gaussian falloff across the line.
        for (int i = 0; i < 64; ++i) {
            const double u = ((i + 0.5) / 32) / 0.75;
            filter_table[i] = int(256 / std::exp(u * u));
        }
    }
};

} // namespace

void buildAALineTables() {
    static const AALineTables tables; // built once, thread-safe
    (void)tables;
}

} // namespace tuftix_0000000110000
