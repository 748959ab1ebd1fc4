# The capture room's library. Its plain formats, the trace, WAV and DRO, write
# with the C library alone and go into the browser's build too; the pictures
# need libpng and giflib, the screenshot the host's folders: those stay on
# the desktop.
set(QUELM_CAPTURE_PLAIN trace.cpp wav.cpp dro.cpp)

# quelm_capture_room(LIBRARIES...): the room whole, as quelm_machine_room
# makes the others; in the browser, its plain formats alone.
function(quelm_capture_room)
  if(EMSCRIPTEN)
    list(TRANSFORM QUELM_CAPTURE_PLAIN PREPEND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/"
         OUTPUT_VARIABLE sources)
    add_library(quelm_capture STATIC ${sources})
    target_link_libraries(quelm_capture PUBLIC quelm_game ${ARGN})
  else()
    quelm_machine_room(capture ${ARGN})
  endif()
endfunction()
