# Checks that the picture of the layers in DOC (the block after the line "<!-- layers -->") is the
# one the build's targets draw (PICTURE, written when the build is configured).
#   cmake -DPICTURE=build/layers.txt -DDOC=docs/architecture.md -P cmake/checklayers.cmake
file(READ ${PICTURE} drawn)
file(READ ${DOC} doc)
string(FIND "${doc}" "<!-- layers -->\n```\n" start)
if(start LESS 0)
    message(FATAL_ERROR "${DOC} has no picture of the layers (a block after <!-- layers -->)")
endif()
math(EXPR start "${start} + 20")
string(SUBSTRING "${doc}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} shown)
if(NOT shown STREQUAL drawn)
    message(FATAL_ERROR "The picture of the layers in ${DOC} is not the one the targets draw; "
                        "it should read:\n${drawn}")
endif()
