# kv_library(NAME DEPS...): one static library per folder of the layout, made of
# every .cpp in the folder. Headers are included as "folder/name.h".
function(kv_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# kv_add_gtests(LIBS...): every *_test.cpp in the calling folder becomes its own
# test program; each TEST is its own ctest entry and so its own process, which
# is what the tests of process-wide state (log, options, clock) rely on.
function(kv_add_gtests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${folder}_${base})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARGN} kv_test_main GTest::gtest)
    # Tests that open windows share one X display, and some switch its mode
    # (fullscreen): they take turns, so none sees another's screen size.
    file(READ ${src} text)
    set(lock "")
    if(text MATCHES "velk_gl_window_open|velk_window_open_close_check|SDL_CreateWindow|SDL_INIT_VIDEO|velk_display_modes\\(")
      set(lock RESOURCE_LOCK x_display)
    endif()
    # Whole races on the default track run for minutes in the sanitizer
    # build; a test program that says so gets a longer limit.
    set(limit 300)
    if(text MATCHES "KV_LONG_TEST")
      set(limit 1200)
    endif()
    gtest_discover_tests(${exe}
      TEST_PREFIX "${folder}."
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${limit} ${lock})
  endforeach()
  # The tests' environment is set in ctest itself, which the test processes
  # inherit: a list in a discovered test's ENVIRONMENT property is split
  # apart by test discovery, and only its first entry would survive.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/kv_test_environment.cmake)
  file(WRITE ${env_file}
    "set(ENV{KV_TEST_DATA} [==[${KV_DATA_DIR}]==])\n"
    "set(ENV{KV_TEST_SOURCE} [==[${PROJECT_SOURCE_DIR}]==])\n"
    "set(ENV{LSAN_OPTIONS} [==[suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# kv_depends_on_data(PROGRAM... DATA TARGET...): each named program that
# exists builds after each generated-data target that exists (the data it
# reads when it runs).
function(kv_depends_on_data)
  cmake_parse_arguments(D "" "" "DATA" ${ARGN})
  foreach(program ${D_UNPARSED_ARGUMENTS})
    if(TARGET ${program})
      foreach(data ${D_DATA})
        if(TARGET ${data})
          add_dependencies(${program} ${data})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# kv_bench(NAME SOURCE LIBS... [DATA TARGET...]): a Google Benchmark program
# linked with LIBS. With DATA it reads the generated data folder (its path in
# KV_BENCH_DATA_DIR) and builds after those data targets.
function(kv_bench name source)
  cmake_parse_arguments(B "" "" "DATA" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${B_UNPARSED_ARGUMENTS} benchmark::benchmark)
  if(B_DATA)
    target_compile_definitions(${name} PRIVATE KV_BENCH_DATA_DIR="${KV_DATA_DIR}")
    kv_depends_on_data(${name} DATA ${B_DATA})
  endif()
endfunction()
