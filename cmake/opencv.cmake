# The target qef_opencv: core and imgproc. Debian ships OpenCV's CMake package only with the
# complete set of modules, so the two that we use are looked up directly.

find_path(QEF_OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(QEF_OPENCV_CORE opencv_core REQUIRED)
find_library(QEF_OPENCV_IMGPROC opencv_imgproc REQUIRED)

add_library(qef_opencv INTERFACE IMPORTED)
target_include_directories(qef_opencv INTERFACE ${QEF_OPENCV_INCLUDE_DIR})
target_link_libraries(qef_opencv INTERFACE ${QEF_OPENCV_IMGPROC} ${QEF_OPENCV_CORE})
