# The two program runners, without a terminal (program_runner) and on a
# pseudo-terminal (pty_process): a library of their own, free of the test
# framework, so that the benchmarks start the real programs through them too.
set(tolvane_test_processes_sources
    ${CMAKE_SOURCE_DIR}/tests/support/program_runner.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/pty_process.cpp)
add_library(tolvane_test_processes STATIC ${tolvane_test_processes_sources})
target_include_directories(tolvane_test_processes PUBLIC ${CMAKE_SOURCE_DIR}/tests)
