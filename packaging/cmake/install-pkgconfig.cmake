# SPDX-License-Identifier: MIT
# Runs at install time: writes cidbox.pc for the prefix actually installed
# to (cmake --install --prefix, or /usr inside the Debian package), so the
# file names plain paths that pkg-config can recognise as system folders.
# Set by the caller: CIDBOX_PC_TEMPLATE, CIDBOX_PC_LIBDIR_REL,
# CIDBOX_PC_INCLUDEDIR_REL, PROJECT_VERSION.

set(CIDBOX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CIDBOX_PC_${kind}_REL}")
    set(CIDBOX_PC_${kind} "${CIDBOX_PC_${kind}_REL}")
  else()
    set(CIDBOX_PC_${kind} "\${prefix}/${CIDBOX_PC_${kind}_REL}")
  endif()
endforeach()

if(IS_ABSOLUTE "${CIDBOX_PC_LIBDIR_REL}")
  set(pc_dir "${CIDBOX_PC_LIBDIR_REL}/pkgconfig")
else()
  set(pc_dir "${CMAKE_INSTALL_PREFIX}/${CIDBOX_PC_LIBDIR_REL}/pkgconfig")
endif()
set(pc_file "${pc_dir}/cidbox.pc")

message(STATUS "Installing: $ENV{DESTDIR}${pc_file}")
file(READ "${CIDBOX_PC_TEMPLATE}" pc_text)
file(CONFIGURE OUTPUT "$ENV{DESTDIR}${pc_file}" CONTENT "${pc_text}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
