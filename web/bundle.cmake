# Bundles and minifies the page's modules with esbuild: page.js, the one script the page loads,
# with what it needs at once, and chunks of their own that it imports when first needed (at the
# end of a game, for a replay, or the board's where the host has one). esbuild's account of the
# bundle (META) says which file imports which and how, so that the site's build tells the
# chunks the page needs at once from those it loads later. The page's style sheet is minified
# beside them. The chunks take what they share with the page from page.js itself, which stays
# outside them (--external): esbuild would otherwise move the shared modules into a chunk that
# page.js imports at once, a request more before the first frame. The bundle's files of an
# earlier build are removed first, so that none is left behind.
#   cmake -DESBUILD=... -DENTRY=web/page.js -DSTYLE=web/style.css -DOUT=site-files -DMETA=bundle.json
#         -P bundle.cmake
file(GLOB scripts "${OUT}/*.js")
foreach(script ${scripts})
  get_filename_component(name ${script} NAME)
  if(NOT name MATCHES "^herd" AND NOT name STREQUAL "sw.js")
    file(REMOVE ${script})
  endif()
endforeach()
execute_process(
  COMMAND ${ESBUILD} ${ENTRY} --bundle --minify --format=esm --splitting --target=es2020
          --external:./page.js --outdir=${OUT} --entry-names=page --chunk-names=page-[name]-[hash]
          --log-level=warning --metafile=${META}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "esbuild could not bundle ${ENTRY}")
endif()
execute_process(
  COMMAND ${ESBUILD} ${STYLE} --minify --log-level=warning --outfile=${OUT}/style.css
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "esbuild could not minify ${STYLE}")
endif()
