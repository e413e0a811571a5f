// Keeps the OpenGL driver loaded until the process ends, for GUI test
// programs that close their OpenGL context before they exit
// (canvas_paint_check, glhelper_context_check).
//
// Mesa unloads its driver module (swrast_dri.so on Xvfb) when the program
// closes its last display connection (glfwTerminate). Measured in the
// sanitizer build (Debian 12, Mesa 22.3.6): without this, LeakSanitizer
// reports two 56-byte blocks the driver allocated in canvas_paint_check,
// from an "<unknown module>" that tests/lsan.supp cannot name, and the
// check fails. With the driver kept, those blocks stay reachable from the
// driver's own data and nothing is reported, with or without the
// suppression file. glhelper_context_check reports nothing either way.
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
