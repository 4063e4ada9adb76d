# Each library's headers are found by the libraries that link it, and by no other: a library
# declares the folder that holds its headers, and gets an include root of its own in the build
# tree in which that folder (and only that folder) is found under its name in the tree, so that
# "platform/db/tdataset.h" reads from any library that links vantorel_platform_db and fails to
# compile anywhere else.
function(vantorel_headers target folder)
    if(ARGC GREATER 2)
        vantorel_describe(${target} ${folder} "${ARGV2}")
    endif()
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
    set_property(GLOBAL APPEND PROPERTY VANTOREL_LAYERED_TARGETS ${target})
endfunction()

# What each layered library is, for the picture of the layers (docs/architecture.md): its folder
# and what it holds. vantorel_headers names the folder; a library that shares a folder says so.
function(vantorel_describe target label description)
    set_property(GLOBAL PROPERTY VANTOREL_LABEL_${target} "${label}")
    set_property(GLOBAL PROPERTY VANTOREL_DESCRIPTION_${target} "${description}")
endfunction()

# The libraries a layered library may link, one line per library from the top down:
# "target: allowed...". Checked when the build is configured, so that no change makes an arrow
# point up or sideways; the storage engines are added where vantorel_storage stands.
set(VANTOREL_LAYERS
    "vantorel_app: vantorel_forms vantorel_report vantorel_attendance_ui vantorel_data"
    "vantorel_tabletool: vantorel_attendance vantorel_data vantorel_platform_db"
    "vantorel_forms: vantorel_platform_dbui vantorel_platform_ui"
    "vantorel_report: vantorel_data vantorel_platform_report"
    "vantorel_attendance_ui: vantorel_attendance vantorel_platform_report vantorel_platform_ui"
    "vantorel_attendance: vantorel_data vantorel_platform_files"
    "vantorel_data: vantorel_platform_db vantorel_storage vantorel_platform_ui"
    "vantorel_storage:"
    "vantorel_platform_dbui: vantorel_platform_db vantorel_platform_ui"
    "vantorel_platform_report: vantorel_platform_ui"
    "vantorel_platform_ui: vantorel_core vantorel_platform_files"
    "vantorel_platform_files: vantorel_core"
    "vantorel_platform_db: vantorel_core"
    "vantorel_core:"
)

# How the picture names what a library links outside the project.
set(VANTOREL_OUTSIDE_NAMES
    "Qt6::Core=Qt Core" "Qt6::Gui=Qt Gui" "Qt6::Widgets=Qt Widgets"
    "Qt6::PrintSupport=Qt PrintSupport" "SQLite::SQLite3=SQLite")

function(vantorel_check_layers)
    # Every storage engine stands on the seam alone, and vantorel_storage gathers them.
    get_property(engines GLOBAL PROPERTY VANTOREL_STORAGE_ENGINES)
    list(JOIN engines " " engineList)
    set(layers)
    foreach(line ${VANTOREL_LAYERS})
        if(line STREQUAL "vantorel_storage:")
            list(APPEND layers "vantorel_storage: ${engineList}")
            foreach(engine ${engines})
                list(APPEND layers "${engine}: vantorel_core vantorel_platform_db")
            endforeach()
        else()
            list(APPEND layers "${line}")
        endif()
    endforeach()
    set(picture "")
    foreach(line ${layers})
        string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
        set(target ${CMAKE_MATCH_1})
        separate_arguments(allowed UNIX_COMMAND "${CMAKE_MATCH_2}")
        if(NOT TARGET ${target})
            message(FATAL_ERROR "Layer check: no library ${target}")
        endif()
        get_target_property(linked ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        set(arrows)
        foreach(lib ${linked} ${interface})
            string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" lib "${lib}")
            if(lib MATCHES "^vantorel_")
                if(NOT lib IN_LIST allowed)
                    message(FATAL_ERROR "${target} links ${lib}, which its layer does not allow "
                                        "(cmake/layers.cmake)")
                endif()
                get_property(name GLOBAL PROPERTY VANTOREL_LABEL_${lib})
            else()
                set(name "")
                foreach(outside ${VANTOREL_OUTSIDE_NAMES})
                    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${outside}")
                    if(lib STREQUAL CMAKE_MATCH_1)
                        set(name "${CMAKE_MATCH_2}")
                    endif()
                endforeach()
            endif()
            if(name AND NOT name IN_LIST arrows)
                list(APPEND arrows "${name}")
            endif()
        endforeach()
        get_property(label GLOBAL PROPERTY VANTOREL_LABEL_${target})
        get_property(description GLOBAL PROPERTY VANTOREL_DESCRIPTION_${target})
        list(JOIN arrows ", " arrowText)
        string(APPEND picture "${label} -> ${arrowText}\n    ${description}\n")
    endforeach()
    # The picture of the layers as the targets draw it; a test compares it with the one in
    # docs/architecture.md.
    file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${picture}")
endfunction()
