# Debian packages built by `cpack -G DEB` in the build folder:
#   cidbox-kit     the driver library, the cidbox command, the three programs,
#                  desktop entries, icons, metainfo, manual page ("runtime")
#   libcidbox-dev  header, libcidbox.so link, pkg-config file, CMake package
#                  ("development"); depends on cidbox-kit of the same version
# The dependencies on system libraries are computed by dpkg-shlibdeps.
# Each description's first line is its package's synopsis; the empty
# CPACK_PACKAGE_DESCRIPTION_SUMMARY keeps CPack from putting the project's
# description in front of both, the closing newline from trimming the last
# line.

set(CIDBOX_PACKAGE_MAINTAINER "cidbox kit developers <cidbox-kit@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(CIDBOX_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cidbox-kit)
set(CPACK_PACKAGE_VENDOR "cidbox kit developers")
set(CPACK_PACKAGE_CONTACT "${CIDBOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
# Packages install to /usr whatever prefix the build folder was configured
# for; the programs find the library through their $ORIGIN-relative RUNPATH.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CIDBOX_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CIDBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cidbox-kit declares libcidbox.so.1 in its shlibs file, so packages built
# against it later get a versioned dependency on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME cidbox-kit)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION comm)
# Qt loads its window-system plugin at run time, which dpkg-shlibdeps cannot
# see; Chinese texts need a font with Han glyphs.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"caller-ID receiver box kit: driver library, test tool and demos
Tools for a caller-ID receiver box that watches one, two, four or sixteen
telephone lines and reports the calling number of each incoming call.
 - Test, the test tool: logs every calling number and box error;
 - dial and lineview, two small demonstration windows;
 - the cidbox command, to watch any box from a terminal and to drive the
   simulated box;
 - libcidbox.so.1, the driver library, with a simulated box and a voice-modem
   backend.
")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcidbox-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"development files of the caller-ID box driver library
The C header cidbox.h with the five operations of the caller-ID box, the
libcidbox.so link, a pkg-config file (pkg-config --cflags --libs cidbox) and
a CMake package (find_package(cidbox), target cidbox::cidbox).
")

include(CPack)
