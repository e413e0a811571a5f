// The painting program: one application object on the frame loop, which
// never returns (the window's close ends the process with exit code 0).
#include <clocale>

#include "MyApp.h"

int main()
{
    // Files are written and read with %f: keep the decimal point a point.
    std::setlocale(LC_NUMERIC, "C");
    static MyApp app;
    app.run();
    return 0;
}
