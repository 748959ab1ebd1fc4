# The FM card's emulation: the Nuked OPL3 core of Debian's libadplug.
pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
target_link_libraries(quelm_machine PUBLIC PkgConfig::ADPLUG)
