# Makes the Windows release, a zip of kxconvert.exe, sbase.exe, README.txt (CR LF), MDB Tools'
# licence COPYING.LIB and SOURCE.txt (CR LF, where the library's and the program's source are),
# from a Windows build. Run at build time (the target windows_package) with
#   -DPROGRAM_LIST=<the build's programs.txt> -DSOURCE_DIR=<the project> -DVERSION=<"1.0 beta">
#   -DSOURCE_URL=<where the program's source is, or empty> -DOUTPUT=<the zip to write>
#   -DSTRIP=<the Windows toolchain's strip>
# Fails, writing no zip, when one of the two programs is not among the build's programs.
cmake_minimum_required(VERSION 3.25)

file(STRINGS "${PROGRAM_LIST}" programs)
set(missing "")
set(found "")
foreach(name kxconvert.exe sbase.exe)
  set(path "")
  foreach(program IN LISTS programs)
    get_filename_component(program_name "${program}" NAME)
    if(program_name STREQUAL name)
      set(path "${program}")
    endif()
  endforeach()
  if(NOT path OR NOT EXISTS "${path}")
    list(APPEND missing ${name})
  endif()
  list(APPEND found "${path}")
endforeach()
if(missing)
  list(JOIN missing " and " missing_text)
  list(JOIN programs ", " listed)
  if(NOT listed)
    set(listed "none")
  endif()
  message(FATAL_ERROR "The Windows release needs kxconvert.exe and sbase.exe, and the Windows build "
          "has no ${missing_text} (its programs, listed in ${PROGRAM_LIST}: ${listed}). No zip "
          "was made.")
endif()

# Which source the zip is built from: the commit, when the project is a git clone.
set(KXCONVERT_VERSION "${VERSION}")
set(KXCONVERT_SOURCE_COMMIT "version ${VERSION}")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
                  RESULT_VARIABLE result OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result EQUAL 0)
    set(KXCONVERT_SOURCE_COMMIT "version ${VERSION}, commit ${commit}")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      string(APPEND KXCONVERT_SOURCE_COMMIT " with changes not committed")
    endif()
  endif()
endif()
if(SOURCE_URL)
  set(KXCONVERT_SOURCE_WHERE "${SOURCE_URL}")
else()
  set(KXCONVERT_SOURCE_WHERE "ask whoever gave you this zip.")
endif()

# Made whole beside the zip and renamed over it: a failure leaves the former zip or none, never
# a part of one.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(output_name "${OUTPUT}" NAME_WLE)
set(stage "${output_dir}/${output_name}.files")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
list(GET found 0 kxconvert)
list(GET found 1 sbase)
file(COPY_FILE "${kxconvert}" "${stage}/kxconvert.exe")
file(COPY_FILE "${sbase}" "${stage}/sbase.exe")
# Without the debugging information that the static C++ libraries bring: half the size.
if(STRIP)
  execute_process(COMMAND "${STRIP}" --strip-debug "${stage}/kxconvert.exe" "${stage}/sbase.exe"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${STRIP} failed (${result})")
  endif()
endif()
set(text_dir "${SOURCE_DIR}/packaging/windows")
configure_file("${text_dir}/README.txt.in" "${stage}/README.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file("${text_dir}/SOURCE.txt.in" "${stage}/SOURCE.txt" @ONLY NEWLINE_STYLE CRLF)
file(COPY_FILE "${SOURCE_DIR}/third_party/mdbtools/COPYING.LIB" "${stage}/COPYING.LIB")

set(partial "${OUTPUT}.partial")
file(REMOVE "${partial}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${partial}" --format=zip
                        kxconvert.exe sbase.exe README.txt COPYING.LIB SOURCE.txt
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "making ${OUTPUT} failed (${result})")
endif()
file(RENAME "${partial}" "${OUTPUT}")
file(REMOVE_RECURSE "${stage}")
