# The default brush collection data/BristleBrushCollection_QR7.tfxset: its
# generator, a target that rewrites the committed file, and a test that the
# committed file is exactly what the generator makes.
set(QM_BRUSH_COLLECTION ${CMAKE_SOURCE_DIR}/data/BristleBrushCollection_QR7.tfxset)
add_executable(make_brush_collection ${CMAKE_CURRENT_LIST_DIR}/make_brush_collection.cpp)
target_link_libraries(make_brush_collection PRIVATE tuftix)
add_custom_target(brush_collection
                  COMMAND make_brush_collection ${QM_BRUSH_COLLECTION}
                  COMMENT "Writing ${QM_BRUSH_COLLECTION}")
add_test(NAME brush_collection_is_current COMMAND make_brush_collection --check ${QM_BRUSH_COLLECTION})
