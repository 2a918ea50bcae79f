message(FATAL_ERROR "Debian packages are made from a build configured with -DCMAKE_INSTALL_PREFIX=/usr")
