# The product version: the project version plus its pre-release label, if any.
# Everything that shows a version (--version, the about dialog, the package, the
# AppStream release) takes it from here.
if(QUILLMARK_PRERELEASE)
  set(QUILLMARK_VERSION "${PROJECT_VERSION}-${QUILLMARK_PRERELEASE}")
  # Debian orders "~" before the release itself.
  set(QUILLMARK_DEBIAN_VERSION "${PROJECT_VERSION}~${QUILLMARK_PRERELEASE}")
else()
  set(QUILLMARK_VERSION "${PROJECT_VERSION}")
  set(QUILLMARK_DEBIAN_VERSION "${PROJECT_VERSION}")
endif()

set(QUILLMARK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${QUILLMARK_GENERATED_DIR}/quillmark_version.h @ONLY)
add_library(quillmark_version INTERFACE)
target_include_directories(quillmark_version INTERFACE ${QUILLMARK_GENERATED_DIR})
