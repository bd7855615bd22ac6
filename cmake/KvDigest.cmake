# kv_digest_header(<target> HEADER <name.h> MACRO <NAME> FILE <path>
#                  [FIRST_BYTES <n>] [DEPENDS <files or targets>...])
#
# Generates ${PROJECT_BINARY_DIR}/generated/<name.h> at build time with
#   #define <NAME> "<40 lowercase hex digits>"
# the RIPEMD-160 of the file (or of its first n bytes), computed by kvdata,
# and a custom target <target> that makes it. A library whose code includes
# the header adds add_dependencies(<library> <target>). DEPENDS names what
# makes the file (a data step's target or output), so the digest always
# follows the data that ships. For the base archive:
#   kv_digest_header(base_archive_digest HEADER base_archive_digest.h
#                    MACRO KV_BASE_ARCHIVE_DIGEST FILE ${KV_DATA_DIR}/zzzz.saf
#                    FIRST_BYTES 1048576 DEPENDS <pack step>)
include_guard(GLOBAL)

function(kv_digest_header target)
  cmake_parse_arguments(arg "" "HEADER;MACRO;FILE;FIRST_BYTES" "DEPENDS" ${ARGN})
  if(NOT arg_HEADER OR NOT arg_MACRO OR NOT arg_FILE)
    message(FATAL_ERROR "kv_digest_header: HEADER, MACRO and FILE are required")
  endif()
  set(out ${PROJECT_BINARY_DIR}/generated/${arg_HEADER})
  add_custom_command(OUTPUT ${out}
    COMMAND kvdata digest-header ${out} ${arg_MACRO} ${arg_FILE} ${arg_FIRST_BYTES}
    DEPENDS kvdata ${arg_FILE} ${arg_DEPENDS}
    COMMENT "Digest of ${arg_FILE} into ${arg_HEADER}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out})
endfunction()
