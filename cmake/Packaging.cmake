# The Debian package, made by CPack from what `cmake --install` puts in
# place (scripts/package.sh). Its dependencies are read from the program by
# dpkg-shlibdeps, not listed here.
set(TALVEK_MAINTAINER "The TALVEK developers <talvek@example.org>" CACHE STRING
  "Who answers for the package")

# The documents Debian asks of every package, compressed as it asks.
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(package_documents ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/talvek)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvek)
set(CPACK_PACKAGE_VENDOR "The TALVEK developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "teslameter with a coil on the sound card's LINE IN")
# The long description; CPack puts the summary before it and indents it.
set(CPACK_PACKAGE_DESCRIPTION
  "TALVEK records one short block after another from the sound card's LINE IN,
takes the RMS of the first channel, scales it into a reading and shows it on
a large analog needle meter and a digital panel that chooses among six ranges
by itself. It also measures as a voltmeter or ammeter, measures the signal's
frequency and keeps a record of the readings in a CSV file. Czech interface.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALVEK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TALVEK_HOMEPAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# It records through a sound server when there is one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
