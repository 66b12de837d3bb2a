# What `cmake --install` puts under the prefix, and the Debian package of it.
install(FILES man/mbrlist.8 man/mbrinval.8 man/mbrvalid.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(MBR_DOS)
  install(FILES ${CMAKE_BINARY_DIR}/dos/MBRLIST.COM ${CMAKE_BINARY_DIR}/dos/MBRINVAL.COM
                ${CMAKE_BINARY_DIR}/dos/MBRVALID.COM
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/dos)
endif()

set(CPACK_PACKAGE_NAME mbrtools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "mbrtools developers <mbrtools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list, invalidate and restore the bootable entries of an MBR partition table")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mbrlist prints the four partition entries of a disk's boot record as an
80-column box-drawn table. mbrinval makes every bootable entry unbootable by
swapping its boot-indicator and system-id bytes; mbrvalid swaps them back.
The disk is an image file or block device named by MBR_DISK, or the machine's
first fixed disk. The DOS builds of the three programs are included under
/usr/share/doc/mbrtools/dos.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
