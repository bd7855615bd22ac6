# cmake -DKVDATA=<kvdata> -DDATA_DIR=<dir> -DARCHIVE=<path> -DFOLDERS=<a;b> -P pack_folders.cmake
# Packs every file below the folders of DATA_DIR, in sorted order, into ARCHIVE.
set(files)
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE found RELATIVE ${DATA_DIR} ${DATA_DIR}/${folder}/*)
  list(APPEND files ${found})
endforeach()
# Half-written files of an interrupted generator are not data.
list(FILTER files EXCLUDE REGEX "\\.(new|tmp)$")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "pack_folders: nothing to pack in ${FOLDERS}")
endif()
execute_process(COMMAND ${KVDATA} pack ${ARCHIVE} ${files} WORKING_DIRECTORY ${DATA_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pack_folders: kvdata pack failed (${result})")
endif()
