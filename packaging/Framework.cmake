# Framework.cmake: ZARNFrame as other games get it: the static library, the headers a game
# includes, a CMake package (find_package(ZARNFrame CONFIG)), a pkg-config file, and the API
# reference made by Doxygen from those headers. All of it is the "dev" install component, which
# cpack turns into libzarnframe-dev.
if(APPLE)
  return()
endif()
include(CMakePackageConfigHelpers)

# What a game includes. Not installed: ZARN_glfw3.h, DrawRecord.h and DrawState.h (the platform
# contract and the record layout the back end reads), ZARNSeams.h (the test seams), ZARNScramble.h
# (the server's copy of the scrambler), and everything under Core/ and Glfw3/.
set(ZARNFRAME_PUBLIC_HEADERS ZARNCore.h BlendModes.h TextAlign.h FontWidths.h ZARNFixedKeys.h
    ZARNInputRecords.h ZARNVirtualKeys.h ZARNKeyCodes.h)
list(TRANSFORM ZARNFRAME_PUBLIC_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/ZARNFrame/ZARNCore/
     OUTPUT_VARIABLE ZARNFRAME_PUBLIC_HEADER_PATHS)

# Debian's multiarch library folder when CMake knows it, as the other -dev packages use.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZARNFRAME_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(ZARNFRAME_INSTALL_LIBDIR lib)
endif()
set(ZARNFRAME_INSTALL_CMAKEDIR ${ZARNFRAME_INSTALL_LIBDIR}/cmake/ZARNFrame)
set(ZARNFRAME_INSTALL_DOCDIR share/doc/libzarnframe-dev)

install(TARGETS zarnframe EXPORT ZARNFrameTargets ARCHIVE DESTINATION ${ZARNFRAME_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${ZARNFRAME_PUBLIC_HEADER_PATHS} DESTINATION include/ZARNFrame COMPONENT dev)
install(EXPORT ZARNFrameTargets NAMESPACE ZARNFrame:: DESTINATION ${ZARNFRAME_INSTALL_CMAKEDIR} COMPONENT dev)

set(FW_OUT ${CMAKE_BINARY_DIR}/zarnframe)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ZARNFrameConfig.cmake.in ${FW_OUT}/ZARNFrameConfig.cmake
  INSTALL_DESTINATION ${ZARNFRAME_INSTALL_CMAKEDIR})
write_basic_package_version_file(${FW_OUT}/ZARNFrameConfigVersion.cmake VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${FW_OUT}/ZARNFrameConfig.cmake ${FW_OUT}/ZARNFrameConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/ZARNFrameDependencies.cmake
        DESTINATION ${ZARNFRAME_INSTALL_CMAKEDIR} COMPONENT dev)

# The pkg-config file finds its prefix from where it lies, so the package works from any prefix.
file(RELATIVE_PATH ZARNFRAME_PC_UP /${ZARNFRAME_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZARNFRAME_PC_UP "${ZARNFRAME_PC_UP}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zarnframe.pc.in ${FW_OUT}/zarnframe.pc @ONLY)
install(FILES ${FW_OUT}/zarnframe.pc DESTINATION ${ZARNFRAME_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# ---- the API reference -------------------------------------------------------------------------
# Built from the installed headers only, so it documents exactly what a game can reach. Warnings
# are errors: an undocumented member fails the build of the reference and its test.
find_program(DOXYGEN_PROGRAM doxygen)
if(DOXYGEN_PROGRAM)
  # The reference opens with the README's walk-through, so the two never disagree: its section
  # "Write your own game", up to the next section, becomes the main page.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
  file(READ ${CMAKE_SOURCE_DIR}/README.md ZARNFRAME_README)
  string(FIND "${ZARNFRAME_README}" "## Write your own game\n" ZARNFRAME_WALK_FROM)
  string(SUBSTRING "${ZARNFRAME_README}" ${ZARNFRAME_WALK_FROM} -1 ZARNFRAME_WALK)
  string(LENGTH "## Write your own game\n" ZARNFRAME_WALK_HEAD)
  string(SUBSTRING "${ZARNFRAME_WALK}" ${ZARNFRAME_WALK_HEAD} -1 ZARNFRAME_WALK)
  string(FIND "${ZARNFRAME_WALK}" "\n## " ZARNFRAME_WALK_TO)
  string(SUBSTRING "${ZARNFRAME_WALK}" 0 ${ZARNFRAME_WALK_TO} ZARNFRAME_WALK)
  set(ZARNFRAME_MAIN_PAGE ${FW_OUT}/MainPage.md)
  file(WRITE ${ZARNFRAME_MAIN_PAGE} "# ZARNFrame: write your own game\n${ZARNFRAME_WALK}\n")
  set(ZARNFRAME_DOXYGEN_INPUT " \"${ZARNFRAME_MAIN_PAGE}\"")
  foreach(h ${ZARNFRAME_PUBLIC_HEADER_PATHS})
    string(APPEND ZARNFRAME_DOXYGEN_INPUT " \"${h}\"")
  endforeach()
  set(ZARNFRAME_DOXYGEN_OUTPUT ${FW_OUT}/reference)
  configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${FW_OUT}/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${ZARNFRAME_DOXYGEN_OUTPUT}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZARNFRAME_DOXYGEN_OUTPUT}
    COMMAND ${DOXYGEN_PROGRAM} ${FW_OUT}/Doxyfile
    COMMAND ${CMAKE_SOURCE_DIR}/tools/tidy-reference.sh ${ZARNFRAME_DOXYGEN_OUTPUT}/html
    DEPENDS ${ZARNFRAME_PUBLIC_HEADER_PATHS} ${ZARNFRAME_MAIN_PAGE} ${CMAKE_SOURCE_DIR}/docs/Doxyfile.in
            ${CMAKE_SOURCE_DIR}/tools/tidy-reference.sh
    COMMENT "ZARNFrame API reference" VERBATIM)
  add_custom_target(zarnframe_reference ALL DEPENDS ${ZARNFRAME_DOXYGEN_OUTPUT}/html/index.html)
  install(DIRECTORY ${ZARNFRAME_DOXYGEN_OUTPUT}/html DESTINATION ${ZARNFRAME_INSTALL_DOCDIR} COMPONENT dev)
else()
  message(STATUS "doxygen not found: the ZARNFrame reference is not built")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${ZARNFRAME_INSTALL_DOCDIR} COMPONENT dev)
