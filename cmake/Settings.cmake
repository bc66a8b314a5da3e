# Build settings: addresses and keys of the services the program talks to. They are cache variables
# so a release build can set its own; the defaults are the production values.
set(TUMBLORA_UPDATE_HOST "https://updates.tumblora.app" CACHE STRING "Base address of the update server")
set(TUMBLORA_UPDATE_PUBKEY "" CACHE STRING
  "Update signing public key: minisign's key line (RW…), the path of its .pub file, or base64 of that file")
include(${CMAKE_CURRENT_LIST_DIR}/UpdateKey.cmake)
tumblora_update_key_setting("${TUMBLORA_UPDATE_PUBKEY}" update_key_setting)
# What the program is built with (base64 of the public-key file); the release scripts read it.
set(TUMBLORA_UPDATE_PUBKEY_SETTING "${update_key_setting}" CACHE INTERNAL "")
set(TUMBLORA_ANALYTICS_URL "https://analytics.tumblora.app/i/v0/e/" CACHE STRING "Analytics capture endpoint")
set(TUMBLORA_ANALYTICS_KEY "" CACHE STRING "Analytics project key (issued by the analytics service; set by release builds)")
set(TUMBLORA_SUPPORT_URL "https://forms.tumblora.app/ajax/support@tumblora.app" CACHE STRING "Support form service endpoint")
set(TUMBLORA_SUPPORT_PAGE_URL "https://tumblora.app/support" CACHE STRING "Support web page, sent as the Referer")
