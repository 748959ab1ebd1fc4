# The FM card's emulation: a core of Debian's libadplug (fm_core.cmake says which).
include(${CMAKE_CURRENT_LIST_DIR}/fm_core.cmake)
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
target_link_libraries(quelm_machine PUBLIC PkgConfig::ADPLUG)
quelm_fm_core(quelm_machine)
