# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)

# The simulation relies on ODE's double precision.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${ODE_INCLUDE_DIRS})
check_cxx_source_compiles("
#include <ode/ode.h>
static_assert(sizeof(dReal) == sizeof(double), \"ODE must be built in double precision\");
int main() { return 0; }" KV_ODE_IS_DOUBLE)
unset(CMAKE_REQUIRED_INCLUDES)
if(NOT KV_ODE_IS_DOUBLE)
  message(FATAL_ERROR "ODE is not built in double precision (install Debian's libode-dev)")
endif()

if(KV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
