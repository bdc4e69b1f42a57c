# The retrieval benchmarks need the Dovecot helper of the tests.
if(TARGET halvoran_testserver_dovecot)
  target_link_libraries(bench_mail PRIVATE halvoran_mail halvoran_testserver_dovecot)
  target_compile_definitions(bench_mail PRIVATE HALVORAN_BENCH_WITH_SERVER)
else()
  target_link_libraries(bench_mail PRIVATE halvoran_mail)
endif()
