# Kanrix.exe: a 32-bit GUI executable that needs no DLL beyond Windows' own.
# The resource generators are host programs, built first by the host build.
foreach(tool KANRIX_WIDE_LITERAL)
    if(NOT EXISTS "${${tool}}")
        message(FATAL_ERROR "${tool} must name the host generator")
    endif()
endforeach()

enable_language(RC)

# Texts are UTF-8 in the sources and Shift_JIS in the program.
target_compile_options(kanrix_core PUBLIC -finput-charset=UTF-8 -fexec-charset=CP932)

set(generated ${PROJECT_BINARY_DIR}/generated)
add_custom_command(
    OUTPUT ${generated}/usage_text.rci
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${KANRIX_WIDE_LITERAL} ${PROJECT_SOURCE_DIR}/resources/usage.txt ${generated}/usage_text.rci
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/usage.txt ${KANRIX_WIDE_LITERAL}
)
add_custom_target(kanrix_generated DEPENDS ${generated}/usage_text.rci)

add_executable(Kanrix WIN32
    app/winmain.cpp
    os/os_win32.cpp
    resources/kanrix.rc
)
add_dependencies(Kanrix kanrix_generated)
set_source_files_properties(resources/kanrix.rc PROPERTIES
    OBJECT_DEPENDS "${generated}/usage_text.rci;${PROJECT_SOURCE_DIR}/resources/resource_ids.h")
target_include_directories(Kanrix PRIVATE ${PROJECT_SOURCE_DIR} ${generated})
target_compile_options(Kanrix PRIVATE -Wall -Wextra -Werror)
target_link_libraries(Kanrix PRIVATE kanrix_core shlwapi)
# No C++ runtime DLL beside the exe; loader settings spelt out rather than
# left to the linker's defaults (which give 4.0 and a 2 MiB stack).
target_link_options(Kanrix PRIVATE
    -static
    -s
    -Wl,--major-os-version,5,--minor-os-version,0
    -Wl,--major-subsystem-version,5,--minor-subsystem-version,0
    -Wl,--dynamicbase,--nxcompat,--tsaware
    -Wl,--stack,0x100000,--heap,0x100000
)
