# Fails unless the files (and links) under ROOT are exactly those listed in EXPECTED and
# ALSO_EXPECTED together, one path a line relative to ROOT, and the program among them can
# be run.
# Usage: cmake -DROOT=dir -DEXPECTED=list.txt [-DALSO_EXPECTED=more.txt] -P compare-tree.cmake
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*)
list(SORT found)
file(STRINGS ${EXPECTED} wanted)
if(ALSO_EXPECTED)
    file(STRINGS ${ALSO_EXPECTED} also)
    list(APPEND wanted ${also})
endif()
list(SORT wanted)

set(extra ${found})
list(REMOVE_ITEM extra ${wanted})
set(missing ${wanted})
if(found)
    list(REMOVE_ITEM missing ${found})
endif()
if(extra OR missing)
    list(JOIN extra "\n  " extra)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${ROOT} differs from ${EXPECTED}\nnot expected:\n  ${extra}\nmissing:\n  ${missing}")
endif()

file(GLOB programs ${ROOT}/usr/games/*)
foreach(program ${programs})
    execute_process(COMMAND test -x ${program} RESULT_VARIABLE not_executable)
    if(not_executable)
        message(FATAL_ERROR "${program} is not executable")
    endif()
endforeach()
