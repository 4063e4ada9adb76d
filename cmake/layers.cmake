# Each library's headers are found by the libraries that link it, and by no other: a library
# declares the folder that holds its headers, and gets an include root of its own in the build
# tree in which that folder (and only that folder) is found under its name in the tree, so that
# "platform/db/tdataset.h" reads from any library that links vantorel_platform_db and fails to
# compile anywhere else.
function(vantorel_headers target folder)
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

# The libraries a layered library may link, one line per library: "target: allowed...". Checked
# when the build is configured, so that no change makes an arrow point up or sideways.
set(VANTOREL_LAYERS
    "vantorel_core:"
    "vantorel_platform_db: vantorel_core"
    "vantorel_platform_files: vantorel_core"
    "vantorel_platform_ui: vantorel_core vantorel_platform_files"
    "vantorel_platform_dbui: vantorel_platform_db vantorel_platform_ui"
    "vantorel_platform_report: vantorel_platform_ui"
    "vantorel_data: vantorel_platform_db vantorel_storage vantorel_platform_ui"
    "vantorel_attendance: vantorel_data vantorel_platform_files"
    "vantorel_attendance_ui: vantorel_attendance vantorel_platform_report vantorel_platform_ui"
    "vantorel_forms: vantorel_platform_dbui vantorel_platform_ui"
    "vantorel_report: vantorel_data vantorel_platform_report"
    "vantorel_app: vantorel_forms vantorel_report vantorel_attendance_ui vantorel_data"
    "vantorel_tabletool: vantorel_attendance vantorel_data vantorel_platform_db"
)

function(vantorel_check_layers)
    # Every storage engine stands on the seam alone, and vantorel_storage gathers them.
    set(layers ${VANTOREL_LAYERS})
    get_property(engines GLOBAL PROPERTY VANTOREL_STORAGE_ENGINES)
    foreach(engine ${engines})
        list(APPEND layers "${engine}: vantorel_core vantorel_platform_db")
    endforeach()
    list(JOIN engines " " engineList)
    list(APPEND layers "vantorel_storage: ${engineList}")
    foreach(line ${layers})
        string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
        set(target ${CMAKE_MATCH_1})
        separate_arguments(allowed UNIX_COMMAND "${CMAKE_MATCH_2}")
        if(NOT TARGET ${target})
            message(FATAL_ERROR "Layer check: no library ${target}")
        endif()
        get_target_property(linked ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(lib ${linked} ${interface})
            string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" lib "${lib}")
            if(lib MATCHES "^vantorel_" AND NOT lib IN_LIST allowed)
                message(FATAL_ERROR "${target} links ${lib}, which its layer does not allow "
                                    "(cmake/layers.cmake)")
            endif()
        endforeach()
    endforeach()
endfunction()
