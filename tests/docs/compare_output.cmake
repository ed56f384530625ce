# Runs a command and fails, printing a unified diff, unless what it writes to standard
# output is byte for byte a committed file. Used with -Dcommand=a|b|c -Dexpected=...
# -Dactual=... -Dhint="how to bring the committed file up to date".
string(REPLACE "|" ";" command "${command}")
execute_process(COMMAND ${command} OUTPUT_FILE ${actual} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${expected} ${actual} RESULT_VARIABLE differs)
if(differs)
    execute_process(COMMAND diff -u ${expected} ${actual})
    message(FATAL_ERROR "${expected} is out of date: ${hint}")
endif()
