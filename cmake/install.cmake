# What `cmake --install` puts where (CMAKE_INSTALL_PREFIX and DESTDIR
# honoured): the programs in <prefix>/games, Debian's place for games, each with
# its manual page; for the game, the desktop entry, the icons and the AppStream
# metainfo, all named by one reverse-DNS id.
include(GNUInstallDirs)

set(QUELM_APP_ID "org.quelm.quelm")
set(QUELM_INSTALL_GAMESDIR "games" CACHE PATH "Where the programs go, under the prefix")

# The programs a player gets, one line each, and man/<name>.6 when it is written
# (lintian asks for one; tests/install/files.txt lists what an install holds).
# Each must be a target by the time this file is included. `quelm-programs`
# builds just these (./play).
set(QUELM_PROGRAMS
  quelm
  quelm-board
  quelm-replay
  quelm-sim
)
if(NOT QUELM_SDL)
  list(REMOVE_ITEM QUELM_PROGRAMS quelm quelm-replay) # no window without SDL
endif()

add_custom_target(quelm-programs)
foreach(program IN LISTS QUELM_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${QUELM_INSTALL_GAMESDIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.6)
    install(FILES man/${program}.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
  add_dependencies(quelm-programs ${program})
endforeach()

if(QUELM_SDL)
  # The desktop entry starts the installed program by its full path: a prefix
  # such as ~/.local puts its games folder on nobody's PATH.
  if(IS_ABSOLUTE "${QUELM_INSTALL_GAMESDIR}")
    set(QUELM_INSTALLED_GAME "${QUELM_INSTALL_GAMESDIR}/quelm")
  else()
    set(QUELM_INSTALLED_GAME "${CMAKE_INSTALL_PREFIX}/${QUELM_INSTALL_GAMESDIR}/quelm")
  endif()
  configure_file(desktop/quelm.desktop.in ${QUELM_APP_ID}.desktop @ONLY)
  configure_file(desktop/quelm.metainfo.xml.in ${QUELM_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # desktop/icons/<size>.png, as quelm-icons draws them.
  file(GLOB icons CONFIGURE_DEPENDS desktop/icons/*.png)
  foreach(icon IN LISTS icons)
    get_filename_component(size ${icon} NAME_WE)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUELM_APP_ID}.png)
  endforeach()
endif()
