# Which of libadplug's OPL cores plays the FM card, the same for the desktop
# and the browser builds: Tatsuyuki Satoh's by default, a tenth of the Nuked
# core's cost and not told apart from it on the game's sounds;
# -DQUELM_FM_CORE=nuked builds the Nuked OPL3 core in (opl.cpp).
set(QUELM_FM_CORE "tatsuyuki" CACHE STRING "libadplug's OPL core for the FM card: tatsuyuki or nuked")
set_property(CACHE QUELM_FM_CORE PROPERTY STRINGS tatsuyuki nuked)
if(NOT QUELM_FM_CORE MATCHES "^(tatsuyuki|nuked)$")
  message(FATAL_ERROR "QUELM_FM_CORE is tatsuyuki or nuked, not ${QUELM_FM_CORE}")
endif()

function(quelm_fm_core target)
  if(QUELM_FM_CORE STREQUAL "nuked")
    target_compile_definitions(${target} PRIVATE QUELM_FM_NUKED)
  endif()
endfunction()
