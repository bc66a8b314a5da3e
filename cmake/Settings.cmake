# Build settings: addresses and keys of the services the program talks to. They are cache variables
# so a release build can set its own; the defaults are the production values.
set(TUMBLORA_UPDATE_HOST "https://updates.tumblora.app" CACHE STRING "Base address of the update server")
set(TUMBLORA_UPDATE_PUBKEY "" CACHE STRING "Update signing public key (base64 of a minisign public-key file)")
set(TUMBLORA_ANALYTICS_URL "https://analytics.tumblora.app/capture/" CACHE STRING "Analytics capture endpoint")
set(TUMBLORA_ANALYTICS_KEY "" CACHE STRING "Analytics project key")
set(TUMBLORA_SUPPORT_URL "https://forms.tumblora.app/submit" CACHE STRING "Support form service endpoint")
