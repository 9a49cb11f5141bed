# The host build: resource generators, the stand-in set, the tests, and
# Kanrix.exe itself through the cross toolchain.
include(ExternalProject)

add_subdirectory(tools)
add_subdirectory(standin)

ExternalProject_Add(kanrix_exe
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/win32
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
        -DCMAKE_BUILD_TYPE=Release
        -DKANRIX_WIDE_LITERAL=$<TARGET_FILE:wide_literal>
        -DKANRIX_ICONGEN=$<TARGET_FILE:icongen>
    DEPENDS wide_literal icongen
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
)
set(KANRIX_EXE ${PROJECT_BINARY_DIR}/win32/Kanrix.exe)

enable_testing()
add_subdirectory(tests)
