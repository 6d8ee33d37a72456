# platform/build_info.h for the build: the programs' version and the platform the build is
# for, "<system> <processor>" ("Linux x86_64", "Windows i686"), as --version shows them.
set(KX_BUILD_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
if(KX_BUILD_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  # The processor of the code built, not of the machine building it (a -m32 build on x86_64).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KX_BUILD_PROCESSOR i686)
  else()
    set(KX_BUILD_PROCESSOR x86_64)
  endif()
endif()
set(KX_BUILD_PLATFORM "${CMAKE_SYSTEM_NAME} ${KX_BUILD_PROCESSOR}")
configure_file(${PROJECT_SOURCE_DIR}/platform/build_info.h.in
               ${CMAKE_BINARY_DIR}/generated/platform/build_info.h @ONLY)
