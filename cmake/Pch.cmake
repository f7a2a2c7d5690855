# Precompiled headers for the targets heavy with VTK and OpenCV headers. A PCH is built
# once per set of compile flags by a donor target; every other target of that set reuses it.
# GCC drops a PCH silently when the flags disagree; -Winvalid-pch says so in the build log.
# The donors take no library's definitions: a macro defined for the donor must be defined
# for every user too, while one that the headers never test may be defined for users alone.
option(ORVANE_PCH "Precompile the heavy third-party headers" ON)

set(ORVANE_PCH_STD <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <map> <memory> <set> <sstream> <string> <utility> <vector>)
# Only headers that every target may see: no FLTK, GL or X11 (their macros and glew's order).
set(ORVANE_PCH_LIBRARIES <opencv2/core.hpp> <opencv2/imgproc.hpp>
  <vtkSmartPointer.h> <vtkPolyData.h> <vtkPoints.h> <vtkCellArray.h> <vtkPointData.h>)
set(ORVANE_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# The include folders the precompiled headers need, for every target that uses them.
add_library(orvane_pch_includes INTERFACE)
target_include_directories(orvane_pch_includes SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS}
  $<TARGET_PROPERTY:VTK::CommonCore,INTERFACE_INCLUDE_DIRECTORIES>)

if(ORVANE_PCH)
  foreach(donor libraries tests)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/orvane_pch_${donor}.cpp
      CONTENT "// the translation unit of a precompiled header's donor\n")
  endforeach()
  # The libraries' PCH.
  add_library(orvane_pch_libraries STATIC ${CMAKE_BINARY_DIR}/orvane_pch_libraries.cpp)
  target_link_libraries(orvane_pch_libraries PRIVATE orvane_options orvane_pch_includes)
  target_precompile_headers(orvane_pch_libraries PRIVATE ${ORVANE_PCH_STD} ${ORVANE_PCH_LIBRARIES})
  # The tests' PCH: the same with GoogleTest.
  if(ORVANE_BUILD_TESTS)
    add_library(orvane_pch_tests STATIC ${CMAKE_BINARY_DIR}/orvane_pch_tests.cpp)
    target_link_libraries(orvane_pch_tests PRIVATE orvane_options orvane_pch_includes GTest::gtest GTest::gmock)
    target_precompile_headers(orvane_pch_tests PRIVATE ${ORVANE_PCH_STD} ${ORVANE_PCH_LIBRARIES} ${ORVANE_PCH_TESTS})
  endif()
endif()

function(orvane_use_pch target donor)
  if(ORVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
    target_link_libraries(${target} PRIVATE orvane_pch_includes)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
  endif()
endfunction()

# Every test target: the tests' PCH.
function(orvane_use_test_pch target)
  orvane_use_pch(${target} orvane_pch_tests)
endfunction()

# A folder's libraries (see orvane_library) with VTK or OpenCV among their LIBS: the libraries'
# PCH. Not those with PCL: its targets make them position-independent, which the shared PCH is
# not, and a PCH of PCL's headers costs their many light files more than it saves the few others.
function(orvane_library_pch name libs gui)
  if(NOT ORVANE_PCH OR "${libs}" MATCHES "pcl_" OR NOT "${libs}" MATCHES "VTK::|orvane_opencv")
    return()
  endif()
  if(gui)
    set(parts ${name})
  else()
    set(parts ${name}_core ${name})
  endif()
  foreach(part ${parts})
    orvane_use_pch(${part} orvane_pch_libraries)
  endforeach()
endfunction()
