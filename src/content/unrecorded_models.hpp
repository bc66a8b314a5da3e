// Models in the content folder that no install record names: left by dropped records (a changed
// signing key, a toy gone from the catalogue, a file that failed its check) and by failed saves.
// They would count towards the cache limit for ever, so the library load deletes them.
#pragma once

#include "content/content.hpp"

namespace tumblora {

// Deletes every "*.glb" file directly in the content folder that neither an installed toy nor a
// running download uses. Call once the install records are restored; a library that cannot
// verify its records (unconfigured) must not call it.
void delete_unrecorded_models(Content& content);

}  // namespace tumblora
