# Debian 12's packages, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)

set(FLTK_SKIP_FLUID ON)
find_package(FLTK REQUIRED)
add_library(orvane_fltk INTERFACE)
target_include_directories(orvane_fltk SYSTEM INTERFACE ${FLTK_INCLUDE_DIR})
target_link_libraries(orvane_fltk INTERFACE ${FLTK_LIBRARIES} OpenGL::GL OpenGL::GLU GLEW::GLEW)

find_package(OpenCV 4.6 REQUIRED COMPONENTS core imgproc imgcodecs highgui videoio calib3d video)
add_library(orvane_opencv INTERFACE)
target_include_directories(orvane_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(orvane_opencv INTERFACE ${OpenCV_LIBS})

# libjpeg (libjpeg-turbo), the decoder OpenCV reads JPEG with: the picture reader hears its warnings.
find_package(JPEG REQUIRED)
# libpng, libtiff, OpenJPEG and zlib, which OpenCV reads PNG, TIFF and JPEG 2000 with: the picture
# reader decodes PNG with libpng itself, and TIFF and JPEG 2000 in its helper, hearing each.
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)

# VTK before PCL: PCL's config overwrites VTK_LIBRARIES, so only VTK:: targets are linked.
set(ORVANE_VTK_COMPONENTS CommonCore CommonDataModel CommonExecutionModel CommonMath CommonMisc
  CommonTransforms CommonSystem FiltersCore FiltersGeneral FiltersSources FiltersModeling FiltersHybrid
  FiltersExtraction ImagingCore ImagingHybrid IOImage IOLegacy IOGeometry IOPLY)
find_package(VTK 9.1 REQUIRED COMPONENTS ${ORVANE_VTK_COMPONENTS})
set(ORVANE_VTK_TARGETS)
foreach(c ${ORVANE_VTK_COMPONENTS})
  list(APPEND ORVANE_VTK_TARGETS VTK::${c})
endforeach()

find_package(PCL 1.13 REQUIRED COMPONENTS common kdtree search features filters surface registration)
find_package(OpenMP REQUIRED)

find_package(assimp REQUIRED)
find_package(XercesC REQUIRED)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
find_path(LIB3DS_INCLUDE_DIR lib3ds/file.h REQUIRED)
find_library(LIB3DS_LIBRARY NAMES 3ds REQUIRED)
add_library(orvane_lib3ds INTERFACE)
target_include_directories(orvane_lib3ds SYSTEM INTERFACE ${LIB3DS_INCLUDE_DIR})
target_link_libraries(orvane_lib3ds INTERFACE ${LIB3DS_LIBRARY})
find_path(OPENCTM_INCLUDE_DIR openctm.h REQUIRED)
find_library(OPENCTM_LIBRARY NAMES openctm REQUIRED)
add_library(orvane_openctm INTERFACE)
target_include_directories(orvane_openctm SYSTEM INTERFACE ${OPENCTM_INCLUDE_DIR})
target_link_libraries(orvane_openctm INTERFACE ${OPENCTM_LIBRARY})

if(ORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORVANE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
