# Packaging.cmake: the installed game and the Debian packages made from it (cpack -G DEB).
#
# The installed program is the game built once more with ZARN_INSTALLED_DATA: it reads the shared,
# read-only data folder and keeps each player's files in the player's own data folder. The program
# in the build folder keeps everything beside itself, as before.
if(APPLE)
  return()
endif()

set(WUMPLET_MAINTAINER "The Wumplet developers <developers@wumplet.example>"
    CACHE STRING "Maintainer named in the Debian packages")
set(WUMPLET_HOMEPAGE "https://wumplet.example" CACHE STRING "Home page named in the packages and the AppStream data")

# Install layout, relative to the prefix; the program finds its data through the same relative path,
# so an unpacked package runs wherever it lies.
set(WUMPLET_INSTALL_GAMESDIR games)
set(WUMPLET_INSTALL_DATADIR share/games/wumplet)
# the application icon's sizes, as tools/assetgen draws them into Data/<n>/appicon_<size>.png
set(WUMPLET_ICON_SIZES 16 24 32 48 64 128 256)
file(RELATIVE_PATH WUMPLET_DATA_FROM_PROGRAM /${WUMPLET_INSTALL_GAMESDIR} /${WUMPLET_INSTALL_DATADIR})

wumplet_framework(zarnframe_installed)
target_compile_definitions(zarnframe_installed PUBLIC
  ZARN_INSTALLED_DATA="${WUMPLET_DATA_FROM_PROGRAM}"
  ZARN_INSTALLED_DATA_FALLBACK="${CMAKE_INSTALL_PREFIX}/${WUMPLET_INSTALL_DATADIR}")
wumplet_game(wumplet_game_installed zarnframe_installed)
add_executable(wumplet_installed ZARNGame/main.cpp)
target_link_libraries(wumplet_installed PRIVATE wumplet_game_installed)
set_target_properties(wumplet_installed PROPERTIES OUTPUT_NAME wumplet
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)

# ---- generated texts: AppStream data, and the manual pages and changelog gzipped as Debian wants --
set(PKG_SRC ${CMAKE_SOURCE_DIR}/packaging)
set(PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
string(TIMESTAMP WUMPLET_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PKG_SRC}/org.wumplet.game.metainfo.xml.in ${PKG_OUT}/org.wumplet.game.metainfo.xml @ONLY)
set(WUMPLET_GZIPPED)
foreach(doc wumplet.6 wumplet-scores.8 changelog)
  add_custom_command(OUTPUT ${PKG_OUT}/${doc}.gz
    COMMAND gzip -9 -n -c ${PKG_SRC}/${doc} > ${PKG_OUT}/${doc}.gz
    DEPENDS ${PKG_SRC}/${doc} VERBATIM)
  list(APPEND WUMPLET_GZIPPED ${PKG_OUT}/${doc}.gz)
endforeach()
add_custom_target(wumplet_package_docs ALL DEPENDS ${WUMPLET_GZIPPED})

# ---- the game ----------------------------------------------------------------------------------
install(TARGETS wumplet_installed RUNTIME DESTINATION ${WUMPLET_INSTALL_GAMESDIR} COMPONENT game)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Data/ DESTINATION ${WUMPLET_INSTALL_DATADIR}/Data COMPONENT game)
install(FILES ${PKG_SRC}/org.wumplet.game.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${PKG_OUT}/org.wumplet.game.metainfo.xml DESTINATION share/metainfo COMPONENT game)
foreach(size ${WUMPLET_ICON_SIZES})
  install(FILES ${CMAKE_SOURCE_DIR}/Data/${WUMPLET_GAME_NUMBER}/appicon_${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME wumplet.png COMPONENT game)
endforeach()
install(FILES ${PKG_OUT}/wumplet.6.gz DESTINATION share/man/man6 COMPONENT game)
install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION share/doc/wumplet COMPONENT game)

# ---- the score server ------------------------------------------------------------------------
set(WUMPLET_COMPONENTS game)
if(TARGET wumplet-scores)
  list(APPEND WUMPLET_COMPONENTS scores)
  # The replay worker sits beside the server, where the server looks for it.
  install(TARGETS wumplet-scores wumplet-verify RUNTIME DESTINATION sbin COMPONENT scores)
  install(FILES ${PKG_SRC}/wumplet-scores.service DESTINATION lib/systemd/system COMPONENT scores)
  install(FILES ${PKG_OUT}/wumplet-scores.8.gz DESTINATION share/man/man8 COMPONENT scores)
  install(FILES ${PKG_SRC}/copyright ${PKG_OUT}/changelog.gz DESTINATION share/doc/wumplet-scores
          COMPONENT scores)
endif()

# ---- the framework for other games: headers, library, CMake and pkg-config files, reference ----
# (installed by packaging/Framework.cmake; here only what the Debian package adds)
if(TARGET zarnframe_reference)
  list(APPEND WUMPLET_COMPONENTS dev)
  install(FILES ${PKG_OUT}/changelog.gz DESTINATION ${ZARNFRAME_INSTALL_DOCDIR} COMPONENT dev)
endif()

# ---- Debian packages ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wumplet)
set(CPACK_PACKAGE_VENDOR "The Wumplet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${WUMPLET_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WUMPLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WUMPLET_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries the programs really link
set(CPACK_DEBIAN_GAME_PACKAGE_NAME wumplet)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_DESCRIPTION "small arcade game of running, jumping and stomping
Wumplet is a single-player 2-D arcade game. You run and jump along a looping
ring of ground columns with gaps, stomp walkers for combo points, kick their
shells, dodge bomb blasts and earn a one-hit shield. It has three
difficulties, redefinable keyboard and game-pad controls, local best-five and
last-five tables, and an online table served by wumplet-scores.")
set(CPACK_DEBIAN_SCORES_PACKAGE_NAME wumplet-scores)
set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SCORES_DESCRIPTION "online score table server for the Wumplet game
wumplet-scores answers the Wumplet game's score submissions over HTTP and
keeps, for each installation and difficulty, the online name, the best and
the latest score in an SQLite database, and ranks the bests that a replay of
the uploaded run reproduces (wumplet-verify, the game's own play step without
a window). A systemd unit runs it as an
unprivileged user with its database under /var/lib/wumplet-scores; it is not
enabled when the package is installed.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzarnframe-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# A static library: what it links must be installed for a game to link, headers included.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libglfw3-dev, libgl-dev, libopenal-dev, liblodepng-dev, libstb-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_DESCRIPTION "2-D game framework ZARNFrame (development files)
ZARNFrame is the small C++ game framework under the Wumplet game: a window
with a fixed-cadence main loop, drawing recorded as a command list and
replayed with OpenGL, sprite sheets and a bitmap font, keyboard, mouse and
controllers read through redefinable virtual keys, OpenAL sound effects and
streamed Ogg or WAV music, save files with check values and a scrambled
score exchange over HTTP.
.
This package holds the static library, its headers, a CMake package
(find_package(ZARNFrame)), a pkg-config file (zarnframe) and the API
reference in HTML.")
include(CPack)
