# The update public key build setting (TUMBLORA_UPDATE_PUBKEY) in the form the program reads:
# base64 of a two-line minisign public-key file, "untrusted comment: minisign public key <ID>"
# and the key line. Accepted as given:
#   - the key line minisign prints and writes as the .pub file's second line ("RW…", 56 characters);
#   - the path of a minisign .pub file;
#   - base64 of such a file (what `tumblora-sign public-key` prints).
# Anything else stops the configuration with a message saying what is expected.
# As a script: cmake -DUPDATE_KEY=<value> -P UpdateKey.cmake prints the setting.

set(TUMBLORA_UPDATE_KEY_FORMS
  "the key line minisign prints (RW…, 56 characters), the path of a minisign .pub file, or base64 of that file")

# The key line of a public-key file's text, or "" when the text is not one.
function(_tumblora_key_line_of_file text out_var)
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(LENGTH lines count)
  set(line "")
  if(count EQUAL 2)
    list(GET lines 0 comment)
    list(GET lines 1 candidate)
    if(comment MATCHES "^untrusted comment: " AND candidate MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
      set(line "${candidate}")
    endif()
  endif()
  set(${out_var} "${line}" PARENT_SCOPE)
endfunction()

function(tumblora_update_key_setting value out_var)
  if(value STREQUAL "")
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  set(line "")
  # A relative path counts from the source folder, where make runs.
  get_filename_component(path "${value}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  if(value MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
    set(line "${value}")
  elseif(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(READ "${path}" text LIMIT 4096)
    _tumblora_key_line_of_file("${text}" line)
  elseif(value MATCHES "^[A-Za-z0-9+/]+=*$")
    # base64 reads the value from a pipe of its own (the value is checked to be base64 above).
    execute_process(COMMAND sh -c "printf '%s' \"$0\" | base64 -d" "${value}"
      OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_QUIET)
    if(failed EQUAL 0)
      _tumblora_key_line_of_file("${text}" line)
    endif()
  endif()
  # The line decodes to "Ed" (so it begins "RW" and one of Q, R, S, T), the key id (8 bytes) and
  # the Ed25519 key (32 bytes).
  string(LENGTH "${line}" length)
  if(NOT length EQUAL 56 OR NOT line MATCHES "^RW[QRST][A-Za-z0-9+/]+$")
    message(FATAL_ERROR "TUMBLORA_UPDATE_PUBKEY (UPDATE_PUBKEY) is not a minisign public key; give "
      "${TUMBLORA_UPDATE_KEY_FORMS}")
  endif()
  execute_process(COMMAND sh -c "printf '%s' \"$0\" | base64 -d | od -An -v -tx1 -j2 -N8" "${line}"
    OUTPUT_VARIABLE id_bytes RESULT_VARIABLE failed)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${id_bytes}")
  list(LENGTH bytes count)
  if(NOT failed EQUAL 0 OR NOT count EQUAL 8)
    message(FATAL_ERROR "TUMBLORA_UPDATE_PUBKEY: the key line cannot be decoded")
  endif()
  # minisign shows the id as a little-endian number.
  list(REVERSE bytes)
  string(REPLACE ";" "" id "${bytes}")
  string(TOUPPER "${id}" id)
  execute_process(
    COMMAND sh -c "printf 'untrusted comment: minisign public key %s\\n%s\\n' \"$0\" \"$1\" | base64 -w0"
            "${id}" "${line}"
    OUTPUT_VARIABLE setting RESULT_VARIABLE failed)
  if(NOT failed EQUAL 0)
    message(FATAL_ERROR "TUMBLORA_UPDATE_PUBKEY: the setting cannot be encoded")
  endif()
  set(${out_var} "${setting}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED UPDATE_KEY)
  tumblora_update_key_setting("${UPDATE_KEY}" setting)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${setting}")
endif()
