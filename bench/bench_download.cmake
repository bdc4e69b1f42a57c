pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The loopback HTTP server's helper is compiled in, so the benchmark builds without the tests.
target_sources(bench_download PRIVATE ${PROJECT_SOURCE_DIR}/tests/servers/http/httpserver.cpp)
target_include_directories(bench_download PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_download PRIVATE
  HALVORAN_HTTP_SERVER_DIR="${PROJECT_SOURCE_DIR}/tests/servers/http")
target_link_libraries(bench_download PRIVATE halvoran_web)
