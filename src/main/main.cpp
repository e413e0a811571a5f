// The painting program: one application object on the frame loop, which
// never returns (the window's close ends the process with exit code 0).
#include <clocale>
#include <cstdio>

#include "MyApp.h"

int main()
{
    // Files are written and read with %f: keep the decimal point a point.
    // Line by line also into a file or a pipe, so that the engine's lines
    // arrive when they are printed and in order with standard error. The
    // window layer does the same when it starts; here it holds from the
    // very start, whatever comes first.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setlocale(LC_NUMERIC, "C");
    // Never destroyed: the process ends from inside the frame loop, and
    // nothing (engine, brush, window) is torn down on the way out.
    MyApp* app = new MyApp;
    app->run();
    return 0;
}
