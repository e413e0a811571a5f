# The stroke-latency probe of tools/bench_painting.sh (run by hand).
add_executable(paint_probe ${CMAKE_CURRENT_LIST_DIR}/paint_probe.cpp)
target_link_libraries(paint_probe PRIVATE X11::X11)
