# QUELM in a web browser: the game on the browser machine, compiled to
# WebAssembly by Debian's emscripten. scripts/web.sh configures it (emcmake)
# with the adplug source package it fetched, and builds build/web/.
set(QUELM_ADPLUG_SOURCE "" CACHE PATH "Debian's adplug source package, unpacked")
set(QUELM_WEB_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where index.html, .js and .wasm go")
if(NOT EXISTS "${QUELM_ADPLUG_SOURCE}/src/nukedopl.c")
  message(FATAL_ERROR "QUELM_ADPLUG_SOURCE must name the unpacked adplug source (scripts/web.sh fetches it)")
endif()

# The FM card's emulation: the same libadplug core as the desktop build
# (fm_core.cmake), from its source, where the shared renderer finds it as the
# installed library's headers.
enable_language(C)
if(QUELM_FM_CORE STREQUAL "nuked")
  set(QUELM_WEB_OPL_HEADERS nukedopl.h)
  set(QUELM_WEB_OPL_SOURCES src/nukedopl.c)
else()
  set(QUELM_WEB_OPL_HEADERS temuopl.h opl.h fmopl.h)
  set(QUELM_WEB_OPL_SOURCES src/temuopl.cpp src/fmopl.c)
endif()
foreach(h ${QUELM_WEB_OPL_HEADERS})
  file(COPY "${QUELM_ADPLUG_SOURCE}/src/${h}" DESTINATION "${CMAKE_BINARY_DIR}/adplug-include/adplug")
endforeach()
list(TRANSFORM QUELM_WEB_OPL_SOURCES PREPEND "${QUELM_ADPLUG_SOURCE}/")
add_library(quelm_web_opl STATIC ${QUELM_WEB_OPL_SOURCES})
target_compile_options(quelm_web_opl PRIVATE -w) # not our code: its warnings are its own
target_include_directories(quelm_web_opl SYSTEM PUBLIC "${CMAKE_BINARY_DIR}/adplug-include"
                                         PRIVATE "${CMAKE_BINARY_DIR}/adplug-include/adplug")

target_link_libraries(quelm_audio PUBLIC quelm_web_opl)

# The browser's machine, over the rooms the browser takes (rooms.cmake): pc,
# audio and replay whole, and capture's plain formats (the trace).
file(GLOB QUELM_WEB_SOURCES CONFIGURE_DEPENDS src/machine/web/*.cpp)
list(REMOVE_ITEM QUELM_WEB_SOURCES ${CMAKE_SOURCE_DIR}/src/machine/web/web_main.cpp)
add_library(quelm_web_machine STATIC ${QUELM_WEB_SOURCES})
target_link_libraries(quelm_web_machine PUBLIC quelm_game quelm_pc quelm_audio quelm_capture
                                               quelm_replay)

# The browser's side, in emscripten library files by job.
file(GLOB QUELM_WEB_LIBS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/machine/web/*.js)
set(QUELM_WEB_LIB_OPTIONS "")
foreach(lib ${QUELM_WEB_LIBS})
  list(APPEND QUELM_WEB_LIB_OPTIONS "SHELL:--js-library \"${lib}\"")
endforeach()
set(QUELM_WEB_SHELL "${CMAKE_SOURCE_DIR}/src/machine/web/shell.html")
# A page: index.html for the game, bench.html for the heaviest frame's cost.
# idle() is the game's one wait: Asyncify lets it give the page back to the
# browser in the middle of the game's loops and come back to them.
function(quelm_web_page target name)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE quelm_web_machine)
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_IMPORTS=quelm_sleep -sASYNCIFY_STACK_SIZE=16384 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web
    -sMINIFY_HTML=0 # its minifier is not in Debian
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_quelm_replay_check,_quelm_replay_claimed -sEXPORTED_RUNTIME_METHODS=addRunDependency,removeRunDependency,FS
    ${QUELM_WEB_LIB_OPTIONS} --shell-file "${QUELM_WEB_SHELL}")
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".html" RUNTIME_OUTPUT_DIRECTORY "${QUELM_WEB_DIR}"
    LINK_DEPENDS "${QUELM_WEB_LIBS};${QUELM_WEB_SHELL}")
endfunction()

quelm_web_page(quelm_web index src/machine/web/web_main.cpp)
quelm_web_page(quelm_web_bench bench tests/web/heaviest_frame_page.cpp)
target_include_directories(quelm_web_bench PRIVATE tests)

