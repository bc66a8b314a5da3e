# Script mode (cmake -P): builds the page with npm into DIST_DIR, then generates the C++ source of
# its files at OUTPUT. Without web/package.json the program embeds an empty page table.
if(EXISTS ${WEB_DIR}/package.json)
  if(NOT EXISTS ${WEB_DIR}/node_modules)
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB_DIR}
                    RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
    endif()
  endif()
  execute_process(COMMAND ${NPM} run build -- --outDir ${DIST_DIR} --emptyOutDir --logLevel warn
                  WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "the page build (npm run build) failed in ${WEB_DIR}")
  endif()
else()
  message(STATUS "No web/package.json: the program embeds no page files")
  file(REMOVE_RECURSE ${DIST_DIR})
endif()
execute_process(COMMAND ${NODE} ${GENERATOR} ${DIST_DIR} ${OUTPUT} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "generating the page file table failed")
endif()
file(TOUCH ${STAMP})
