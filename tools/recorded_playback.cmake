# The playback-cost driver of the recorded-stroke file's limits (run by hand).
add_executable(recorded_playback ${CMAKE_CURRENT_LIST_DIR}/recorded_playback.cpp)
target_link_libraries(recorded_playback PRIVATE qm_app_logic)
