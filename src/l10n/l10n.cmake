# Message catalogue: one data file per language (src/l10n/app_<locale>.json) is turned into C++
# at build time by a small host tool and compiled into velloram_core. The argument names and
# types of the parametrised messages are in src/l10n/message_arguments.json. The generator lives
# in tools/l10n_gen/, outside the core glob.

add_executable(velloram_l10n_gen ${CMAKE_SOURCE_DIR}/tools/l10n_gen/l10n_gen.cpp)
target_link_libraries(velloram_l10n_gen PRIVATE Qt6::Core)
set_target_properties(velloram_l10n_gen PROPERTIES AUTOMOC OFF)

file(GLOB VELLORAM_L10N_DATA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/l10n/app_*.json)
list(SORT VELLORAM_L10N_DATA)
set(VELLORAM_L10N_ARGUMENTS ${CMAKE_SOURCE_DIR}/src/l10n/message_arguments.json)
set(VELLORAM_L10N_OUT ${CMAKE_BINARY_DIR}/generated)
set(VELLORAM_L10N_DIR ${VELLORAM_L10N_OUT}/l10n)

set(VELLORAM_L10N_SOURCES ${VELLORAM_L10N_DIR}/app_localizations_index.cpp)
foreach(data ${VELLORAM_L10N_DATA})
  get_filename_component(name ${data} NAME_WE)
  string(REGEX REPLACE "^app_" "" locale ${name})
  string(TOLOWER ${locale} locale)
  list(APPEND VELLORAM_L10N_SOURCES ${VELLORAM_L10N_DIR}/app_localizations_${locale}.cpp)
endforeach()
set(VELLORAM_L10N_HEADERS
  ${VELLORAM_L10N_DIR}/app_localizations.h
  ${VELLORAM_L10N_DIR}/app_localizations_probe.h)

add_custom_command(
  OUTPUT ${VELLORAM_L10N_SOURCES} ${VELLORAM_L10N_HEADERS} ${VELLORAM_L10N_DIR}/app_localizations_keys.txt
  COMMAND velloram_l10n_gen --arguments ${VELLORAM_L10N_ARGUMENTS} --out ${VELLORAM_L10N_OUT}
          ${VELLORAM_L10N_DATA}
  DEPENDS velloram_l10n_gen ${VELLORAM_L10N_ARGUMENTS} ${VELLORAM_L10N_DATA}
  COMMENT "Generating the message catalogue"
  VERBATIM)

set_source_files_properties(${VELLORAM_L10N_SOURCES} ${VELLORAM_L10N_HEADERS}
  PROPERTIES GENERATED ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
target_sources(velloram_core PRIVATE ${VELLORAM_L10N_SOURCES} ${VELLORAM_L10N_HEADERS})
target_include_directories(velloram_core PUBLIC ${VELLORAM_L10N_OUT})
