target_link_libraries(bench_news PRIVATE halvoran_news Qt6::Network)
target_compile_definitions(bench_news PRIVATE HALVORAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
