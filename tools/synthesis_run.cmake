# The driver that measures "Syn At Once " on a query set (run by hand).
add_executable(synthesis_run ${CMAKE_CURRENT_LIST_DIR}/synthesis_run.cpp)
target_link_libraries(synthesis_run PRIVATE qm_engine)
