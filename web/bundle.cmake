# Bundles and minifies the page's modules with esbuild: page.js, the one script the page loads,
# with what it needs at once, and chunks of their own (page-replay-*.js, page-keeping-*.js and
# the code they share) that it imports when first needed: at the end of a game, or for a replay.
# The bundle's files of an earlier build are removed first, so that none is left behind.
#   cmake -DESBUILD=... -DENTRY=web/page.js -DOUT=site-files -P bundle.cmake
file(GLOB scripts "${OUT}/*.js")
foreach(script ${scripts})
  get_filename_component(name ${script} NAME)
  if(NOT name MATCHES "^herd" AND NOT name STREQUAL "sw.js")
    file(REMOVE ${script})
  endif()
endforeach()
execute_process(
  COMMAND ${ESBUILD} ${ENTRY} --bundle --minify --format=esm --splitting --target=es2020
          --outdir=${OUT} --entry-names=page --chunk-names=page-[name]-[hash] --log-level=warning
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "esbuild could not bundle ${ENTRY}")
endif()
