target_link_libraries(bench_web PRIVATE halvoran_web)
target_compile_definitions(bench_web PRIVATE HALVORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
