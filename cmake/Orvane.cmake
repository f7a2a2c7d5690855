# Warnings and sanitizers for our own code only (imported targets are SYSTEM).
add_library(orvane_options INTERFACE)
target_compile_options(orvane_options INTERFACE -Wall -Wextra)
target_include_directories(orvane_options INTERFACE ${PROJECT_SOURCE_DIR})
if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Debian's PCL was built as C++14 without ASan: its clouds come from Eigen's aligned operator new on plain
  # malloc. Our C++17 code would free them with the global delete (C++17 over-aligned new replaces Eigen's),
  # and under ASan Eigen would also stop assuming malloc is aligned; both would be mismatched frees.
  add_compile_definitions(EIGEN_MALLOC_ALREADY_ALIGNED=1 EIGEN_HAS_CXX17_OVERALIGN=0)
endif()

# Every library, and the core ones alone (no FLTK, GL or shell).
set(ORVANE_LIBRARIES "" CACHE INTERNAL "")
set(ORVANE_CORE_LIBRARIES "" CACHE INTERNAL "")

# A file whose base name ends in one of these builds a window or dialog, includes FLTK or GL,
# or calls the shell or the view: it belongs to its folder's GUI library.
set(ORVANE_GUI_NAME_REGEX "(Dialog|Dialogs|Window|Panel|Commands|Widget|Widgets|Gui)\\.(cpp|cxx)$")

function(orvane_add_part target sources)
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    # Written only when it changes: a fresh stamp on every configure would relink everything.
    file(CONFIGURE OUTPUT ${empty} CONTENT "// this part of the folder has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC orvane_options)
endfunction()

# orvane_library(<name> [GUI] [LIBS ...] [EXCLUDE ...]): the calling folder's .cpp/.cxx files (Main.cpp
# excepted: it is the executable's) as two static libraries:
#   <name>_core  the core files: they link LIBS only, never FLTK, GL or the shell;
#   <name>       the files named as GUI (see ORVANE_GUI_NAME_REGEX): LIBS, FLTK and GL.
# GUI: every file of the folder is GUI (the shell and the view); there is no <name>_core.
# EXCLUDE: files of the folder that another target builds (the folder adds their objects).
function(orvane_library name)
  cmake_parse_arguments(L "GUI" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cxx)
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  foreach(excluded ${L_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  set(gui_sources ${sources})
  if(NOT L_GUI)
    set(core_sources ${sources})
    list(FILTER core_sources EXCLUDE REGEX "${ORVANE_GUI_NAME_REGEX}")
    list(FILTER gui_sources INCLUDE REGEX "${ORVANE_GUI_NAME_REGEX}")
    orvane_add_part(${name}_core "${core_sources}")
    target_link_libraries(${name}_core PRIVATE ${L_LIBS})
    set(ORVANE_CORE_LIBRARIES ${ORVANE_CORE_LIBRARIES} ${name}_core CACHE INTERNAL "")
    set(ORVANE_LIBRARIES ${ORVANE_LIBRARIES} ${name}_core CACHE INTERNAL "")
  endif()
  orvane_add_part(${name} "${gui_sources}")
  target_link_libraries(${name} PRIVATE ${L_LIBS} orvane_fltk)
  set(ORVANE_LIBRARIES ${ORVANE_LIBRARIES} ${name} CACHE INTERNAL "")
  # A precompiled header for the folders with VTK or OpenCV among their LIBS, each part by what
  # its own files include (see orvane_part_pch). Not for PCL's users: PCL's targets make them
  # position-independent, which the donors are not.
  if(NOT "${L_LIBS}" MATCHES "pcl_" AND "${L_LIBS}" MATCHES "VTK::|orvane_opencv")
    if(NOT L_GUI)
      orvane_part_pch(${name}_core ${core_sources})
    endif()
    orvane_part_pch(${name} ${gui_sources})
  endif()
endfunction()
