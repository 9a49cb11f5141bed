# Kanrix.exe: a 32-bit GUI executable that needs no DLL beyond Windows' own.
# The resource generators are host programs, built first by the host build.
foreach(tool KANRIX_WIDE_LITERAL KANRIX_ICONGEN)
    if(NOT EXISTS "${${tool}}")
        message(FATAL_ERROR "${tool} must name the host generator")
    endif()
endforeach()

enable_language(RC)

# Texts are UTF-8 in the sources and Shift_JIS in the program.
target_compile_options(kanrix_core PUBLIC -finput-charset=UTF-8 -fexec-charset=CP932)

find_program(KANRIX_CONVERT convert REQUIRED)
find_program(KANRIX_MONTAGE montage REQUIRED)

set(generated ${PROJECT_BINARY_DIR}/generated)
add_custom_command(
    OUTPUT ${generated}/usage_text.rci
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${KANRIX_WIDE_LITERAL} ${PROJECT_SOURCE_DIR}/resources/usage.txt ${generated}/usage_text.rci
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/usage.txt ${KANRIX_WIDE_LITERAL}
)

# One display picture a size; each icon group paints its frame in its own
# face and shade colours (palette digits, see resources/icons/).
set(icon_pictures
    ${PROJECT_SOURCE_DIR}/resources/icons/display-16.txt
    ${PROJECT_SOURCE_DIR}/resources/icons/display-32.txt)
set(icon_files)
set(icon_previews)
foreach(frame white:F:7 red:9:1 green:A:2 grey:7:8)
    string(REPLACE ":" ";" frame ${frame})
    list(GET frame 0 name)
    list(GET frame 1 face)
    list(GET frame 2 shade)
    add_custom_command(
        OUTPUT ${generated}/display-${name}.ico
        COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
        COMMAND ${KANRIX_ICONGEN} ${generated}/display-${name}.ico ${face} ${shade} ${icon_pictures}
        DEPENDS ${icon_pictures} ${KANRIX_ICONGEN}
        VERBATIM
    )
    list(APPEND icon_files ${generated}/display-${name}.ico)
    # The two images eight times enlarged, for a person to look at.
    set(preview ${PROJECT_BINARY_DIR}/icons/display-${name})
    add_custom_command(
        OUTPUT ${preview}-16.png ${preview}-32.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
        COMMAND ${KANRIX_CONVERT} ${generated}/display-${name}.ico[0] -scale 800% ${preview}-16.png
        COMMAND ${KANRIX_CONVERT} ${generated}/display-${name}.ico[1] -scale 800% ${preview}-32.png
        DEPENDS ${generated}/display-${name}.ico
        VERBATIM
    )
    list(APPEND icon_previews ${preview}-16.png ${preview}-32.png)
endforeach()

add_custom_target(kanrix_generated DEPENDS ${generated}/usage_text.rci ${icon_files})

# All icon images on one sheet, a group a row, on a desktop blue that shows
# the transparency.
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/icons/sheet.png
    COMMAND ${KANRIX_MONTAGE} ${icon_previews} -tile 2x4 -geometry +8+8 -background "#3A6EA5"
            ${PROJECT_BINARY_DIR}/icons/sheet.png
    DEPENDS ${icon_previews}
    VERBATIM
)
add_custom_target(kanrix_icon_previews ALL DEPENDS ${PROJECT_BINARY_DIR}/icons/sheet.png)

add_executable(Kanrix WIN32
    app/winmain.cpp
    os/os_win32.cpp
    resources/kanrix.rc
)
add_dependencies(Kanrix kanrix_generated)
set_source_files_properties(resources/kanrix.rc PROPERTIES
    OBJECT_DEPENDS "${generated}/usage_text.rci;${icon_files};${PROJECT_SOURCE_DIR}/resources/kanrix.manifest;${PROJECT_SOURCE_DIR}/resources/resource_ids.h")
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
