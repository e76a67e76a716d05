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
# For scripts that check what the build says about itself.
file(WRITE ${CMAKE_BINARY_DIR}/version.txt "${QUILLMARK_VERSION}\n")
