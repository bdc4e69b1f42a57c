pkg_check_modules(HS REQUIRED IMPORTED_TARGET libhs)
target_link_libraries(bench_filter PRIVATE halvoran_filter PkgConfig::HS)
target_compile_definitions(bench_filter PRIVATE HALVORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
