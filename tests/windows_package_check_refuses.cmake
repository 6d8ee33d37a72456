# The release check must see a faulty zip: one whose README.txt has bare LF line ends, whose
# SOURCE.txt has a placeholder left, and which lacks the programs and the licence.
# Run with -DWORK_DIR=... -DCHECK=<windows_package_check.cmake>; the test expects its faults.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/files")
file(WRITE "${WORK_DIR}/files/README.txt" "kxconvert\r\nfor Windows\n")
file(WRITE "${WORK_DIR}/files/SOURCE.txt" "commit @KXCONVERT_SOURCE_COMMIT@\r\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${WORK_DIR}/faulty.zip" --format=zip
                        README.txt SOURCE.txt
                WORKING_DIRECTORY "${WORK_DIR}/files")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DZIP=${WORK_DIR}/faulty.zip" "-DWORK_DIR=${WORK_DIR}/unpacked"
                        -P "${CHECK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a faulty zip")
endif()
# On one line: the test matches the faults in order, wherever the message breaks its lines.
string(REGEX REPLACE "[ \n]+" " " error "${error}")
message("${error}")
