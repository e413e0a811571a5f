# The default example library English1.cyn and the real-handwriting query set:
# their generators, and tests that rebuild both files and compare them byte
# for byte with the committed ones.
add_executable(make_english1 ${CMAKE_CURRENT_SOURCE_DIR}/make_english1.cpp)
add_executable(svc_to_cyn ${CMAKE_CURRENT_SOURCE_DIR}/svc_to_cyn.cpp)

set(QM_HERSHEY_FONT /usr/share/hershey-fonts/scripts.jhf)
# The real pen-tablet recordings (MIT licence, see the LICENSE next to them).
set(QM_REALDATA_DIR ${CMAKE_SOURCE_DIR}/tests/engine/data/realdata)
set(QM_TOOLS_OUT ${CMAKE_CURRENT_BINARY_DIR})

# Regenerates data/English1.cyn: cmake --build build --target english1_data
add_custom_target(english1_data
  COMMAND make_english1 --font ${QM_HERSHEY_FONT} ${CMAKE_SOURCE_DIR}/data/English1.cyn
  COMMENT "Writing data/English1.cyn")

# Regenerates tests/engine/data/realdata-queries.cyn.
set(QM_SVC_ARGS --tablet ${QM_REALDATA_DIR}/handwriting-1.svc --metric ${QM_REALDATA_DIR}/handwriting-2.svc)
add_custom_target(realdata_queries
  COMMAND svc_to_cyn ${CMAKE_SOURCE_DIR}/tests/engine/data/realdata-queries.cyn ${QM_SVC_ARGS}
  COMMENT "Writing tests/engine/data/realdata-queries.cyn")

add_test(NAME english1_regenerates_identically
  COMMAND ${CMAKE_COMMAND} -DOUT=${QM_TOOLS_OUT}/English1.cyn -DREF=${CMAKE_SOURCE_DIR}/data/English1.cyn
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run_and_compare.cmake
          -- $<TARGET_FILE:make_english1> --font ${QM_HERSHEY_FONT} ${QM_TOOLS_OUT}/English1.cyn)
add_test(NAME english1_committed_file_passes_checks
  COMMAND make_english1 --check ${CMAKE_SOURCE_DIR}/data/English1.cyn)
add_test(NAME english1_held_out_set_is_valid
  COMMAND make_english1 --held-out --font ${QM_HERSHEY_FONT} ${QM_TOOLS_OUT}/English1-heldout.cyn)
add_test(NAME realdata_queries_regenerate_identically
  COMMAND ${CMAKE_COMMAND} -DOUT=${QM_TOOLS_OUT}/realdata-queries.cyn
          -DREF=${CMAKE_SOURCE_DIR}/tests/engine/data/realdata-queries.cyn
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run_and_compare.cmake
          -- $<TARGET_FILE:svc_to_cyn> ${QM_TOOLS_OUT}/realdata-queries.cyn ${QM_SVC_ARGS})
add_test(NAME data_tools_refuse_bad_input
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/bad_input_test.sh
          $<TARGET_FILE:make_english1> $<TARGET_FILE:svc_to_cyn>
          ${CMAKE_SOURCE_DIR}/data/English1.cyn ${QM_TOOLS_OUT}/bad-input)

# The held-out words, written at build time for the engine's synthesis checks
# and benchmark (a name of their own: the test above writes its own copy),
# and copied into the program's resource folder: the query set a user finds
# where "Load Query" opens its panel.
set(QM_HELDOUT_WORDS ${QM_TOOLS_OUT}/heldout-words.cyn)
add_custom_command(OUTPUT ${QM_HELDOUT_WORDS}
  COMMAND make_english1 --held-out --font ${QM_HERSHEY_FONT} ${QM_HELDOUT_WORDS}
  DEPENDS make_english1 ${QM_HERSHEY_FONT}
  COMMENT "Writing the held-out words")
add_custom_command(OUTPUT ${QM_RESOURCE_DIR}/heldout-words.cyn
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QM_HELDOUT_WORDS} ${QM_RESOURCE_DIR}/heldout-words.cyn
  DEPENDS ${QM_HELDOUT_WORDS})
add_custom_target(english1_heldout ALL DEPENDS ${QM_HELDOUT_WORDS} ${QM_RESOURCE_DIR}/heldout-words.cyn)
add_dependencies(quillmate english1_heldout)
