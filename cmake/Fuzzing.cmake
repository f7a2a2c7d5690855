# ORVANE_FUZZ: every library gets coverage for libFuzzer and the address and
# undefined-behaviour sanitizers; the targets in fuzz/ link libFuzzer itself.
# fuzz/run-fuzzers.sh configures and builds this in build-fuzz/.
if(ORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_FUZZ needs clang: configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(ORVANE_SANITIZE)
    message(FATAL_ERROR "ORVANE_FUZZ brings its own sanitizers; leave ORVANE_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()
