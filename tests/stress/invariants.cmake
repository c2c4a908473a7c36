# The invariants checker and the session player, shared by the stress tests and the fuzz target.
set(HERD_INVARIANTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/invariants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session.cpp
)
if(NOT TARGET herd_invariants)
  add_library(herd_invariants STATIC ${HERD_INVARIANTS_SOURCES})
  target_link_libraries(herd_invariants PUBLIC herd_game herd_memory)
endif()
