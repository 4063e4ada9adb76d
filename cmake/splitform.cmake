# A form that waits with its controls until it is first shown is built in two steps from its one
# Designer description: its window (caption, place, size, font and the form's own properties)
# when the application creates it, its controls when it is first shown. vantorel_split_form cuts
# the description <name>.ui into the two parts that uic compiles:
#
#   <name>_window.ui    the form with its own properties and no controls  -> Ui::<Class>Window
#   <name>_controls.ui  the form's controls and tab order, and nothing of the form's own
#                       properties                                         -> Ui::<Class>Controls
#
# The source <name>.cpp includes "ui_<name>_window.h" and "ui_<name>_controls.h". The cut
# relies on the layout that Designer writes: one space of indentation per level of nesting, and
# the form's own properties before its first control.
function(vantorel_split_form target ui)
    get_filename_component(name ${ui} NAME_WE)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${ui})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/split_forms)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} text)

    string(FIND "${text}" "\n <widget " formStart)
    string(FIND "${text}" "\n  <widget " firstControl)
    string(FIND "${text}" "\n </widget>" formEnd REVERSE)
    if(formStart EQUAL -1 OR firstControl EQUAL -1 OR formEnd EQUAL -1
       OR firstControl LESS formStart OR formEnd LESS firstControl)
        message(FATAL_ERROR "${ui}: expected a form with controls, laid out as Designer writes it")
    endif()
    string(SUBSTRING "${text}" 0 ${firstControl} head)
    string(SUBSTRING "${text}" ${formStart} -1 fromForm)
    string(FIND "${fromForm}" ">" formTagEnd)
    math(EXPR formTagEnd "${formStart} + ${formTagEnd} + 1")
    string(SUBSTRING "${text}" 0 ${formTagEnd} formTag)
    string(SUBSTRING "${text}" ${firstControl} -1 controls)
    string(SUBSTRING "${text}" ${formEnd} -1 tail)

    string(REGEX REPLACE "\n <class>([A-Za-z0-9_]+)</class>" "\n <class>\\1Window</class>"
           window "${head}")
    # The tab order names controls that the window part does not hold.
    string(REGEX REPLACE "\n <tabstops>.*</tabstops>" "" windowTail "${tail}")
    string(REGEX REPLACE "\n <class>([A-Za-z0-9_]+)</class>" "\n <class>\\1Controls</class>"
           formTag "${formTag}")

    foreach(part window controls)
        if(part STREQUAL "window")
            set(content "${window}${windowTail}")
        else()
            set(content "${formTag}${controls}")
        endif()
        # Written only when it changed, so that uic runs only then.
        set(out ${dir}/${name}_${part}.ui)
        set(written "")
        if(EXISTS ${out})
            file(READ ${out} written)
        endif()
        if(NOT written STREQUAL content)
            file(WRITE ${out} "${content}")
        endif()
        list(APPEND parts ${out})
    endforeach()
    # uic runs as a build step of its own for each part, so that a changed description rebuilds
    # the form in the same build. The form's source includes only these two headers.
    qt_wrap_ui(headers ${parts})
    target_sources(${target} PRIVATE ${headers})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    set_source_files_properties(${name}.cpp ${ui} PROPERTIES SKIP_AUTOUIC ON)
endfunction()
