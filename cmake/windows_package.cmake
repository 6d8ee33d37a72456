# The release for Windows: the target windows_package makes, from a 32-bit Windows build,
# KX_WINDOWS_PACKAGE: kxconvert-<version, blanks made "-">-windows-i686.zip in the build
# folder, named in package.txt there (scripts/package-windows.sh copies it to dist/). It is
# built with the rest, and tested, once the build has both programs; before that, building it
# fails and says which program is missing.
string(REPLACE " " "-" KX_PACKAGE_VERSION "${KXCONVERT_VERSION}")
set(KX_WINDOWS_PACKAGE
    ${CMAKE_BINARY_DIR}/kxconvert-${KX_PACKAGE_VERSION}-windows-${KX_BUILD_PROCESSOR}.zip)
set(KXCONVERT_SOURCE_URL "" CACHE STRING
    "Where the program's source can be had, for SOURCE.txt in the Windows release")

# Called after kx_add_windows_programs_target (whose programs.txt it reads).
function(kx_add_windows_package)
  if(NOT (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
    return()
  endif()
  set(all "")
  if(TARGET kxconvert AND TARGET sbase_tool)
    set(all ALL)
  endif()
  set(text_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
  add_custom_target(windows_package ${all}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM_LIST=${CMAKE_BINARY_DIR}/programs.txt
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DVERSION=${KXCONVERT_VERSION}"
            "-DSOURCE_URL=${KXCONVERT_SOURCE_URL}" -DOUTPUT=${KX_WINDOWS_PACKAGE}
            -DSTRIP=${CMAKE_STRIP}
            -P ${text_dir}/make_package.cmake
    BYPRODUCTS ${KX_WINDOWS_PACKAGE}
    COMMENT "Making ${KX_WINDOWS_PACKAGE}"
    VERBATIM)
  add_dependencies(windows_package windows_programs)
  file(WRITE ${CMAKE_BINARY_DIR}/package.txt "${KX_WINDOWS_PACKAGE}\n")
endfunction()
