# Debian packages, built with `cpack -G DEB` in a configured build directory:
#   tarvik             the client, its manual page and shell completions
#   tarvik-devservice  the stand-in training service and its sample missions
# Each package depends on git, which both run, and on the shared libraries that
# dpkg-shlibdeps finds in its binaries (so dpkg-dev must be installed to package).

set(TARVIK_PACKAGE_MAINTAINER "tarvik developers <dev@tarvik.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARVIK_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL tarvik)
if(TARGET tarvik-devservice)
  list(APPEND CPACK_COMPONENTS_ALL devservice)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS git)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The first line of each description is the package's synopsis. (A package-wide
# CPACK_PACKAGE_DESCRIPTION_SUMMARY would be put in front of both.)
set(CPACK_DEBIAN_TARVIK_PACKAGE_NAME tarvik)
set(CPACK_DEBIAN_TARVIK_DESCRIPTION
  "command-line client for tarvik training missions
tarvik is the learner's client for a hosted training service that runs
missions: realistic software-engineering assignments carried out in a local
git repository, often beside an AI coding agent. It starts missions, asks the
simulated stakeholders, submits the work with redacted agent transcripts and
shows the graded report.")

set(CPACK_DEBIAN_DEVSERVICE_PACKAGE_NAME tarvik-devservice)
set(CPACK_DEBIAN_DEVSERVICE_DESCRIPTION
  "stand-in training service for trying tarvik locally
tarvik-devservice answers the tarvik client as the hosted training service
would, with a sample mission, so that the client can be tried, demonstrated
and tested on one machine without an account.")

include(CPack)
