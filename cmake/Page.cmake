# The page: `npm run build` in web/ (into this build folder, so build folders never share output)
# whenever its sources change, then a generated C++ source holding every built file
# Brotli-compressed, compiled into the library tumblora_page_files.
find_program(NODE_PROGRAM node REQUIRED)
find_program(NPM_PROGRAM npm REQUIRED)

set(TUMBLORA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(page_dist ${PROJECT_BINARY_DIR}/page/dist)
set(page_source ${PROJECT_BINARY_DIR}/generated/embedded_page_files.cpp)
set(page_stamp ${PROJECT_BINARY_DIR}/page/page.stamp)

file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS
  ${TUMBLORA_WEB_DIR}/src/* ${TUMBLORA_WEB_DIR}/public/* ${TUMBLORA_WEB_DIR}/*.html
  ${TUMBLORA_WEB_DIR}/*.json ${TUMBLORA_WEB_DIR}/*.js ${TUMBLORA_WEB_DIR}/*.mjs
  ${TUMBLORA_WEB_DIR}/*.ts)
list(FILTER page_inputs EXCLUDE REGEX "/node_modules/|/dist/|/test-results/")

add_custom_command(
  OUTPUT ${page_stamp}
  BYPRODUCTS ${page_source}
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${TUMBLORA_WEB_DIR} -DDIST_DIR=${page_dist}
          -DOUTPUT=${page_source} -DSTAMP=${page_stamp} -DNODE=${NODE_PROGRAM} -DNPM=${NPM_PROGRAM}
          -DGENERATOR=${PROJECT_SOURCE_DIR}/cmake/page-table.mjs
          -P ${PROJECT_SOURCE_DIR}/cmake/BuildPage.cmake
  DEPENDS ${page_inputs} ${PROJECT_SOURCE_DIR}/cmake/page-table.mjs
          ${PROJECT_SOURCE_DIR}/cmake/BuildPage.cmake
  COMMENT "Building the page and embedding its files"
  VERBATIM)
add_custom_target(tumblora_page DEPENDS ${page_stamp})

add_library(tumblora_page_files STATIC ${page_source})
add_dependencies(tumblora_page_files tumblora_page)
target_link_libraries(tumblora_page_files PUBLIC tumblora_context)
# Where the built page lands, for programs that show it without the embedded table.
set(TUMBLORA_PAGE_DIST ${page_dist})
