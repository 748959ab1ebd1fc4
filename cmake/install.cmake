# What `cmake --install` puts where (CMAKE_INSTALL_PREFIX and DESTDIR
# honoured): the programs, each with its manual page; for the game, the
# desktop entry, the icons and the AppStream metainfo, all named by one
# reverse-DNS id.
include(GNUInstallDirs)

set(QUELM_APP_ID "org.quelm.quelm")
# The programs go in games/ under the system's prefixes, Debian's place for
# games (/usr/games and /usr/local/games are on every user's PATH), and in
# bin/ under any other: ~/.local/bin is on a user's PATH, ~/.local/games on
# nobody's.
set(QUELM_INSTALL_GAMESDIR "" CACHE PATH
    "Where the programs go, under the prefix (empty: games under /usr and /usr/local, else bin)")
if(QUELM_INSTALL_GAMESDIR)
  set(QUELM_GAMESDIR "${QUELM_INSTALL_GAMESDIR}")
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$")
  set(QUELM_GAMESDIR games)
else()
  set(QUELM_GAMESDIR bin)
endif()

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
  install(TARGETS ${program} RUNTIME DESTINATION ${QUELM_GAMESDIR})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.6)
    install(FILES man/${program}.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
  add_dependencies(quelm-programs ${program})
endforeach()

if(QUELM_SDL)
  # The desktop entry starts the installed program by its full path, which
  # does not depend on what the menu's PATH holds.
  if(IS_ABSOLUTE "${QUELM_GAMESDIR}")
    set(QUELM_INSTALLED_GAME "${QUELM_GAMESDIR}/quelm")
  else()
    set(QUELM_INSTALLED_GAME "${CMAKE_INSTALL_PREFIX}/${QUELM_GAMESDIR}/quelm")
  endif()
  string(REGEX REPLACE "quelm$" "quelm-replay" QUELM_INSTALLED_VIEWER "${QUELM_INSTALLED_GAME}")
  configure_file(desktop/quelm.desktop.in ${QUELM_APP_ID}.desktop @ONLY)
  # A .replay file is a type of its own (its glob and its first line), opened
  # by a second entry that the menu does not show: a double-click plays it.
  configure_file(desktop/quelm-replay.desktop.in ${QUELM_APP_ID}.replay.desktop @ONLY)
  configure_file(desktop/quelm.mime.xml.in ${QUELM_APP_ID}.xml @ONLY)
  configure_file(desktop/quelm.metainfo.xml.in ${QUELM_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.desktop
                ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.replay.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUELM_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # desktop/icons/<size>.png, as quelm-icons draws them.
  file(GLOB icons CONFIGURE_DEPENDS desktop/icons/*.png)
  foreach(icon IN LISTS icons)
    get_filename_component(size ${icon} NAME_WE)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUELM_APP_ID}.png)
  endforeach()

  # An install straight into a prefix (not staged in a DESTDIR for a package,
  # whose triggers do it) refreshes the MIME and desktop databases it wrote
  # into, so that a .replay file is known and opens in the viewer at once.
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      foreach(step "update-mime-database;share/mime" "update-desktop-database;share/applications")
        list(GET step 0 tool)
        list(GET step 1 folder)
        find_program(quelm_${tool} ${tool} NO_CACHE)
        if(quelm_${tool})
          message(STATUS "Refreshing: ${CMAKE_INSTALL_PREFIX}/${folder}")
          execute_process(COMMAND ${quelm_${tool}} ${CMAKE_INSTALL_PREFIX}/${folder}
                          RESULT_VARIABLE failed)
          if(failed)
            message(WARNING "${tool} ${CMAKE_INSTALL_PREFIX}/${folder} failed")
          endif()
        endif()
      endforeach()
    endif()
  ]])
endif()
