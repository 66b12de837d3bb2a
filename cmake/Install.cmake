# What `cmake --install` puts under the prefix: the programs in sbin, as
# system administration tools, the manual pages, and the DOS programs as data.
install(FILES man/mbrlist.8 man/mbrinval.8 man/mbrvalid.8 man/mbrtrace.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The files the README links to, beside it as in the source tree.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")
if(MBR_DOS)
  install(FILES ${CMAKE_BINARY_DIR}/dos/MBRLIST.COM ${CMAKE_BINARY_DIR}/dos/MBRINVAL.COM
                ${CMAKE_BINARY_DIR}/dos/MBRVALID.COM
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mbrtools/dos)
endif()

# Bash completion: bash loads it by the program's name, so each program that is
# built gets a name in the folder, the others as links to the one file.
set(MBR_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completion/mbrtools.bash DESTINATION ${MBR_COMPLETION_DIR} RENAME mbrlist)
foreach(program mbrinval mbrvalid mbrtrace)
  if(TARGET ${program})
    install(CODE "file(CREATE_LINK mbrlist
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MBR_COMPLETION_DIR}/${program}\" SYMBOLIC)
      message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MBR_COMPLETION_DIR}/${program}\")")
  endif()
endforeach()
