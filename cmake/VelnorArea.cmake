# One static library per area, made of every .cpp below its folder.
#   velnor_area(<target> [QT] LINK <libs...>)
# QT turns on moc for areas that declare QObjects.
set(VELNOR_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

# Unity build for one target (see VELNOR_UNITY_BUILD). Its .cpp files share a translation unit
# with their neighbours, so file-local names (anonymous namespaces, statics, using-directives)
# must be unique within the target: give helpers distinct names, or move a helper two files
# need into one shared place. A file that truly cannot share sets the source property
# SKIP_UNITY_BUILD_INCLUSION, with the reason beside it.
function(velnor_unity target)
  if(VELNOR_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VELNOR_UNITY_BATCH_SIZE})
    # The compiler takes every .cpp included by a unity file for a header, and would flag each
    # class of a .cpp that holds a member of a file-local type.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A kernel's path for wider vector lanes lives in a file named for its instruction set
# (BlurAvx2.cpp, NeuralKernelsAvx2Fma.cpp, BlurAvx512.cpp, BlurAvx512Vnni.cpp), which alone is
# built for it; the kernel calls it only where Support/ProcessorFeatures says the processor has it.
# No other file asks the compiler for wider lanes (scripts/check-layers holds this).
function(velnor_instruction_set_files sources)
  foreach(source IN LISTS sources)
    if(source MATCHES "Avx512Vnni\\.cpp$")
      set(flags -mavx512f -mavx512bw -mavx512vnni)
    elseif(source MATCHES "Avx512Vbmi\\.cpp$")
      set(flags -mavx512f -mavx512bw -mavx512vbmi)
    elseif(source MATCHES "Avx512\\.cpp$")
      set(flags -mavx512f -mavx512bw)
    elseif(source MATCHES "Avx2Fma\\.cpp$")
      set(flags -mavx2 -mfma)
    elseif(source MATCHES "Avx2\\.cpp$")
      set(flags -mavx2)
    else()
      continue()
    endif()
    set_property(SOURCE "${source}" APPEND PROPERTY COMPILE_OPTIONS ${flags})
  endforeach()
endfunction()

function(velnor_area target)
  cmake_parse_arguments(AREA "QT" "" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # An area whose code is all in headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    string(REGEX REPLACE "(PUBLIC|PRIVATE)" "INTERFACE" links "${AREA_LINK}")
    target_link_libraries(${target} ${links})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  velnor_instruction_set_files("${cpp_sources}")
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${VELNOR_WARNINGS})
  velnor_unity(${target})
  if(AREA_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  target_link_libraries(${target} ${AREA_LINK})
endfunction()

# One test executable per test folder; every TEST becomes its own CTest test.
#   velnor_test(<name> [QT] [SERIAL] LINK <libs...> [LABELS <labels>] [LOCKS <resources>]
#               [SOURCES <files...>])
# LOCKS names shared resources ("x11", "pulse") that tests of this executable must not
# use at the same time as other tests holding the same lock (ctest runs in parallel).
# SERIAL runs each test alone: real-time recordings miss frames when other tests load
# the cores.
# Without SOURCES the executable takes every .cpp and .h of the folder that no earlier
# velnor_test(... SOURCES) or velnor_test_program of the folder took. A folder whose tests
# need other locks or libraries (a desktop, a real recording, a sanitizer) names those files
# in a SOURCES executable of their own, before the folder's main one.
function(velnor_test_claim)
  get_directory_property(made VELNOR_TEST_FOLDER_TARGET)
  if(made)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: name files for their own executable before ${made}, which takes the rest")
  endif()
  foreach(file IN LISTS ARGN)
    get_filename_component(path "${file}" ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY VELNOR_TEST_CLAIMED "${path}")
  endforeach()
endfunction()

# A helper program that a folder's tests start (a process to kill, a probe without a usable
# session): built from one file beside the tests, which the test executable does not take.
#   velnor_test_program(<name> <source> [LINK <libs...>])
function(velnor_test_program name source)
  cmake_parse_arguments(P "" "" "LINK" ${ARGN})
  velnor_test_claim(${source})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${P_LINK})
endfunction()

function(velnor_test name)
  cmake_parse_arguments(T "QT;SERIAL" "" "LINK;LABELS;LOCKS;SOURCES" ${ARGN})
  if(T_SOURCES)
    velnor_test_claim(${T_SOURCES})
    set(sources ${T_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    get_directory_property(claimed VELNOR_TEST_CLAIMED)
    if(claimed)
      list(REMOVE_ITEM sources ${claimed})
    endif()
    set_property(DIRECTORY PROPERTY VELNOR_TEST_FOLDER_TARGET ${name})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VELNOR_WARNINGS} ${VELNOR_TEST_OPTIMIZE})
  velnor_unity(${name})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  target_link_libraries(${name} PRIVATE velnor_testsupport ${T_LINK} GTest::gmock)
  # Folders the tests read; compiled in, since a list-valued ENVIRONMENT does not survive
  # test discovery.
  target_compile_definitions(${name} PRIVATE
    VELNOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VELNOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELNOR_BUILD_DIR="${PROJECT_BINARY_DIR}")
  # Empty values would shift the property list, so only set what was given.
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  # A serial test runs alone and needs no lock. Only the first lock of several reaches the
  # test: test discovery spreads a list value over the property list, which once swallowed
  # RUN_SERIAL behind it.
  if(T_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  elseif(T_LOCKS)
    list(GET T_LOCKS 0 lock)
    list(APPEND properties RESOURCE_LOCK "${lock}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
