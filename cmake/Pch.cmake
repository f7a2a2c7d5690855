# Precompiled headers for the targets heavy with OpenCV, VTK and GoogleTest headers. A PCH is
# built once per list of headers (and set of compile flags) by a donor target; the targets with
# that list reuse it. GCC drops a PCH silently when the flags disagree; -Winvalid-pch says so in
# the build log. The donors take no target's definitions: a macro defined for the donor must be
# defined for every user too, while one that the headers never test may be defined for users alone.
option(ORVANE_PCH "Precompile the heavy third-party headers" ON)

set(ORVANE_PCH_STD <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <set> <sstream> <string> <utility> <vector>)
set(ORVANE_PCH_OPENCV <opencv2/core.hpp> <opencv2/imgproc.hpp>)
# A precompiled header reaches every file of its target, and VTK's headers define static objects
# (the leak manager, the factory cleanup) that make each object need VTK at link time, even where
# its file never names VTK. So only the tests' PCH holds them: the tests link everything.
set(ORVANE_PCH_VTK <vtkSmartPointer.h> <vtkPolyData.h> <vtkPoints.h> <vtkCellArray.h> <vtkPointData.h>)
set(ORVANE_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# The include folders of the tests' precompiled header, for every target that uses it.
add_library(orvane_pch_includes INTERFACE)
target_include_directories(orvane_pch_includes SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS}
  $<TARGET_PROPERTY:VTK::CommonCore,INTERFACE_INCLUDE_DIRECTORIES>)

function(orvane_pch_donor donor)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${donor}.cpp
    CONTENT "// the translation unit of a precompiled header's donor\n")
  add_library(${donor} STATIC ${CMAKE_BINARY_DIR}/${donor}.cpp)
  target_link_libraries(${donor} PRIVATE orvane_options)
  target_precompile_headers(${donor} PRIVATE ${ARGN})
endfunction()

if(ORVANE_PCH)
  # The libraries': the standard headers, with OpenCV's for those whose files include OpenCV.
  orvane_pch_donor(orvane_pch_std ${ORVANE_PCH_STD})
  orvane_pch_donor(orvane_pch_opencv ${ORVANE_PCH_STD} ${ORVANE_PCH_OPENCV})
  target_include_directories(orvane_pch_opencv SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  # The tests': all of them with VTK's and GoogleTest's.
  if(ORVANE_BUILD_TESTS)
    orvane_pch_donor(orvane_pch_tests ${ORVANE_PCH_STD} ${ORVANE_PCH_OPENCV} ${ORVANE_PCH_VTK} ${ORVANE_PCH_GTEST})
    target_link_libraries(orvane_pch_tests PRIVATE orvane_pch_includes GTest::gtest GTest::gmock)
  endif()
endif()

function(orvane_use_pch target donor)
  if(ORVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
  endif()
endfunction()

# Every test target: the tests' PCH.
function(orvane_use_test_pch target)
  orvane_use_pch(${target} orvane_pch_tests)
  # The tests include OpenCV and VTK headers themselves too, with the precompiled header or without.
  target_link_libraries(${target} PRIVATE orvane_pch_includes)
endfunction()

# orvane_part_pch(<target> <sources...>): a library part's PCH, by what its files include:
# OpenCV's headers when any of them includes OpenCV, else the standard headers alone.
function(orvane_part_pch target)
  if(NOT ARGN)
    return()
  endif()
  set(donor orvane_pch_std)
  foreach(source ${ARGN})
    file(STRINGS ${source} opencv REGEX "^#include <opencv2/" LIMIT_COUNT 1)
    if(opencv)
      set(donor orvane_pch_opencv)
      target_include_directories(${target} SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
      break()
    endif()
  endforeach()
  orvane_use_pch(${target} ${donor})
endfunction()
