# The Debian package: the bundle under /opt/brellix, a command in /usr/bin that starts it, and
# the dependencies the build's binaries and the agent need. `scripts/package` builds it.
set(INSTALLER_PACKAGE_NAME "brellix-agent-installer")
set(INSTALLER_PACKAGE_BUNDLE "opt/brellix/${INSTALLER_EXECUTABLE}.app")
set(INSTALLER_PACKAGE_COMMAND "usr/bin/${INSTALLER_PACKAGE_NAME}")
set(_doc "usr/share/doc/${INSTALLER_PACKAGE_NAME}")
set(_staging "${CMAKE_BINARY_DIR}/packaging")

# On macOS the bundle as built, whole; scripts/package-macos deploys Qt into it, signs and packs it.
if(APPLE)
    install(TARGETS ${INSTALLER_EXECUTABLE} BUNDLE DESTINATION . COMPONENT installer)
    install(TARGETS installer_wizard installer_command_line LIBRARY
            DESTINATION "${INSTALLER_EXECUTABLE}.app/Contents/PlugIns" COMPONENT installer)
    return()
endif()

# Two packages: the installer with its command line (QtCore only, what a server needs), and the
# wizard's module with the Qt GUI libraries it links, depending on the first.
set(INSTALLER_WIZARD_PACKAGE_NAME "${INSTALLER_PACKAGE_NAME}-wizard")

# The binaries as targets, so that the package gets them stripped; the rest of the bundle as built.
install(DIRECTORY "${INSTALLER_BUNDLE_DIR}/" DESTINATION "${INSTALLER_PACKAGE_BUNDLE}"
        USE_SOURCE_PERMISSIONS COMPONENT installer
        PATTERN "Contents/MacOS" EXCLUDE PATTERN "Contents/PlugIns" EXCLUDE)
install(TARGETS ${INSTALLER_EXECUTABLE} RUNTIME
        DESTINATION "${INSTALLER_PACKAGE_BUNDLE}/Contents/MacOS" COMPONENT installer)
install(TARGETS installer_command_line LIBRARY
        DESTINATION "${INSTALLER_PACKAGE_BUNDLE}/Contents/PlugIns" COMPONENT installer)
install(TARGETS installer_wizard LIBRARY
        DESTINATION "${INSTALLER_PACKAGE_BUNDLE}/Contents/PlugIns" COMPONENT wizard)

# Starts the bundle's executable relative to where it lies, so that it also works in an unpacked
# copy of the package, under this command's name (bash's exec -a): the program's messages and
# --help use it.
file(MAKE_DIRECTORY "${_staging}")
file(REMOVE "${_staging}/${INSTALLER_PACKAGE_NAME}")
file(WRITE "${_staging}/${INSTALLER_PACKAGE_NAME}"
     "#!/bin/bash\n"
     "exec -a \"$0\" \"$(dirname \"$(readlink -f \"$0\")\")/../../${INSTALLER_PACKAGE_BUNDLE}/Contents/MacOS/${INSTALLER_EXECUTABLE}\" \"$@\"\n")
install(PROGRAMS "${_staging}/${INSTALLER_PACKAGE_NAME}" DESTINATION usr/bin COMPONENT installer)

# The manual page from the program's own --help (synopsis, options, settings, exit statuses) and
# the template's other sections.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
    OUTPUT "${_staging}/${INSTALLER_PACKAGE_NAME}.1"
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/manpage.py"
            "${CMAKE_CURRENT_LIST_DIR}/brellix-agent-installer.1.in"
            $<TARGET_FILE:${INSTALLER_EXECUTABLE}> "${PROJECT_VERSION}"
            "${_staging}/${INSTALLER_PACKAGE_NAME}.1"
    DEPENDS ${INSTALLER_EXECUTABLE} "${CMAKE_CURRENT_LIST_DIR}/manpage.py"
            "${CMAKE_CURRENT_LIST_DIR}/brellix-agent-installer.1.in"
    COMMENT "Making the manual page from --help" VERBATIM)

# Debian wants these compressed with no time stamp in them.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${_staging}/changelog" @ONLY)
add_custom_command(
    OUTPUT "${_staging}/changelog.gz" "${_staging}/${INSTALLER_PACKAGE_NAME}.1.gz"
    COMMAND ${GZIP_PROGRAM} -9nkf "${_staging}/changelog" "${_staging}/${INSTALLER_PACKAGE_NAME}.1"
    DEPENDS "${_staging}/changelog" "${_staging}/${INSTALLER_PACKAGE_NAME}.1"
    COMMENT "Compressing the package's changelog and manual page")
add_custom_target(package_documents ALL
    DEPENDS "${_staging}/changelog.gz" "${_staging}/${INSTALLER_PACKAGE_NAME}.1.gz")
set(_readable PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(_component installer wizard)
    set(_name "${INSTALLER_PACKAGE_NAME}")
    if(_component STREQUAL "wizard")
        set(_name "${INSTALLER_WIZARD_PACKAGE_NAME}")
    endif()
    install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${_staging}/changelog.gz"
            DESTINATION "usr/share/doc/${_name}" ${_readable} COMPONENT ${_component})
    file(READ "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" _overrides)
    string(REPLACE "${INSTALLER_PACKAGE_NAME}:" "${_name}:" _overrides "${_overrides}")
    file(WRITE "${_staging}/lintian-overrides-${_component}" "${_overrides}")
    install(FILES "${_staging}/lintian-overrides-${_component}"
            DESTINATION usr/share/lintian/overrides RENAME "${_name}" ${_readable}
            COMPONENT ${_component})
endforeach()
install(FILES "${_staging}/${INSTALLER_PACKAGE_NAME}.1.gz" DESTINATION usr/share/man/man1
        ${_readable} COMPONENT installer)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/brellix-agent-installer.bash-completion"
        DESTINATION usr/share/bash-completion/completions RENAME "${INSTALLER_PACKAGE_NAME}"
        ${_readable} COMPONENT installer)
# The result file's JSON Schema, for the programs that read --result-json.
install(FILES "${PROJECT_SOURCE_DIR}/resources/result.schema.json"
        DESTINATION "usr/share/${INSTALLER_PACKAGE_NAME}" ${_readable} COMPONENT installer)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL installer wizard)
set(CPACK_PACKAGE_NAME "${INSTALLER_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Brellix")
set(CPACK_PACKAGE_CONTACT "Brellix support <support@brellix.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_DEBIAN_INSTALLER_PACKAGE_NAME "${INSTALLER_PACKAGE_NAME}")
set(CPACK_DEBIAN_WIZARD_PACKAGE_NAME "${INSTALLER_WIZARD_PACKAGE_NAME}")
set(CPACK_COMPONENT_INSTALLER_DESCRIPTION "installer of the Brellix Data Extractor Agent\n\
Installs the Brellix Data Extractor Agent, a Java background service, for the\n\
user who runs it and registers it with systemd's per-user manager, unattended\n\
for scripts and fleet tools: install, check, uninstall and status, with a\n\
result file a program can read. Needs no display: the wizard is in\n\
brellix-agent-installer-wizard.")
set(CPACK_COMPONENT_WIZARD_DESCRIPTION "installation wizard of the Brellix Data Extractor Agent\n\
The window of brellix-agent-installer: started without options where there\n\
is a display, it asks for the settings page by page and installs the agent.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brellix.example/agent")
# Qt 6 and libplist++ as each package's binaries link them: QtCore only for the installer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The installer checks javac at start, and the agent needs a runtime of the release it is built for.
set(CPACK_DEBIAN_INSTALLER_PACKAGE_DEPENDS
    "default-jdk-headless (>= 2:1.${INSTALLER_AGENT_JAVA_RELEASE}) | java${INSTALLER_AGENT_JAVA_RELEASE}-sdk-headless, lsof, procps")
set(CPACK_DEBIAN_INSTALLER_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_INSTALLER_PACKAGE_SUGGESTS "${INSTALLER_WIZARD_PACKAGE_NAME}")
set(CPACK_DEBIAN_INSTALLER_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/prerm")
set(CPACK_DEBIAN_INSTALLER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_WIZARD_PACKAGE_DEPENDS "${INSTALLER_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_WIZARD_PACKAGE_SECTION "admin")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
