# The game's arithmetic must come out the same to the last bit as on Linux: float fields,
# expressions in x87 80-bit long double, no contraction into fused operations, no fast-math.
# The flags are checked here and the types in platform/windows/exact_arithmetic.cpp; either
# stops the build when it does not hold.
get_directory_property(options COMPILE_OPTIONS)
foreach(required -ffp-contract=off -fno-fast-math)
  if(NOT required IN_LIST options)
    message(FATAL_ERROR "The Windows build lacks ${required}: its game would not be the Linux one")
  endif()
endforeach()
string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${options}")
foreach(forbidden -ffast-math -Ofast -ffp-contract=fast -ffp-contract=on -funsafe-math-optimizations
    -mfpmath=387 -mlong-double-64 -mlong-double-128 -mfma)
  string(FIND "${flags}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The Windows build has ${forbidden}: its game would not be the Linux one")
  endif()
endforeach()
