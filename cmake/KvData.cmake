# Build-time data steps on the kvdata tool.
#
# kv_pack_archive(<target> ARCHIVE <path.saf> WORKING_DIRECTORY <dir>
#                 FILES <relative paths...> [DEPENDS <files or targets>...])
#   Packs the files (named in the archive by their paths relative to the
#   working directory) into the archive whenever one of them changes, and
#   adds a custom target <target> (built by default) that makes it.
#
# kv_digest_header(...) comes from KvDigest.cmake. The base archive's chain:
#   kv_pack_archive(base_archive ARCHIVE ${KV_DATA_DIR}/zzzz.saf
#                   WORKING_DIRECTORY ${KV_DATA_DIR} FILES ... DEPENDS <generators>)
#   kv_digest_header(base_archive_digest HEADER base_archive_digest.h
#                    MACRO KV_BASE_ARCHIVE_DIGEST FILE ${KV_DATA_DIR}/zzzz.saf
#                    FIRST_BYTES 1048576 DEPENDS base_archive)
#   add_dependencies(<library that calls vfs_startup> base_archive_digest)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/KvDigest.cmake)

function(kv_pack_archive target)
  cmake_parse_arguments(arg "" "ARCHIVE;WORKING_DIRECTORY" "FILES;DEPENDS" ${ARGN})
  if(NOT arg_ARCHIVE OR NOT arg_WORKING_DIRECTORY OR NOT arg_FILES)
    message(FATAL_ERROR "kv_pack_archive: ARCHIVE, WORKING_DIRECTORY and FILES are required")
  endif()
  set(inputs)
  foreach(file ${arg_FILES})
    list(APPEND inputs ${arg_WORKING_DIRECTORY}/${file})
  endforeach()
  add_custom_command(OUTPUT ${arg_ARCHIVE}
    COMMAND kvdata pack ${arg_ARCHIVE} ${arg_FILES}
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
    DEPENDS kvdata ${inputs} ${arg_DEPENDS}
    COMMENT "Packing ${arg_ARCHIVE}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${arg_ARCHIVE})
endfunction()
