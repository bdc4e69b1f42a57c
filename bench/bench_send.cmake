# The aiosmtpd helper of the tests is compiled in, so the benchmark builds without the tests.
target_sources(bench_send PRIVATE ${PROJECT_SOURCE_DIR}/tests/servers/smtp/smtpserver.cpp)
target_include_directories(bench_send PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_send PRIVATE
  SMTP_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/servers/smtp/smtp_server.py")
target_link_libraries(bench_send PRIVATE halvoran_mail Qt6::Network)
