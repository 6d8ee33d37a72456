# Installs the build into a fresh prefix, as `cmake --install build --prefix PREFIX` does, and
# checks that kxconvert and sbase are in its bin folder and answer --version.
# Run with -DBUILD_DIR=... -DPREFIX=... -DPLATFORM=<the build's platform, "Linux x86_64">
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(tool kxconvert sbase)
  execute_process(COMMAND "${PREFIX}/bin/${tool}" --version
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "${tool} 1.0 beta (${PLATFORM})\n")
    message(FATAL_ERROR "${PREFIX}/bin/${tool} --version: exit ${result}, \"${out}\" ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
