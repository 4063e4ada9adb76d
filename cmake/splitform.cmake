# A form that waits with its controls until it is first shown is built in two steps from its one
# Designer description: its window (caption, place, size, font and the form's own properties)
# when the application creates it, its controls when it is first shown. vantorel_split_form cuts
# the description <name>.ui into the two parts that uic compiles:
#
#   <name>_window.ui    the form with its own properties and no controls  -> Ui::<Class>Window
#   <name>_controls.ui  the form's controls and tab order, and nothing of the form's own
#                       properties                                         -> Ui::<Class>Controls
#
# The source <name>.cpp includes "ui_<name>_window.h" and "ui_<name>_controls.h". The cut is made
# at build time by a small program (splitform/) that reads the description as XML, so that the
# layout of the file (indentation, line breaks) does not matter. Include this file after Qt is
# found and the compile options are set.

# Built before any form is cut; kept out of bin/, where the programs and their tables live.
add_executable(vantorel_splitform ${CMAKE_CURRENT_LIST_DIR}/splitform/splitform.cpp)
target_link_libraries(vantorel_splitform PRIVATE Qt6::Core)
set_target_properties(vantorel_splitform PROPERTIES
    AUTOMOC OFF AUTOUIC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host)

function(vantorel_split_form target ui)
    get_filename_component(name ${ui} NAME_WE)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${ui})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/split_forms)
    set(parts ${dir}/${name}_window.ui ${dir}/${name}_controls.ui)
    # The program writes a part only when its text changed, so that uic reruns only then.
    add_custom_command(OUTPUT ${parts}
        COMMAND vantorel_splitform ${source} ${parts}
        DEPENDS ${source} vantorel_splitform
        COMMENT "Cutting ${ui} into its window and its controls"
        VERBATIM)
    # uic runs as a build step of its own for each part, so that a changed description rebuilds
    # the form in the same build. The form's source includes only these two headers.
    qt_wrap_ui(headers ${parts})
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    set_source_files_properties(${name}.cpp ${ui} PROPERTIES SKIP_AUTOUIC ON)
endfunction()
