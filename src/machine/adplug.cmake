# The FM card's emulation: a core of Debian's libadplug. Tatsuyuki Satoh's
# core by default, a tenth of the Nuked core's cost and not told apart from it
# on the game's sounds; -DQUELM_FM_CORE=nuked builds the Nuked OPL3 core in.
set(QUELM_FM_CORE "tatsuyuki" CACHE STRING "libadplug's OPL core for the FM card: tatsuyuki or nuked")
set_property(CACHE QUELM_FM_CORE PROPERTY STRINGS tatsuyuki nuked)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
target_link_libraries(quelm_machine PUBLIC PkgConfig::ADPLUG)
if(QUELM_FM_CORE STREQUAL "nuked")
  target_compile_definitions(quelm_machine PRIVATE QUELM_FM_NUKED)
elseif(NOT QUELM_FM_CORE STREQUAL "tatsuyuki")
  message(FATAL_ERROR "QUELM_FM_CORE is tatsuyuki or nuked, not ${QUELM_FM_CORE}")
endif()
