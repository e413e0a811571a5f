// Keeps the OpenGL driver loaded until the process ends, for GUI test
// programs that close their OpenGL context before they exit.
//
// Mesa unloads its driver module (swrast_dri.so on Xvfb) when the program
// closes its last display connection (glfwTerminate). What the driver
// leaked is still reported by LeakSanitizer at exit, but then from an
// unknown module, which tests/lsan.supp cannot name. Marking the loaded
// driver "no delete" keeps it, so the report names it and the suppression
// applies to the driver's allocations only.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace test {

// Call with a context current (the driver is loaded with the first one).
inline void keepGlDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            const char suffix[] = "_dri.so";
            const size_t s = sizeof suffix - 1;
            // RTLD_NOLOAD: only a module that is loaded already.
            if (n > s && std::strcmp(name + n - s, suffix) == 0)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

}  // namespace test
