# Warnings and sanitizers for our own code only (imported targets are SYSTEM).
add_library(orvane_options INTERFACE)
target_compile_options(orvane_options INTERFACE -Wall -Wextra)
target_include_directories(orvane_options INTERFACE ${PROJECT_SOURCE_DIR})
if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(ORVANE_LIBRARIES "" CACHE INTERNAL "")

# orvane_library(<name>): a static library of every .cpp/.cxx in the calling folder
# (Main.cpp excepted: it is the executable's).
function(orvane_library name)
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cxx)
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// this folder has no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC orvane_options)
  set(ORVANE_LIBRARIES ${ORVANE_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()
