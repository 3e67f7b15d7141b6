# Language levels, warnings and floating-point rules of every target.

set(CMAKE_C_STANDARD 11)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_INSTALL_RPATH $ORIGIN)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(QEF_CCACHE ccache)
if(QEF_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QEF_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow
  "$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor;-Woverloaded-virtual>")

# Without contraction our kernels give the same bytes on every CPU. The other two change no value:
# they let loops that select or take roots vectorise.
add_compile_options(-ffp-contract=off -fno-math-errno -fno-trapping-math)

if(QEF_SANITIZERS)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fno-sanitize-recover=all
    -fsanitize=${QEF_SANITIZERS})
  add_link_options(-fsanitize=${QEF_SANITIZERS})
  if(QEF_SANITIZERS MATCHES fuzzer)
    # Tracing every comparison of a pixel loop costs far more than it finds.
    add_compile_options(-fno-sanitize-coverage=trace-cmp)
  endif()
  add_compile_definitions(QEF_SANITIZED _GLIBCXX_ASSERTIONS)
else()
  add_link_options(LINKER:--no-undefined)
endif()
