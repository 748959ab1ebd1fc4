# The machine layer, one static library a room (src/machine/README.md says
# what each holds). pc, audio and replay are plain C++ and go into every
# machine, the browser's too, and so do capture's plain formats
# (capture/capture.cmake); the other rooms need the operating system's files,
# libpng or giflib. scripts/check_includes.sh holds the rooms to the arrows
# below, and each room's files to its own build.
function(quelm_machine_room room)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/machine/${room}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$") # a machine's program, not its library
  add_library(quelm_${room} STATIC ${sources})
  target_link_libraries(quelm_${room} PUBLIC quelm_game ${ARGN})
endfunction()

include(${CMAKE_SOURCE_DIR}/src/machine/audio/fm_core.cmake)
include(${CMAKE_SOURCE_DIR}/src/machine/capture/capture.cmake)
quelm_machine_room(pc)
quelm_machine_room(audio)
quelm_fm_core(quelm_audio)
quelm_machine_room(replay quelm_pc)
# A replay names the version of the program that recorded it.
target_compile_definitions(quelm_replay PRIVATE QUELM_VERSION="${PROJECT_VERSION}")
if(EMSCRIPTEN)
  quelm_capture_room(quelm_pc quelm_audio)
  return() # web.cmake gives audio its FM core and takes it from here
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
find_package(GIF REQUIRED)
target_link_libraries(quelm_audio PUBLIC PkgConfig::ADPLUG)

quelm_machine_room(host quelm_pc)
quelm_capture_room(quelm_pc quelm_audio quelm_host PkgConfig::PNG GIF::GIF)
quelm_machine_room(replay_host quelm_pc quelm_host quelm_replay)
quelm_machine_room(headless quelm_capture quelm_replay)
quelm_machine_room(art quelm_headless)
# A live run's sender talks HTTP to the board through cpp-httplib, as the
# board answers it.
pkg_check_modules(LIVE_HTTP REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json 3 REQUIRED)
quelm_machine_room(live quelm_replay PkgConfig::LIVE_HTTP nlohmann_json::nlohmann_json)

# Everything but a machine with a screen of its own: what the headless
# programs, the tools and the tests link.
add_library(quelm_machine INTERFACE)
target_link_libraries(quelm_machine INTERFACE quelm_art quelm_headless quelm_live quelm_replay_host quelm_replay
                                              quelm_capture quelm_host quelm_audio quelm_pc)
